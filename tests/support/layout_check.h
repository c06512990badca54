// The check every window's test runs over its layout table: each row is a
// control under its name, at its place, with its first visibility and text.
// Rows come from the window's own table (control_spec_rows.h makes them from
// the shared ControlSpec tables); places are turned into pixels here, by
// arithmetic of the check's own.
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace ampertrace::testing
{

struct LayoutRow {
    QString name; // object name
    // Place in twips; a width of 0 sizes the control to its content, and only
    // its top left corner is placed.
    int left = 0, top = 0, width = 0, height = 0;
    bool hidden = false;         // at first
    std::optional<QString> text; // a label's first caption
};

enum class LayoutScope {
    SomeControls, // the window may have controls of its own beyond the table
    WholeWindow,  // every direct child of the window is a row of the table
};

// Pixels for `twips` at `dotsPerInch`: 1440 twips to the inch, rounded.
inline int pixelsOf(int twips, int dotsPerInch)
{
    return static_cast<int>(std::lround(twips * static_cast<double>(dotsPerInch) / 1440.0));
}

inline void expectLayoutShown(const QWidget &window, const std::vector<LayoutRow> &rows,
                              LayoutScope scope = LayoutScope::SomeControls)
{
    ASSERT_FALSE(rows.empty());
    const int dpiX = window.logicalDpiX();
    const int dpiY = window.logicalDpiY();
    for (const LayoutRow &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        const QList<QWidget *> found = window.findChildren<QWidget *>(row.name);
        ASSERT_EQ(found.size(), 1) << "one control of this name";
        const QWidget &control = *found.front();
        const QPoint corner(pixelsOf(row.left, dpiX), pixelsOf(row.top, dpiY));
        if (row.width == 0)
            EXPECT_EQ(control.pos(), corner);
        else
            EXPECT_EQ(control.geometry(),
                      QRect(corner, QSize(pixelsOf(row.width, dpiX), pixelsOf(row.height, dpiY))));
        EXPECT_EQ(control.isHidden(), row.hidden);
        if (row.text) {
            const auto *label = qobject_cast<const QLabel *>(&control);
            ASSERT_NE(label, nullptr) << "a caption needs a label";
            EXPECT_EQ(label->text(), *row.text);
        }
    }
    if (scope == LayoutScope::WholeWindow) {
        EXPECT_EQ(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(),
                  static_cast<qsizetype>(rows.size()))
            << "no control is made outside the table";
    }
}

} // namespace ampertrace::testing
