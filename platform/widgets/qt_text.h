// The core's texts (UTF-8 views) as the windows show them.
#pragma once

#include <QString>

#include <string_view>

namespace ampertrace
{

inline QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace ampertrace
