// The cells of the data grid: row 0 is the header, rows 1 onward are data.
// Rows live in a deque, so inserting at the top costs the same with 50000
// rows as with one; the item view sees rows 1 onward as its rows 0 onward and
// row 0 as its horizontal header.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

namespace ampertrace
{

// A data row set apart from the others: every cell of it on `background`, a
// `sign` before the text of its first cell (so that the mark shows without
// its colour too) and `toolTip` over each cell saying why.
struct RowMark {
    QColor background;
    QIcon sign;
    QString toolTip;
};

class GridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit GridModel(QObject *parent = nullptr);

    // Grid rows, the header row included, and columns.
    int gridRows() const { return static_cast<int>(m_rows.size()) + 1; }
    int gridCols() const { return m_cols; }
    // Rows beyond the count are appended empty or removed from the end.
    void setGridRows(int rows); // at least 1
    void setGridCols(int cols); // at least 1

    int fixedCols() const { return m_fixedCols; }
    void setFixedCols(int cols);
    void setFixedColour(const QColor &colour) { m_fixedColour = colour; }

    // Text of a cell; empty outside the grid.
    QString cell(int row, int col) const;
    // Sets a cell inside the grid; returns false (and changes nothing) outside it.
    bool setCell(int row, int col, const QString &text);

    // Inserts an empty row at `row` (1 to gridRows()) with `text` in column 0.
    bool insertRowAt(int row, const QString &text);
    // Inserts whole rows, each given cell by cell, as one insertion.
    bool insertRowsAt(int row, const QList<QStringList> &rows);

    // Empties every cell, the header included, and takes every mark away;
    // the row and column counts stay.
    void clearCells();

    // The mark of data row `row` (1 onward); it moves with its row as rows go
    // in above it and goes with it. False (nothing changes) outside the grid.
    bool setRowMark(int row, const RowMark &mark);
    bool clearRowMark(int row);
    // None for a row without a mark, or outside the grid.
    const RowMark *rowMark(int row) const;

    // QAbstractTableModel
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // A row's cells are kept as one string, cells separated by U+001F, so a
    // row costs one allocation: a full log's grid stays small. Few rows are
    // marked: an unmarked one carries a null pointer.
    struct Row {
        QString cells;
        std::unique_ptr<RowMark> mark;
    };

    static QString cellOf(const QString &row, int col);
    static void putCell(QString &row, int col, const QString &text);
    const QString &rowText(int row) const;
    QString &rowText(int row);
    void rowChanged(int row);

    QString m_header;
    std::deque<Row> m_rows; // grid rows 1 onward
    int m_cols = 2;
    int m_fixedCols = 1;
    QColor m_fixedColour = Qt::lightGray;
};

} // namespace ampertrace
