// The recorder's status line on a terminal: one line, rewritten in place,
// that must never wrap onto a second one.
#pragma once

#include <cstddef>
#include <string>

namespace ampertrace
{

// The width of the terminal on standard error, in columns: asked of the
// terminal, else $COLUMNS, else 80.
std::size_t terminalColumns();

// `line` cut to fewer characters than `columns`, so that it never wraps:
// counted in characters, not bytes, and never cut inside one (the unit "kΩ"
// is three bytes for two columns).
std::string fitToColumns(std::string line, std::size_t columns);

} // namespace ampertrace
