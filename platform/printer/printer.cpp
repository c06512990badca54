#include "printer.h"

namespace ampertrace
{

std::string numericForm(std::int32_t number)
{
    std::string text = std::to_string(number);
    if (number >= 0)
        text.insert(text.begin(), ' ');
    return text;
}

} // namespace ampertrace
