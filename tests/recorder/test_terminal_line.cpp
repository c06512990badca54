// The status line fitted to a terminal's width: counted in characters, never
// cut inside one, the last column left free.
#include "recorder/terminal_line.h"

#include <gtest/gtest.h>

#include <string>

namespace ampertrace
{
namespace
{

TEST(TerminalLine, FitsInCharactersAndNeverCutsOneInHalf)
{
    const std::string kilohms =
        "3 readings, last 1.2345 k\u03A9, ONLINE"; // 34 characters, 35 bytes
    const struct {
        const char *what;
        std::string line;
        std::size_t columns;
        std::string shown;
    } cases[] = {
        {"short enough", kilohms, 80, kilohms},
        {"one column to spare", kilohms, 35, kilohms},
        {"the ohm sign counts as one column", kilohms, 34,
         "3 readings, last 1.2345 k\u03A9, ONLIN"},
        {"cut right after the ohm sign", kilohms, 27, "3 readings, last 1.2345 k\u03A9"},
        {"cut before the ohm sign, not inside it", kilohms, 26, "3 readings, last 1.2345 k"},
        {"a terminal of one column", kilohms, 1, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fitToColumns(c.line, c.columns), c.shown) << c.what;
}

} // namespace
} // namespace ampertrace
