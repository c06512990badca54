#include "app/start_up.h"

#include "app/strip_note.h"
#include "link/bridge_lookup.h"
#include "link/link_controller.h"
#include "platform/serial/serial_control.h"
#include "simulator/meter_scenarios.h"
#include "simulator/virtual_meter.h"

#include <cstdio>

namespace ampertrace
{

namespace
{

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

StartUpLink::StartUpLink(LinkController &link, SerialControl &comm, StripNote &note,
                         QObject *parent)
    : QObject(parent), m_link(link), m_comm(comm), m_note(note)
{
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

void StartUpLink::updateNote()
{
    if (readingsSimulated())
        m_note.showSimulated(QString::fromStdString(m_meter->devicePath()));
    else if (m_outcome == Outcome::BridgeNotOpened && !m_comm.portOpen())
        m_note.showBridgeRefused(
            QString::fromStdString(m_bridgePort), shortReason(m_reasonKind, m_reason),
            QString::fromStdString(m_reason));
    else
        m_note.clearLink();
}

} // namespace ampertrace
