#include "history/lane_controls.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// Never narrower than its text.
QWidget *whole(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Minimum, widget->sizePolicy().verticalPolicy());
    return widget;
}

} // namespace

LaneControls::LaneControls(QWidget *parent) : QWidget(parent)
{
    auto *shown = new QHBoxLayout(this);
    shown->setContentsMargins(0, 0, 0, 0);
    auto *laneLabel = new QLabel(QStringLiteral("La&ne:"), this);
    shown->addWidget(whole(laneLabel));
    m_laneBox = new QComboBox(this);
    m_laneBox->setObjectName(QStringLiteral("laneBox"));
    m_laneBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    laneLabel->setBuddy(m_laneBox);
    connect(m_laneBox, &QComboBox::activated, this, &LaneControls::lanePicked);
    shown->addWidget(whole(m_laneBox));
    shown->addSpacing(8);
    auto *quantityLabel = new QLabel(QStringLiteral("&Quantity:"), this);
    shown->addWidget(whole(quantityLabel));
    m_quantity = new QComboBox(this);
    m_quantity->setObjectName(QStringLiteral("quantityBox"));
    m_quantity->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    quantityLabel->setBuddy(m_quantity);
    connect(m_quantity, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_quantity->count() && m_quantity->itemData(index).isValid())
            emit quantityPicked(
                static_cast<std::size_t>(m_quantity->itemData(index).toULongLong()));
    });
    shown->addWidget(whole(m_quantity));
    shown->addStretch(1);
    auto *derived = new QPushButton(QStringLiteral("&Derived…"), this);
    derived->setObjectName(QStringLiteral("derivedLaneButton"));
    derived->setToolTip(QStringLiteral("A lane of two lanes multiplied or divided (W = V × A)"));
    connect(derived, &QPushButton::clicked, this, &LaneControls::derivedAsked);
    shown->addWidget(whole(derived));
    auto *remove = new QPushButton(QStringLiteral("&Remove lane"), this);
    remove->setObjectName(QStringLiteral("removeLaneButton"));
    connect(remove, &QPushButton::clicked, this, &LaneControls::removeAsked);
    shown->addWidget(whole(remove));
}

void LaneControls::showLanes(const std::vector<HistoryLane> &lanes, std::size_t current)
{
    m_laneBox->clear();
    for (const HistoryLane &lane : lanes)
        m_laneBox->addItem(qs(lane.name()));
    m_laneBox->setCurrentIndex(static_cast<int>(current));
    m_laneBox->setEnabled(lanes.size() > 1);
    showQuantities(lanes, current);
}

void LaneControls::showQuantities(const std::vector<HistoryLane> &lanes, std::size_t current)
{
    m_quantity->clear();
    if (current >= lanes.size())
        return;
    const HistoryLane &lane = lanes[current];
    if (lane.derived) {
        m_quantity->addItem(QStringLiteral("%1 (%2 readings)")
                                .arg(qs(lane.shown().quantity()))
                                .arg(lane.shown().size()));
        m_quantity->setEnabled(false);
    } else {
        for (const std::size_t i : lane.quantityOrder()) {
            const Series &s = lane.data->series()[i];
            m_quantity->addItem(
                QStringLiteral("%1 (%2 readings)").arg(qs(s.quantity())).arg(s.size()),
                QVariant::fromValue<qulonglong>(i));
            if (i == lane.series)
                m_quantity->setCurrentIndex(m_quantity->count() - 1);
        }
        m_quantity->setEnabled(true);
    }
}

bool LaneControls::updateCounts(const std::vector<HistoryLane> &lanes, std::size_t current)
{
    if (m_laneBox->count() != static_cast<int>(lanes.size()) || current >= lanes.size()) {
        showLanes(lanes, current);
        return true;
    }
    for (int i = 0; i < m_laneBox->count(); ++i)
        m_laneBox->setItemText(i, qs(lanes[static_cast<std::size_t>(i)].name()));
    const HistoryLane &lane = lanes[current];
    const std::size_t quantities = lane.derived ? 1 : lane.data->series().size();
    if (m_quantity->count() != static_cast<int>(quantities)) {
        showQuantities(lanes, current);
        return true;
    }
    for (int i = 0; i < m_quantity->count(); ++i) {
        const Series &s =
            lane.derived
                ? lane.shown()
                : lane.data
                      ->series()[static_cast<std::size_t>(m_quantity->itemData(i).toULongLong())];
        m_quantity->setItemText(
            i, QStringLiteral("%1 (%2 readings)").arg(qs(s.quantity())).arg(s.size()));
    }
    return false;
}

} // namespace ampertrace
