// The serial link as the user sees it: opening the meter's port (at start-up
// from the serial-port map, or by the connect button after a probe), the link
// watch that arms reception in a pause between frames, closing on a port
// change or when the device goes away, the connect button's blink, and what
// the strip and the panel show.
#pragma once

#include "decoder/meter_frame.h"
#include "link/connect_form.h"
#include "link/link_reception.h"
#include "link/port_names.h"
#include "link/port_recovery.h"
#include "link/qt_link_timer.h"
#include "link/receive_handler.h"
#include "platform/serial/serial_control.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

namespace ampertrace
{

class LinkController : public QObject
{
    Q_OBJECT

public:
    // Receive threshold of an armed link: one frame.
    static constexpr int kFrameThreshold = LinkReception::kFrameThreshold;
    // The connect button's blink while no port is open.
    static constexpr int kBlinkMs = 500;
    // How often a port lost by an unplug is tried again.
    static constexpr int kReconnectMs = static_cast<int>(PortRecovery::kInterval.count());

    struct PanelLook {
        std::function<void()> showOnline;
        std::function<void()> showOffline;
    };

    // Takes the serial control's OnComm and onPortLost until destroyed.
    LinkController(SerialControl &comm, ConnectForm &strip, PanelLook panel,
                   QObject *parent = nullptr);
    ~LinkController() override;

    // The receive handler that takes frames once the link is armed.
    void setReceiveSteps(const ReadingLog &log, ReceiveSteps steps);
    const ReceiveHandler *receiveHandler() const { return m_reception.receiveHandler(); }

    // How "port error!" reaches the user; the default shows a message box
    // titled "Ampertrace" with the reason on a second line.
    void setPortErrorReporter(std::function<void(const QString &reason)> reporter);

    // Start-up: looks the bridge up in the serial-port map and opens it
    // without a probe. Returns whether a port was opened.
    bool startUpLookUp();
    // Start-up with a port name or device path given by the user: probed and
    // opened like the connect button does, with "port error!" on failure.
    bool openGivenPort(const QString &nameOrPath);

    // The connect button.
    bool connectPort();
    // The link watch tick (Timer1).
    void linkWatchTick();
    // One tick of the connect-button blink: blue, magenta, green in turn, never grey.
    void blinkStep();
    // Hands the line back to the link watch; reception realigns at the next pause.
    void resyncLink();
    // No more watching for a lost port to come back (the user closes the
    // program, or picked another port).
    void stopReconnecting();
    bool isReconnecting() const { return m_recovery.isWatching(); }
    // Where the bridges' stable names are (tests give a folder of their own).
    void setStableNamesFolder(std::string folder)
    {
        m_recovery.setStableNamesFolder(std::move(folder));
    }
    // Stops reception where it stands (no receive event, no link watch)
    // while the user-interface thread is busy elsewhere; resyncLink goes on.
    void pauseReception();
    // The user picked an entry of the port list.
    void portPicked();

    bool isOnline() const;

    // The link watch "Timer1" (stopped at start) and the blink "btn_connTimer"
    // (running at start), both children of the controller.
    const QTimer &linkWatchTimer() const { return m_linkWatch; }
    const QTimer &blinkTimer() const { return m_blink; }

signals:
    void linkOnline();
    void linkOffline();
    // The open port went away (an unplug), with the device and the reason;
    // it came back by itself, with the device and how long it was away.
    void portLost(const QString &detail);
    void portBack(const QString &detail);

private:
    bool openPort(const std::string &name, bool probe);
    void showOpened(const std::string &name);
    void goOffline();
    void onPortLost(const std::string &reason);
    void tryReconnect();
    void reportPortError(const std::string &reason);

    SerialControl &m_comm;
    ConnectForm &m_strip;
    PanelLook m_panel;
    QTimer m_quiet;
    QTimer m_linkWatch;
    QTimer m_blink;
    QTimer m_reconnect;     // after an unplug: is the port back?
    std::string m_lostPort; // the port as the strip named it when it went away
    std::string m_openPath; // the device the open port is
    QtLinkTimer m_quietTimer{m_quiet};
    QtLinkTimer m_watchTimer{m_linkWatch};
    QtLinkTimer m_reconnectTimer{m_reconnect};
    LinkReception m_reception{m_comm, m_watchTimer, m_quietTimer};
    PortRecovery m_recovery{m_comm, m_reconnectTimer};
    ConnectFace m_blinkFace = ConnectFace::Blue;
    std::function<void(const QString &)> m_reportError;
};

} // namespace ampertrace
