// The pointing hand over the program's picture buttons.
#pragma once

#include <QCursor>

namespace ampertrace
{

// 32 x 32, hot spot at the finger tip.
QCursor handCursor();

} // namespace ampertrace
