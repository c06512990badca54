// The meter the program reads at start-up: a port given on the command line,
// else the meter's USB bridge from the serial-port map, else (only when no
// bridge is present at all) a virtual meter on a pseudo-terminal. The strip's
// note says plainly when the readings are simulated, and why a bridge that is
// present could not be opened.
#pragma once

#include "app/start_options.h"
#include "platform/serial/serial_control.h"

#include <QObject>

#include <memory>
#include <string>

namespace ampertrace
{

class LinkController;
class SerialControl;
class StripNote;
class VirtualMeter;

class StartUpLink : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        GivenPortOpened,
        GivenPortFailed, // "port error!" said why
        BridgeOpened,
        BridgeNotOpened, // present but refused: stays offline, the note says why
        NoBridge,        // and no virtual meter wanted
        VirtualMeterOpened,
        VirtualMeterFailed, // could not be started or opened
    };

    // What the link is goes on `note`, the connection strip's note.
    StartUpLink(LinkController &link, SerialControl &comm, StripNote &note,
                QObject *parent = nullptr);
    ~StartUpLink() override; // stops the virtual meter

    Outcome run(const StartOptions &options);
    Outcome outcome() const { return m_outcome; }
    // Why the bridge or the virtual meter could not be used, in the system's words.
    const std::string &reason() const { return m_reason; }
    // The kind of the bridge's opening failure, which picks the strip's short note.
    OpenFailureKind reasonKind() const { return m_reasonKind; }

    // The virtual meter, while one runs.
    const VirtualMeter *virtualMeter() const { return m_meter.get(); }
    // True while the open port is the virtual meter's: what is shown is simulated.
    bool readingsSimulated() const;
    // Stops the virtual meter (at the end of the program; again is harmless).
    void stopVirtualMeter();

private:
    Outcome startVirtualMeter();
    void updateNote();

    LinkController &m_link;
    SerialControl &m_comm;
    StripNote &m_note;
    std::unique_ptr<VirtualMeter> m_meter;
    Outcome m_outcome = Outcome::NoBridge;
    std::string m_bridgePort;
    std::string m_reason;
    OpenFailureKind m_reasonKind = OpenFailureKind::None;
};

} // namespace ampertrace
