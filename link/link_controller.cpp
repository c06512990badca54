#include "link/link_controller.h"

#include "decoder/meter_line.h"
#include "link/bridge_lookup.h"
#include "link/port_names.h"

#include <QMessageBox>

namespace ampertrace
{

namespace
{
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
    : QObject(parent), m_comm(comm), m_strip(strip), m_panel(std::move(panel)), m_linkWatch(this),
      m_blink(this), m_reportError(showPortErrorBox)
{
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    m_quiet.setInterval(kQuietAfterFrame);
    connect(&m_quiet, &QTimer::timeout, this, [this] { m_reception.quietElapsed(); });
    m_comm.OnComm = [this] { m_reception.onComm(); };
    m_comm.onPortLost = [this](const std::string &reason) { onPortLost(reason); };

    m_linkWatch.setObjectName(QStringLiteral("Timer1"));
    m_linkWatch.setInterval(meter_line::kLinkWatchPause);
    connect(&m_linkWatch, &QTimer::timeout, this, &LinkController::linkWatchTick);

    m_blink.setObjectName(QStringLiteral("btn_connTimer"));
    m_blink.setInterval(kBlinkMs);
    connect(&m_blink, &QTimer::timeout, this, &LinkController::blinkStep);
    m_strip.setConnectFace(m_blinkFace);
    m_blink.start();

    // Once a second while an unplugged port is away: no busy loop.
    m_reconnect.setInterval(PortRecovery::kInterval);
    connect(&m_reconnect, &QTimer::timeout, this, &LinkController::tryReconnect);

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
    m_reception.setReceiveSteps(log, std::move(steps));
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
    if (openPort(*name, false))
        return true;
    // Refused: the port box names the bridge, so that the connect button
    // tries it again once the cause is mended.
    if (!name->empty())
        m_strip.setPortText(QString::fromStdString(*name));
    return false;
}

bool LinkController::openGivenPort(const QString &nameOrPath)
{
    m_strip.setPortText(nameOrPath);
    return connectPort();
}

bool LinkController::connectPort()
{
    const bool opened = openPort(m_strip.portText().toStdString(), true);
    if (opened)
        stopReconnecting();
    return opened;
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
    // Found again by its bridge's stable name should it come back under another path.
    m_openPath = m_comm.devicePath();
    m_recovery.opened(m_openPath);
    m_blink.stop();
    m_strip.setPortText(QString::fromStdString(name));
    m_strip.setConnectEnabled(false);
    m_strip.setConnectFace(ConnectFace::Grey);
    m_reception.resync();
}

void LinkController::linkWatchTick()
{
    // A closed port (a list pick or an unplug while aligning) stops the watch.
    if (m_reception.watchTick() != LinkReception::WatchOutcome::Armed)
        return;
    m_strip.showOnlineLabel();
    if (m_panel.showOnline)
        m_panel.showOnline();
    m_strip.setFlowFaces(FlowFace::Arrow);
    emit linkOnline();
}

void LinkController::resyncLink()
{
    m_reception.resync();
}

void LinkController::pauseReception()
{
    m_reception.stop();
}

void LinkController::blinkStep()
{
    m_blinkFace = m_blinkFace == ConnectFace::Green
                      ? ConnectFace::Blue
                      : static_cast<ConnectFace>(static_cast<int>(m_blinkFace) + 1);
    m_strip.setConnectFace(m_blinkFace);
}

void LinkController::portPicked()
{
    stopReconnecting(); // the user chose: a lost port is not taken back behind their back
    if (!m_comm.portOpen())
        return;
    m_comm.setPortOpen(false);
    goOffline();
}

void LinkController::onPortLost(const std::string &reason)
{
    // The serial control has closed the port already; everything recorded
    // stays. The same device is opened again as soon as it is back.
    m_lostPort = m_strip.portText().toStdString();
    m_recovery.lost(m_openPath);
    goOffline();
    emit portLost(QString::fromStdString(m_openPath + ": " + reason));
}

void LinkController::tryReconnect()
{
    // The strip keeps the name it showed.
    const std::optional<PortRecovery::Back> back = m_recovery.tryAgain();
    if (!back)
        return;
    showOpened(m_lostPort);
    std::string detail = back->lostPath + " after " + back->awayText() + " s";
    if (back->backAs != back->lostPath)
        detail += " as " + back->backAs;
    emit portBack(QString::fromStdString(detail));
}

void LinkController::stopReconnecting()
{
    m_recovery.stop();
}

void LinkController::goOffline()
{
    m_reception.stop();
    m_blink.start();
    m_strip.setConnectEnabled(true);
    m_strip.setFlowFaces(FlowFace::NoEntry);
    m_strip.showOfflineLabel();
    if (m_panel.showOffline)
        m_panel.showOffline();
    emit linkOffline();
}

bool LinkController::isOnline() const
{
    return m_reception.isArmed();
}

void LinkController::reportPortError(const std::string &reason)
{
    if (m_reportError)
        m_reportError(QString::fromStdString(reason));
}

} // namespace ampertrace
