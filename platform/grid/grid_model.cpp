/*
 * Holds the data grid's text cells and row marks behind Qt's model interface. Grid row 0 is
 * m_header; grid rows 1 onward are the deque m_rows, so the view's row r is grid row r + 1 and row
 * 0 reaches the view only through headerData. Each row's cells are one string split by a separator
 * character, and cellOf and putCell are the only code that parses or edits that string. Every
 * change is wrapped in the matching begin/end calls or followed by dataChanged or
 * headerDataChanged, so attached views stay in step.
 */
#include "platform/grid/grid_model.h"

#include <algorithm>

namespace ampertrace
{

namespace
{
// putCell turns any of these in incoming text into a blank, so a cell's text can never split it.
constexpr QChar kCellSeparator = u'\x1f';
}

// The deque starts with one empty row, so a new model has 2 grid rows (header plus one data row)
// and 2 columns.
GridModel::GridModel(QObject *parent) : QAbstractTableModel(parent), m_rows(1) {}

void GridModel::setGridRows(int rows)
{
    // The count of data rows: asking for 5 grid rows gives 4, and anything up to 1 gives 0 (the
    // header alone).
    const int wanted = std::max(rows, 1) - 1;
    const int have = static_cast<int>(m_rows.size());
    if (wanted > have) {
        beginInsertRows({}, have, wanted - 1);
        m_rows.resize(static_cast<std::size_t>(wanted));
        endInsertRows();
    } else if (wanted < have) {
        beginRemoveRows({}, wanted, have - 1);
        m_rows.resize(static_cast<std::size_t>(wanted));
        endRemoveRows();
    }
}

void GridModel::setGridCols(int cols)
{
    cols = std::max(cols, 1);
    if (cols == m_cols)
        return;
    // Growing needs no string changes, since missing trailing cells read as empty.
    if (cols > m_cols) {
        beginInsertColumns({}, m_cols, cols - 1);
        m_cols = cols;
        endInsertColumns();
        return;
    }
    // Cells beyond the new last column are gone, as if they had never been set.
    beginRemoveColumns({}, cols, m_cols - 1);
    // Cuts each row at its cols-th separator. Cutting "a␟b␟c" to 2 columns finds the separators at
    // 1 and 3 and keeps "a␟b"; a row with fewer separators already fits and is left as it is.
    const auto truncate = [cols](QString &row) {
        qsizetype at = -1;
        for (int c = 0; c < cols; ++c) {
            at = row.indexOf(kCellSeparator, at + 1);
            if (at < 0)
                return;
        }
        row.truncate(at);
    };
    truncate(m_header);
    for (Row &row : m_rows)
        truncate(row.cells);
    m_cols = cols;
    endRemoveColumns();
}

void GridModel::setFixedCols(int cols)
{
    m_fixedCols = std::max(cols, 0);
    // Views reread the background and flags of every cell. With no data rows, index(-1, …) would
    // be invalid, so the signal is skipped.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

QString GridModel::cellOf(const QString &row, int col)
{
    qsizetype start = 0;
    // For "a␟b␟c" and col 1, start becomes 2 and end 3, giving "b". A row with too few separators
    // gives empty text.
    for (int c = 0; c < col; ++c) {
        const qsizetype separator = row.indexOf(kCellSeparator, start);
        if (separator < 0)
            return {};
        start = separator + 1;
    }
    qsizetype end = row.indexOf(kCellSeparator, start);
    if (end < 0)
        end = row.size();
    return row.mid(start, end - start);
}

void GridModel::putCell(QString &row, int col, const QString &text)
{
    qsizetype start = 0;
    for (int c = 0; c < col; ++c) {
        const qsizetype separator = row.indexOf(kCellSeparator, start);
        if (separator < 0) {
            // The row ends at cell c: add the empty cells up to `col`.
            row.append(QString(col - c, kCellSeparator));
            start = row.size();
            break;
        }
        start = separator + 1;
    }
    qsizetype end = row.indexOf(kCellSeparator, start);
    if (end < 0)
        end = row.size();
    QString cellText = text;
    cellText.replace(kCellSeparator, u' ');
    row.replace(start, end - start, cellText);
}

const QString &GridModel::rowText(int row) const
{
    // Row 0 is the header; any other row indexes the deque at row - 1, so callers must check the
    // range first.
    return row == 0 ? m_header : m_rows[static_cast<std::size_t>(row - 1)].cells;
}

QString &GridModel::rowText(int row)
{
    return row == 0 ? m_header : m_rows[static_cast<std::size_t>(row - 1)].cells;
}

QString GridModel::cell(int row, int col) const
{
    if (row < 0 || row >= gridRows() || col < 0 || col >= m_cols)
        return {};
    return cellOf(rowText(row), col);
}

bool GridModel::setCell(int row, int col, const QString &text)
{
    if (row < 0 || row >= gridRows() || col < 0 || col >= m_cols)
        return false;
    putCell(rowText(row), col, text);
    // The header is not a model row, so it is announced through headerDataChanged; data rows are
    // announced at view row row - 1.
    if (row == 0) {
        emit headerDataChanged(Qt::Horizontal, col, col);
    } else {
        const QModelIndex changed = index(row - 1, col);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    }
    return true;
}

bool GridModel::insertRowAt(int row, const QString &text)
{
    // gridRows() itself is accepted and appends after the last row.
    if (row < 1 || row > gridRows())
        return false;
    QString cells;
    putCell(cells, 0, text);
    beginInsertRows({}, row - 1, row - 1);
    // The front of a deque takes the new row without moving the others.
    if (row == 1)
        m_rows.push_front(Row{std::move(cells), nullptr});
    else
        m_rows.insert(m_rows.begin() + (row - 1), Row{std::move(cells), nullptr});
    endInsertRows();
    return true;
}

bool GridModel::insertRowsAt(int row, const QList<QStringList> &rows)
{
    if (row < 1 || row > gridRows())
        return false;
    if (rows.isEmpty())
        return true;
    std::deque<Row> made;
    for (const QStringList &cells : rows) {
        QString text;
        // Cells beyond the column count are dropped.
        for (int col = 0; col < cells.size() && col < m_cols; ++col)
            putCell(text, col, cells[col]);
        made.push_back(Row{std::move(text), nullptr});
    }
    // All rows are built first, so views see one insertion of rows.size() rows starting at view
    // row row - 1.
    beginInsertRows({}, row - 1, row - 1 + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.begin() + (row - 1), std::make_move_iterator(made.begin()),
                  std::make_move_iterator(made.end()));
    endInsertRows();
    return true;
}

void GridModel::clearCells()
{
    beginResetModel();
    m_header.clear();
    for (Row &row : m_rows)
        row = Row{};
    endResetModel();
    // The reset covers the data rows; the header text is announced separately for every column.
    emit headerDataChanged(Qt::Horizontal, 0, m_cols - 1);
}

bool GridModel::setRowMark(int row, const RowMark &mark)
{
    if (row < 1 || row >= gridRows())
        return false;
    // Stores its own copy of the mark, replacing any earlier one.
    m_rows[static_cast<std::size_t>(row - 1)].mark = std::make_unique<RowMark>(mark);
    rowChanged(row);
    return true;
}

bool GridModel::clearRowMark(int row)
{
    if (row < 1 || row >= gridRows())
        return false;
    std::unique_ptr<RowMark> &mark = m_rows[static_cast<std::size_t>(row - 1)].mark;
    if (mark) {
        mark.reset();
        rowChanged(row);
    }
    // A row without a mark still counts as success, but no signal is sent.
    return true;
}

const RowMark *GridModel::rowMark(int row) const
{
    if (row < 1 || row >= gridRows())
        return nullptr;
    return m_rows[static_cast<std::size_t>(row - 1)].mark.get();
}

void GridModel::rowChanged(int row)
{
    emit dataChanged(index(row - 1, 0), index(row - 1, m_cols - 1),
                     {Qt::BackgroundRole, Qt::DecorationRole, Qt::ToolTipRole});
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Row &row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cellOf(row.cells, index.column());
    case Qt::BackgroundRole:
        // A mark's valid background takes priority over the fixed-column colour; a mark with an
        // invalid colour leaves the fixed colour in place.
        if (row.mark && row.mark->background.isValid())
            return row.mark->background;
        if (index.column() < m_fixedCols)
            return m_fixedColour;
        return {};
    case Qt::DecorationRole:
        if (row.mark && index.column() == 0 && !row.mark->sign.isNull())
            return row.mark->sign;
        return {};
    case Qt::ToolTipRole:
        if (row.mark && !row.mark->toolTip.isEmpty())
            return row.mark->toolTip;
        return {};
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return cell(0, section);
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Fixed cells are labels: they take no selection.
    if (index.column() < m_fixedCols)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace ampertrace
