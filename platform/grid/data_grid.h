// The data grid control: a table of text cells with one fixed header row and
// fixed first columns, driven through the members the windows call (AddItem,
// Row, Col, Text, Clear, Rows, Cols, TextArray) and shown in a QTableView.
#pragma once

#include "platform/grid/grid_model.h"

#include <QColor>
#include <QFont>
#include <QTableView>

namespace ampertrace
{

class DataGrid : public QTableView
{
    Q_OBJECT

public:
    struct Look {
        QFont font;
        QColor cell = Qt::white;           // cells' background
        QColor cellText = Qt::black;       // cells' text
        QColor fixed = Qt::lightGray;      // fixed cells' background
        QColor fixedText = Qt::black;      // fixed cells' text
        QColor selected = Qt::darkBlue;    // selected cells' background
        QColor selectedText = Qt::white;   // selected cells' text
        QColor background = Qt::white;     // the area beyond the cells
        QColor gridLines = Qt::lightGray;  // between cells
        QColor fixedGridLines = Qt::black; // around fixed cells
    };

    explicit DataGrid(QWidget *parent = nullptr);

    void setLook(const Look &look);
    const Look &look() const { return m_look; }

    // Inserts a row at `index` (1 to Rows(), below the header row) with
    // `text` in column 0; the rows from `index` on move down by one. Other
    // indices change nothing. While the view is scrolled away from the top,
    // the rows in view stay where they are on the screen.
    void AddItem(const QString &text, int index);
    // Many rows at once, each given cell by cell, the first at `index`.
    void AddItems(const QList<QStringList> &rows, int index);

    // The current cell, which Text reads and writes. A value outside the
    // grid is refused and the current cell stays.
    int Row() const { return m_row; }
    void setRow(int row);
    int Col() const { return m_col; }
    void setCol(int col);
    QString Text() const;
    void setText(const QString &text);

    // Empties the text of every cell, the header row included.
    void Clear();

    // Number of rows (the header row included) and of columns.
    int Rows() const { return m_cells->gridRows(); }
    void setRows(int rows);
    int Cols() const { return m_cells->gridCols(); }
    void setCols(int cols);

    // A cell by one index: row x Cols() + column; 0 to Cols() - 1 is the header row.
    QString TextArray(int index) const;
    void setTextArray(int index, const QString &text);

    GridModel &cells() const { return *m_cells; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void clampCurrentCell();
    // After `count` rows went in at `index` with the view scrolled to `scrolled`.
    void keepRowsInView(int scrolled, int index, int count);

    GridModel *m_cells;
    Look m_look;
    int m_row = 1;
    int m_col = 1;
};

} // namespace ampertrace
