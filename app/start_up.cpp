#include "app/start_up.h"

#include "link/bridge_lookup.h"
#include "link/link_controller.h"
#include "link/serial_control.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <cstdio>

namespace ampertrace
{

namespace
{

// Free right end of the 938 x 40 connection strip, right of ONLINE/OFFLINE.
const QRect kNotePlace(798, 2, 136, 36);

const QString kSimulatedStyle =
    QStringLiteral("QLabel { background: #f2a31b; color: #1e232b; border: 1px solid #a86a00;"
                   " border-radius: 4px; }");
const QString kRefusedStyle = QStringLiteral("QLabel { background: transparent; color: #b00000; }");

// The short form of an opening failure for the strip, chosen by its kind (the
// system's text follows the user's language); the whole text goes into the
// tooltip and to standard error.
QString shortReason(OpenFailureKind kind, const std::string &reason)
{
    switch (kind) {
    case OpenFailureKind::Missing:
        return QStringLiteral("device missing");
    case OpenFailureKind::PermissionRefused:
        return QStringLiteral("join group \"dialout\"");
    case OpenFailureKind::InUse:
        return QStringLiteral("in use by another program");
    case OpenFailureKind::None:
    case OpenFailureKind::Other:
        break;
    }
    const std::string head = reason.substr(0, reason.find(" ("));
    return QString::fromStdString(head.empty() ? std::string("cannot open it") : head);
}

} // namespace

StartUpLink::StartUpLink(LinkController &link, SerialControl &comm, QWidget &strip, QObject *parent)
    : QObject(parent), m_link(link), m_comm(comm)
{
    m_note = new QLabel(&strip);
    m_note->setObjectName(QStringLiteral("startUpNote"));
    m_note->setGeometry(kNotePlace);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->hide();

    connect(&m_link, &LinkController::linkOnline, this, &StartUpLink::updateNote);
    connect(&m_link, &LinkController::linkOffline, this, &StartUpLink::updateNote);
}

StartUpLink::~StartUpLink()
{
    // The strip and its note may be gone already: only the meter is stopped.
    if (m_meter)
        m_meter->stop();
}

StartUpLink::Outcome StartUpLink::run(const StartOptions &options)
{
    if (!options.port.empty()) {
        m_outcome = m_link.openGivenPort(QString::fromStdString(options.port))
                        ? Outcome::GivenPortOpened
                        : Outcome::GivenPortFailed;
    } else if (const std::optional<std::string> bridge = lookUpBridgePortName()) {
        // A bridge is present: it is the meter, whether or not it opens. A
        // virtual meter in its place would pass made-up readings off as real.
        m_bridgePort = *bridge;
        if (m_link.startUpLookUp()) {
            m_outcome = Outcome::BridgeOpened;
        } else {
            m_outcome = Outcome::BridgeNotOpened;
            m_reason = m_bridgePort.empty() ? std::string("the bridge has no usable port name")
                                            : m_comm.errorText();
            m_reasonKind = m_bridgePort.empty() ? OpenFailureKind::Other : m_comm.errorKind();
            if (m_reason.empty())
                m_reason = "cannot open the device";
            std::fprintf(stderr, "ampertrace: the meter's bridge %s could not be opened: %s\n",
                         m_bridgePort.c_str(), m_reason.c_str());
        }
    } else if (options.virtualMeter) {
        m_outcome = startVirtualMeter();
    } else {
        m_outcome = Outcome::NoBridge;
    }
    updateNote();
    return m_outcome;
}

StartUpLink::Outcome StartUpLink::startVirtualMeter()
{
    try {
        m_meter = std::make_unique<VirtualMeter>(makeDcScenario(1), VirtualMeterOptions{});
        m_meter->start();
    } catch (const std::exception &error) {
        m_meter.reset();
        m_reason = error.what();
        std::fprintf(stderr, "ampertrace: could not start the virtual meter: %s\n",
                     m_reason.c_str());
        return Outcome::VirtualMeterFailed;
    }
    std::fprintf(stderr,
                 "ampertrace: no meter bridge found; showing SIMULATED readings from a virtual "
                 "meter on %s\n",
                 m_meter->devicePath().c_str());
    if (!m_link.openGivenPort(QString::fromStdString(m_meter->devicePath()))) {
        stopVirtualMeter();
        return Outcome::VirtualMeterFailed;
    }
    return Outcome::VirtualMeterOpened;
}

bool StartUpLink::readingsSimulated() const
{
    return m_meter && m_comm.portOpen() && m_comm.devicePath() == m_meter->devicePath();
}

void StartUpLink::stopVirtualMeter()
{
    if (m_meter)
        m_meter->stop();
    m_meter.reset();
    updateNote();
}

void StartUpLink::setJournalNote(const QString &text, const QString &reason)
{
    m_journalNote = text;
    m_journalReason = reason;
    updateNote();
}

void StartUpLink::setPublishNote(const QString &text, const QString &reason)
{
    m_publishNote = text;
    m_publishReason = reason;
    updateNote();
}

void StartUpLink::updateNote()
{
    updateLinkNote();
    QStringList lines;
    QStringList reasons;
    for (const auto &[text, reason] : {std::pair{m_journalNote, m_journalReason},
                                       std::pair{m_publishNote, m_publishReason}}) {
        if (!text.isEmpty()) {
            lines << text;
            reasons << reason;
        }
    }
    if (lines.isEmpty() || (m_outcome == Outcome::BridgeNotOpened && !m_comm.portOpen()))
        return; // nothing is recorded while the bridge is refused: that note stays
    const QString note = lines.join(u'\n');
    const QString reason = reasons.join(u'\n');
    // The journal's and the broker's lines go under SIMULATED, or stand alone in red.
    if (readingsSimulated()) {
        m_note->setText(QStringLiteral("SIMULATED\n") + note);
        m_note->setToolTip(m_note->toolTip() + u'\n' + reason);
    } else {
        m_note->setStyleSheet(kRefusedStyle);
        QFont font = m_note->font();
        font.setBold(true);
        font.setPixelSize(11);
        m_note->setFont(font);
        m_note->setText(note);
        m_note->setToolTip(reason);
    }
    m_note->show();
}

void StartUpLink::updateLinkNote()
{
    if (readingsSimulated()) {
        m_note->setStyleSheet(kSimulatedStyle);
        QFont font = m_note->font();
        font.setBold(true);
        font.setPixelSize(12);
        m_note->setFont(font);
        m_note->setText(QStringLiteral("SIMULATED\nvirtual meter"));
        m_note->setToolTip(
            QStringLiteral("No meter is connected: these readings come from a virtual meter on %1.")
                .arg(QString::fromStdString(m_meter->devicePath())));
        m_note->show();
    } else if (m_outcome == Outcome::BridgeNotOpened && !m_comm.portOpen()) {
        m_note->setStyleSheet(kRefusedStyle);
        QFont font = m_note->font();
        font.setBold(true);
        font.setPixelSize(10);
        m_note->setFont(font);
        // Three short lines; each is cut with an ellipsis rather than wrapped.
        const QFontMetrics metrics(font);
        const auto line = [&](const QString &text) {
            return metrics.elidedText(text, Qt::ElideMiddle, kNotePlace.width() - 4);
        };
        m_note->setText(line(QStringLiteral("METER NOT OPENED")) + u'\n' +
                        line(QString::fromStdString(m_bridgePort)) + u'\n' +
                        line(shortReason(m_reasonKind, m_reason)));
        m_note->setToolTip(
            QStringLiteral("The meter's bridge %1 could not be opened: %2")
                .arg(QString::fromStdString(m_bridgePort), QString::fromStdString(m_reason)));
        m_note->show();
    } else {
        m_note->hide();
    }
}

} // namespace ampertrace
