#include "link_controller.h"

#include "bridge_lookup.h"
#include "connect_form.h"
#include "port_names.h"

#include <QComboBox>
#include <QMessageBox>

namespace ampertrace
{

namespace
{
constexpr int kPictureGrey = 1;
constexpr int kFlowNoEntry = 1;
constexpr int kFlowArrow = 2;

void showPortErrorBox(const QString &reason)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Ampertrace"),
                    QStringLiteral("port error!"), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("portErrorBox"));
    if (!reason.isEmpty())
        box.setInformativeText(reason);
    box.exec();
}
} // namespace

LinkController::LinkController(SerialControl &comm, ConnectForm &strip, PanelLook panel,
                               QObject *parent)
    : QObject(parent), m_comm(comm), m_strip(strip), m_panel(std::move(panel)),
      m_reportError(showPortErrorBox)
{
    m_settle.setSingleShot(true);
    m_settle.setTimerType(Qt::PreciseTimer);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (m_handler)
            m_handler->onComm();
    });

    // Each arrival at or above the threshold restarts the settle time, so a
    // frame is taken once the line has gone quiet after it.
    m_comm.OnComm = [this] {
        if (m_comm.commEvent() == SerialControl::kEventReceive)
            m_settle.start();
    };
    m_comm.onPortLost = [this](const std::string &reason) { onPortLost(reason); };

    connect(m_strip.linkWatchTimer(), &QTimer::timeout, this, &LinkController::linkWatchTick);
    connect(&m_strip, &ConnectForm::connectClicked, this, [this] { connectPort(); });
    connect(&m_strip, &ConnectForm::portPicked, this, &LinkController::portPicked);
}

LinkController::~LinkController()
{
    // The serial control may outlive the link: leave it no call into a gone object.
    m_comm.OnComm = nullptr;
    m_comm.onPortLost = nullptr;
}

void LinkController::setReceiveSteps(const ReadingLog &log, ReceiveSteps steps)
{
    if (!steps.resyncLink)
        steps.resyncLink = [this] { resyncLink(); };
    m_handler = std::make_unique<ReceiveHandler>(m_comm, log, std::move(steps));
}

void LinkController::setPortErrorReporter(std::function<void(const QString &)> reporter)
{
    m_reportError = std::move(reporter);
}

bool LinkController::startUpLookUp()
{
    const std::optional<std::string> name = lookUpBridgePortName();
    if (!name)
        return false;
    return openPort(*name, false);
}

bool LinkController::openGivenPort(const QString &nameOrPath)
{
    m_strip.portList()->setEditText(nameOrPath);
    return connectPort();
}

bool LinkController::connectPort()
{
    return openPort(m_strip.portList()->currentText().toStdString(), true);
}

bool LinkController::openPort(const std::string &name, bool probe)
{
    if (m_comm.portOpen()) {
        // One port at a time; the open one keeps its selection.
        if (probe)
            reportPortError("A port is already open.");
        return false;
    }
    if (const std::optional<int> port = portNumberForName(name)) {
        m_comm.setCommPort(*port);
    } else if (isDevicePath(name)) {
        m_comm.setDevicePath(name);
    } else {
        // Neither a name of the list nor a device path: never fall back to
        // whatever port was selected before.
        if (probe)
            reportPortError("\"" + name + "\" is neither a port of the list nor a device path.");
        return false;
    }

    if (probe) {
        const SerialProbeResult result = m_comm.probe(m_comm.devicePath());
        if (!result.ok) {
            reportPortError(result.reason);
            return false;
        }
    }

    if (!m_comm.setPortOpen(true)) {
        // Leave the strip as it was (blinking, button enabled) so the user can
        // try again; only the connect button reports.
        if (probe)
            reportPortError(m_comm.errorText());
        return false;
    }
    showOpened(name);
    return true;
}

void LinkController::showOpened(const std::string &name)
{
    m_strip.blinkTimer()->stop();
    m_strip.portList()->setEditText(QString::fromStdString(name));
    m_strip.setConnectEnabled(false);
    m_strip.setConnectFace(kPictureGrey);
    m_strip.linkWatchTimer()->start();
}

void LinkController::linkWatchTick()
{
    if (!m_comm.portOpen()) {
        // The port was closed under the watch (a list pick or an unplug while aligning).
        m_strip.linkWatchTimer()->stop();
        return;
    }
    if (m_comm.inBufferCount() >= 1) {
        m_comm.setInBufferCount(0);
        return;
    }
    // Nothing arrived for a whole tick: the meter is between two frames.
    m_comm.setRThreshold(kFrameThreshold);
    m_strip.linkWatchTimer()->stop();
    m_strip.showOnlineLabel();
    if (m_panel.showOnline)
        m_panel.showOnline();
    m_strip.setFlowFaces(kFlowArrow);
    emit linkOnline();
}

void LinkController::resyncLink()
{
    m_settle.stop();
    m_comm.setRThreshold(0);
    if (m_comm.portOpen())
        m_strip.linkWatchTimer()->start();
}

void LinkController::portPicked()
{
    if (!m_comm.portOpen())
        return;
    m_comm.setPortOpen(false);
    goOffline();
}

void LinkController::onPortLost(const std::string &)
{
    // The serial control has closed the port already; everything recorded stays.
    goOffline();
}

void LinkController::goOffline()
{
    m_settle.stop();
    m_comm.setRThreshold(0);
    m_strip.blinkTimer()->start();
    m_strip.setConnectEnabled(true);
    m_strip.setFlowFaces(kFlowNoEntry);
    m_strip.showOfflineLabel();
    if (m_panel.showOffline)
        m_panel.showOffline();
    emit linkOffline();
}

bool LinkController::isOnline() const
{
    return m_comm.portOpen() && m_comm.rThreshold() == kFrameThreshold;
}

void LinkController::reportPortError(const std::string &reason)
{
    if (m_reportError)
        m_reportError(QString::fromStdString(reason));
}

} // namespace ampertrace
