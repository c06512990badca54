#include "history/derived_lane_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>

#include <algorithm>

namespace ampertrace
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

} // namespace

std::optional<DerivedLaneChoice> askDerivedLane(QWidget &parent,
                                                const std::vector<HistoryLane> &lanes)
{
    std::vector<std::size_t> sessionLanes;
    for (std::size_t i = 0; i < lanes.size(); ++i)
        if (!lanes[i].derived)
            sessionLanes.push_back(i);
    QDialog dialog(&parent);
    dialog.setObjectName(QStringLiteral("derivedDialog"));
    dialog.setWindowTitle(QStringLiteral("Derived lane"));
    auto *form = new QFormLayout(&dialog);
    auto *first = new QComboBox(&dialog);
    first->setObjectName(QStringLiteral("derivedFirst"));
    auto *operation = new QComboBox(&dialog);
    operation->setObjectName(QStringLiteral("derivedOperation"));
    operation->addItems({QStringLiteral("× (times)"), QStringLiteral("/ (divided by)")});
    auto *second = new QComboBox(&dialog);
    second->setObjectName(QStringLiteral("derivedSecond"));
    for (const std::size_t i : sessionLanes)
        first->addItem(qs(lanes[i].name()), QVariant::fromValue<qulonglong>(i));
    // The second lane is any other lane than the first: a lane times itself
    // is no product of two meters.
    const auto offerSeconds = [&lanes, first, second, sessionLanes] {
        const QVariant kept = second->currentData();
        second->clear();
        for (const std::size_t i : sessionLanes)
            if (QVariant::fromValue<qulonglong>(i) != first->currentData())
                second->addItem(qs(lanes[i].name()), QVariant::fromValue<qulonglong>(i));
        second->setCurrentIndex(std::max(0, second->findData(kept)));
    };
    offerSeconds();
    QObject::connect(first, &QComboBox::currentIndexChanged, &dialog, offerSeconds);
    // What the lane will be: its quantity by name where it has one.
    auto *result = new QLabel(&dialog);
    result->setObjectName(QStringLiteral("derivedResult"));
    const auto showResult = [&lanes, first, operation, second, result] {
        if (first->currentIndex() < 0 || second->currentIndex() < 0)
            return;
        const DerivedOperation op =
            operation->currentIndex() == 0 ? DerivedOperation::Multiply : DerivedOperation::Divide;
        const std::string &a =
            lanes[static_cast<std::size_t>(first->currentData().toULongLong())].shown().quantity();
        const std::string &b =
            lanes[static_cast<std::size_t>(second->currentData().toULongLong())].shown().quantity();
        result->setText(QStringLiteral("%1 in %2")
                            .arg(qs(derivedName(op, a, b)), qs(derivedQuantity(op, a, b))));
    };
    showResult();
    for (QComboBox *box : {first, operation, second})
        QObject::connect(box, &QComboBox::currentIndexChanged, &dialog, showResult);
    form->addRow(QStringLiteral("&First lane:"), first);
    form->addRow(QStringLiteral("&Operation:"), operation);
    form->addRow(QStringLiteral("&Second lane:"), second);
    form->addRow(QStringLiteral("Gives:"), result);
    form->addRow(new QLabel(QStringLiteral("The second lane is taken at the first's times, "
                                           "between its readings less than 2 s away."),
                            &dialog));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted || second->currentIndex() < 0)
        return std::nullopt;
    return DerivedLaneChoice{static_cast<std::size_t>(first->currentData().toULongLong()),
                             static_cast<std::size_t>(second->currentData().toULongLong()),
                             operation->currentIndex() == 0 ? DerivedOperation::Multiply
                                                            : DerivedOperation::Divide};
}

} // namespace ampertrace
