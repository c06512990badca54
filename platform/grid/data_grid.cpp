/*
 * Shows a GridModel in a table view and drives it through the grid members the windows call.
 * setLook spreads one Look over the widget palette, the model's fixed colour, a proxy style that
 * supplies the grid-line colour and a header style sheet. AddItem and AddItems insert through the
 * model and then keepRowsInView shifts the scroll bar, using the position read before the
 * insertion. The current cell (m_row, m_col) is what Text and setText use, and it is clamped
 * whenever the grid shrinks. paintEvent lets the table paint first and then draws the fixed
 * columns' black lines over it.
 */
#include "platform/grid/data_grid.h"

#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>

#include <algorithm>

namespace ampertrace
{

namespace
{

// Gives the table its grid line colour; everything else is the application's style.
class GridLineStyle : public QProxyStyle
{
public:
    // Starts with the colour passed in by the constructor; setLook later replaces it through
    // setColour.
    explicit GridLineStyle(QColor colour) : m_colour(colour) {}
    void setColour(QColor colour) { m_colour = colour; }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // The style hint carries the colour as an int holding its ARGB value.
        if (hint == SH_Table_GridLineColor)
            return static_cast<int>(m_colour.rgba());
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QColor m_colour;
};

QString cssColour(const QColor &colour)
{
    // Gives "#rrggbb", so any alpha in the Look colour is lost in the header style sheet.
    return colour.name(QColor::HexRgb);
}

} // namespace

DataGrid::DataGrid(QWidget *parent) : QTableView(parent), m_cells(new GridModel(this))
{
    setModel(m_cells);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setSelectionBehavior(SelectItems);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setStretchLastSection(true);
    // setLook casts style() to GridLineStyle, so this style must be installed before setLook runs
    // and must stay the widget's style afterwards.
    auto *style = new GridLineStyle(m_look.gridLines);
    // setStyle does not take ownership of the style, so making the grid its parent deletes it
    // along with the grid.
    style->setParent(this);
    setStyle(style);
    setLook(m_look);
}

void DataGrid::setLook(const Look &look)
{
    m_look = look;
    setFont(look.font);
    horizontalHeader()->setFont(look.font);

    QPalette colours = palette();
    // Setting all three groups keeps the colours the same when the window loses focus or is
    // disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, look.background);
        colours.setColor(group, QPalette::Window, look.background);
        colours.setColor(group, QPalette::Text, look.cellText);
        colours.setColor(group, QPalette::Highlight, look.selected);
        colours.setColor(group, QPalette::HighlightedText, look.selectedText);
    }
    setPalette(colours);
    // The model emits nothing here; the viewport()->update() at the end is what repaints the fixed
    // cells in the new colour.
    m_cells->setFixedColour(look.fixed);
    static_cast<GridLineStyle *>(style())->setColour(look.gridLines);

    // The header row is the fixed row: fixed colours, black lines around its cells.
    horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView { background-color: %1; }"
                       "QHeaderView::section { background-color: %2; color: %3; border: none;"
                       " border-right: 1px solid %4; border-bottom: 1px solid %4;"
                       " padding: 0px 2px; }")
            .arg(cssColour(look.background), cssColour(look.fixed), cssColour(look.fixedText),
                 cssColour(look.fixedGridLines)));

    // Gives every row, and the header, the font's height plus 3 pixels (a 16-pixel font makes
    // 19-pixel rows), so the header row matches the data rows.
    const int rowHeight = QFontMetrics(look.font).height() + 3;
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    horizontalHeader()->setFixedHeight(rowHeight);
    viewport()->update();
}

void DataGrid::AddItem(const QString &text, int index)
{
    // Read before inserting, because this is the position the user was looking at.
    const int scrolled = verticalScrollBar()->value();
    if (m_cells->insertRowAt(index, text))
        keepRowsInView(scrolled, index, 1);
}

void DataGrid::AddItems(const QList<QStringList> &rows, int index)
{
    const int scrolled = verticalScrollBar()->value();
    if (m_cells->insertRowsAt(index, rows))
        keepRowsInView(scrolled, index, static_cast<int>(rows.size()));
}

void DataGrid::keepRowsInView(int scrolled, int index, int count)
{
    // At the top the newest rows come into view as they arrive. Scrolled away
    // from it, the user is reading older rows: rows inserted above them push
    // them down, so the view follows by as many rows and they stay still.
    if (scrolled <= 0 || count <= 0)
        return;
    // In per-item mode the scroll value is the index of the first row in view; otherwise it is in
    // pixels, and rowAt(0) finds that row.
    const bool perItem = verticalScrollMode() == ScrollPerItem;
    const int firstInView = perItem ? scrolled : rowAt(0);
    // Rows that go in below the first row in view move nothing the user sees. For example, with
    // view row 10 at the top, an insert at grid index 12 (view row 11) returns here, while one at
    // index 5 (view row 4) goes on.
    if (index - 1 > firstInView) // grid row `index` is the view's row index - 1
        return;
    // Without this, setValue would be clamped to the old maximum and the view would fall short by
    // the new rows.
    updateGeometries(); // the scroll range must already count the new rows
    // Every row has the header's default size, since its resize mode is Fixed. So 2 rows of 19
    // pixels scrolled at 190 move the value to 228; in per-item mode, 10 moves to 12.
    const int step = perItem ? 1 : verticalHeader()->defaultSectionSize();
    verticalScrollBar()->setValue(scrolled + count * step);
}

void DataGrid::setRow(int row)
{
    // Row 0, the header row, is accepted as a current row.
    if (row >= 0 && row < Rows())
        m_row = row;
}

void DataGrid::setCol(int col)
{
    if (col >= 0 && col < Cols())
        m_col = col;
}

QString DataGrid::Text() const
{
    return m_cells->cell(m_row, m_col);
}

void DataGrid::setText(const QString &text)
{
    m_cells->setCell(m_row, m_col, text);
}

void DataGrid::Clear()
{
    m_cells->clearCells();
}

void DataGrid::setRows(int rows)
{
    m_cells->setGridRows(rows);
    clampCurrentCell();
}

void DataGrid::setCols(int cols)
{
    m_cells->setGridCols(cols);
    clampCurrentCell();
}

void DataGrid::clampCurrentCell()
{
    // The model keeps at least one row and one column, so the upper bound is never below 0. For
    // example, shrinking to 3 rows with m_row at 7 makes it 2.
    m_row = std::clamp(m_row, 0, Rows() - 1);
    m_col = std::clamp(m_col, 0, Cols() - 1);
}

QString DataGrid::TextArray(int index) const
{
    if (index < 0)
        return {};
    // With 4 columns, index 9 is row 2, column 1. An index past the last row gives empty text,
    // because the model's cell() checks the range.
    return m_cells->cell(index / Cols(), index % Cols());
}

void DataGrid::setTextArray(int index, const QString &text)
{
    // An index past the grid is passed through, and the model's setCell refuses it.
    if (index >= 0)
        m_cells->setCell(index / Cols(), index % Cols(), text);
}

void DataGrid::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    // The fixed columns' cells have black lines, like the header row; the
    // table's own grid lines between the other cells keep their colour.
    const int fixedCols = std::min(m_cells->fixedCols(), Cols());
    // Nothing is drawn without a fixed column or a data row.
    if (fixedCols < 1 || m_cells->rowCount() < 1)
        return;
    // rowAt gives -1 for a point beyond the rows, so the first row falls back to 0; when the rows
    // end above the viewport's bottom, the last row falls back to the last data row.
    const int firstRow = std::max(rowAt(0), 0);
    int lastRow = rowAt(viewport()->height() - 1);
    if (lastRow < 0)
        lastRow = m_cells->rowCount() - 1;
    const int left = columnViewportPosition(0);
    // Cell edges are the last pixel inside each cell (position + size - 1), so the black lines
    // land where the table draws its own grid lines.
    const int right = columnViewportPosition(fixedCols - 1) + columnWidth(fixedCols - 1) - 1;
    const int bottom = rowViewportPosition(lastRow) + rowHeight(lastRow) - 1;

    QPainter painter(viewport());
    painter.setPen(m_look.fixedGridLines);
    for (int col = 0; col < fixedCols; ++col) {
        const int x = columnViewportPosition(col) + columnWidth(col) - 1;
        painter.drawLine(x, 0, x, bottom);
    }
    for (int row = firstRow; row <= lastRow; ++row) {
        const int y = rowViewportPosition(row) + rowHeight(row) - 1;
        painter.drawLine(left, y, right, y);
    }
}

} // namespace ampertrace
