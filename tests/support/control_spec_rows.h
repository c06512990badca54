// Rows of the layout check (layout_check.h) from a window's ControlSpec table.
#pragma once

#include "platform/widgets/control_table.h"
#include "tests/support/layout_check.h"

#include <span>
#include <vector>

namespace ampertrace::testing
{

inline std::vector<LayoutRow> layoutRows(std::span<const ControlSpec> table)
{
    std::vector<LayoutRow> rows;
    for (const ControlSpec &spec : table) {
        LayoutRow row;
        row.name = controlName(spec);
        row.left = spec.place.left;
        row.top = spec.place.top;
        row.width = spec.place.width;
        row.height = spec.place.height;
        row.hidden = spec.hidden;
        if (spec.kind == ControlKind::Label)
            row.text = QString::fromUtf8(spec.text);
        rows.push_back(row);
    }
    return rows;
}

} // namespace ampertrace::testing
