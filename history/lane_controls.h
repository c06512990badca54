// The history window's row of what is shown: the lane picked, its quantity
// (each with its count of readings, kept up to date as a recording grows),
// and the buttons that add a derived lane and remove the lane picked.
#pragma once

#include "history/history_lane.h"

#include <QWidget>

#include <cstddef>
#include <vector>

class QComboBox;

namespace ampertrace
{

class LaneControls : public QWidget
{
    Q_OBJECT

public:
    explicit LaneControls(QWidget *parent = nullptr);

    // Fills the lane box anew with `lanes`, `current` picked, then its
    // quantities.
    void showLanes(const std::vector<HistoryLane> &lanes, std::size_t current);
    // Fills the quantity box anew with lane `current`'s quantities.
    void showQuantities(const std::vector<HistoryLane> &lanes, std::size_t current);
    // The counts in both boxes as a recording grows: what is picked stays;
    // a lane or a quantity new to the boxes fills them anew. True when the
    // quantities were filled anew.
    bool updateCounts(const std::vector<HistoryLane> &lanes, std::size_t current);

signals:
    void lanePicked(int index);
    // A quantity of the lane picked, as an index into its session's series.
    void quantityPicked(std::size_t series);
    void derivedAsked();
    void removeAsked();

private:
    QComboBox *m_laneBox = nullptr;
    QComboBox *m_quantity = nullptr;
};

} // namespace ampertrace
