// The grid layer: the members the windows call, with the meanings they rely
// on, and what an insertion at the top costs the item view.
#include "platform/grid/data_grid.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ampertrace
{
namespace
{

// A grid as the data window sets it up: 2 rows, 5 columns, header texts.
class GridTest : public ::testing::Test
{
protected:
    GridTest()
    {
        grid.resize(400, 300);
        grid.setRows(2);
        grid.setCols(5);
        const char *headers[] = {"NO.", "FUN", "DATA", "UNIT", "TIME"};
        for (int i = 0; i < 5; ++i)
            grid.setTextArray(i, QLatin1String(headers[i]));
    }

    // Column `col` of every data row, top to bottom.
    QStringList column(int col) const
    {
        QStringList texts;
        for (int row = 1; row < grid.Rows(); ++row)
            texts << grid.cells().cell(row, col);
        return texts;
    }

    DataGrid grid;
    QAbstractItemModelTester tester{&grid.cells(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(GridTest, AddItemAtOneInsertsBelowTheHeaderAndKeepsTheEmptyRowLast)
{
    for (int n = 1; n <= 3; ++n) {
        grid.AddItem(QString::number(n), 1);
        grid.setRow(1);
        grid.setCol(2);
        grid.setText(QStringLiteral("v%1").arg(n));
    }
    EXPECT_EQ(grid.Rows(), 5);
    EXPECT_EQ(column(0), QStringList({"3", "2", "1", ""}));
    EXPECT_EQ(column(2), QStringList({"v3", "v2", "v1", ""}));
    EXPECT_EQ(grid.TextArray(0), QStringLiteral("NO."));
    // The view shows row 0 as its header and rows 1 onward as its rows.
    EXPECT_EQ(grid.model()->rowCount(), 4);
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("DATA"));
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), QStringLiteral("3"));
}

TEST_F(GridTest, AddItemElsewhereAndOutsideTheGrid)
{
    grid.AddItem(QStringLiteral("a"), 1);
    grid.AddItem(QStringLiteral("last"), grid.Rows()); // after the empty row
    grid.AddItem(QStringLiteral("b"), 2);
    EXPECT_EQ(column(0), QStringList({"a", "b", "", "last"}));
    for (const int refused : {0, -1, 6}) {
        grid.AddItem(QStringLiteral("x"), refused);
        EXPECT_EQ(grid.Rows(), 5) << refused;
    }
}

TEST_F(GridTest, TextArrayAddressesRowTimesColsPlusColumn)
{
    grid.AddItem(QStringLiteral("1"), 1);
    grid.setTextArray(1 * 5 + 3, QStringLiteral("V"));
    grid.setRow(1);
    grid.setCol(3);
    EXPECT_EQ(grid.Text(), QStringLiteral("V"));
    EXPECT_EQ(grid.TextArray(5), QStringLiteral("1"));
    EXPECT_EQ(grid.TextArray(4), QStringLiteral("TIME"));
    EXPECT_EQ(grid.TextArray(99), QString());
}

TEST_F(GridTest, ClearEmptiesEveryCellHeaderIncludedAndKeepsTheCounts)
{
    grid.AddItem(QStringLiteral("1"), 1);
    grid.Clear();
    EXPECT_EQ(grid.Rows(), 3);
    EXPECT_EQ(grid.Cols(), 5);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(grid.TextArray(i), QString()) << i;
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QString());
}

TEST_F(GridTest, RowsAndColsGrowEmptyAndShrinkFromTheEnd)
{
    grid.AddItem(QStringLiteral("1"), 1);
    grid.setTextArray(5 + 4, QStringLiteral("t"));
    grid.setCols(3);
    grid.setCols(5);
    EXPECT_EQ(grid.TextArray(5 + 4), QString()); // gone with its column
    grid.setRows(6);
    EXPECT_EQ(column(0), QStringList({"1", "", "", "", ""}));
    grid.setRows(2);
    EXPECT_EQ(column(0), QStringList({"1"}));
}

TEST_F(GridTest, CurrentCellRefusesPlacesOutsideTheGrid)
{
    grid.setRow(1);
    grid.setCol(4);
    grid.setRow(2); // rows are 0 and 1
    grid.setCol(5);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.Col(), 4);
    grid.setRows(1);
    EXPECT_EQ(grid.Row(), 0); // the row it pointed to is gone
}

TEST_F(GridTest, InsertingAtTheTopOfAFullGridIsOneRowInsertionForTheView)
{
    grid.setRows(50001);
    QSignalSpy inserted(&grid.cells(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&grid.cells(), &QAbstractItemModel::modelReset);
    QSignalSpy layout(&grid.cells(), &QAbstractItemModel::layoutChanged);
    QSignalSpy changed(&grid.cells(), &QAbstractItemModel::dataChanged);
    grid.AddItem(QStringLiteral("50001"), 1);
    grid.setRow(1);
    grid.setCol(4);
    grid.setText(QStringLiteral("t"));
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(layout.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), grid.model()->index(0, 4));
}

TEST_F(GridTest, ARowMarkMovesWithItsRowAndGoesWithTheCells)
{
    for (int n = 1; n <= 3; ++n)
        grid.AddItem(QString::number(n), 1);
    QPixmap sign(8, 8);
    sign.fill(Qt::red);
    const RowMark mark{QColor(0xFF, 0xD0, 0xD0), QIcon(sign), QStringLiteral("why")};
    ASSERT_TRUE(grid.cells().setRowMark(2, mark)); // the row of "2"
    EXPECT_FALSE(grid.cells().setRowMark(0, mark)) << "the header row takes none";
    EXPECT_FALSE(grid.cells().setRowMark(grid.Rows(), mark));

    // Newer rows go in above it: the mark stays with "2".
    grid.AddItem(QStringLiteral("4"), 1);
    grid.AddItems({{QStringLiteral("6")}, {QStringLiteral("5")}}, 1);
    QStringList marked;
    for (int row = 1; row < grid.Rows(); ++row)
        if (grid.cells().rowMark(row))
            marked << grid.cells().cell(row, 0);
    EXPECT_EQ(marked, QStringList{QStringLiteral("2")});

    // What the view draws and shows over the marked row, on the fixed column too.
    const QModelIndex number = grid.model()->index(4, 0);
    const QModelIndex data = grid.model()->index(4, 2);
    ASSERT_EQ(number.data().toString(), QStringLiteral("2"));
    EXPECT_EQ(data.data(Qt::BackgroundRole).value<QColor>(), mark.background);
    EXPECT_EQ(number.data(Qt::BackgroundRole).value<QColor>(), mark.background);
    EXPECT_FALSE(number.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(data.data(Qt::DecorationRole).isValid()) << "the sign is before the number only";
    EXPECT_EQ(data.data(Qt::ToolTipRole).toString(), QStringLiteral("why"));
    EXPECT_FALSE(grid.model()->index(3, 2).data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(grid.model()->index(3, 2).data(Qt::ToolTipRole).isValid());

    ASSERT_TRUE(grid.cells().clearRowMark(5));
    EXPECT_EQ(grid.cells().rowMark(5), nullptr);
    grid.cells().setRowMark(1, mark);
    grid.Clear();
    EXPECT_EQ(grid.cells().rowMark(1), nullptr) << "cleared with the cells";
}

TEST_F(GridTest, ColoursOfHeaderFixedColumnCellsGridLinesAndSelection)
{
    DataGrid::Look look;
    look.fixed = QColor(0xC0, 0xFF, 0xFF);
    look.selected = QColor(0x80, 0x80, 0xFF);
    look.gridLines = QColor(0x80, 0x80, 0xFF);
    look.background = Qt::white;
    grid.setLook(look);
    grid.setColumnWidth(0, 50);
    grid.setColumnWidth(1, 60);
    grid.AddItem(QStringLiteral("2"), 1);
    grid.AddItem(QStringLiteral("1"), 1);
    grid.selectionModel()->select(grid.model()->index(1, 2), QItemSelectionModel::Select);
    grid.show();

    const QImage image = grid.grab().toImage();
    const int headerHeight = grid.horizontalHeader()->height();
    const int rowHeight = grid.rowHeight(0);
    const QPoint viewport = grid.viewport()->mapTo(&grid, QPoint(0, 0));
    const auto at = [&](int x, int y) { return image.pixelColor(viewport + QPoint(x, y)); };

    EXPECT_EQ(image.pixelColor(viewport.x() + 5, headerHeight / 2), look.fixed); // header row
    EXPECT_EQ(at(3, rowHeight / 2), look.fixed);                                 // "NO." column
    EXPECT_EQ(at(47, rowHeight - 1), QColor(Qt::black));                         // fixed grid line
    EXPECT_EQ(at(49, rowHeight / 2), QColor(Qt::black));
    EXPECT_EQ(at(55, 3), QColor(Qt::white));            // a cell
    EXPECT_EQ(at(55, rowHeight - 1), look.gridLines);   // line between two cells
    EXPECT_EQ(at(115, rowHeight + 3), look.selected);   // the selected cell
    EXPECT_EQ(at(150, 5 * rowHeight), look.background); // beyond the cells
}

} // namespace
} // namespace ampertrace
