// The note in the free right end of the connection strip: what the user must
// know about where the readings come from and where they go. Its first line
// is the link's (SIMULATED from a virtual meter, or a meter bridge that could
// not be opened), set by the start-up; under it the journal's and the
// broker's lines (JOURNAL STOPPED, BROKER UNREACHABLE), set by the
// recording. A line that does not fit the box is shortened, never cut
// mid-word; the tooltip has every line's whole reason.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <array>
#include <utility>

class QLabel;
class QWidget;

namespace ampertrace
{

class StripNote : public QObject
{
    Q_OBJECT

public:
    // Free right end of the 938 x 40 connection strip, right of ONLINE/OFFLINE.
    static constexpr QRect kPlace{798, 2, 136, 36};

    explicit StripNote(QWidget &strip, QObject *parent = nullptr);

    // The label, named "startUpNote".
    QLabel *label() const { return m_label; }

    // The link's line: readings from the virtual meter on `devicePath`.
    void showSimulated(const QString &devicePath);
    // The link's lines: the meter's bridge at `port` could not be opened
    // (`shortReason` on the strip, `reason` in the tooltip). While it shows,
    // nothing is recorded, so the journal's and broker's lines wait.
    void showBridgeRefused(const QString &port, const QString &shortReason, const QString &reason);
    // No line about the link.
    void clearLink();

    // The journal's line ("JOURNAL STOPPED") and the broker's, each with its
    // reason for the tooltip; an empty text takes the line away.
    void setJournalLine(const QString &text, const QString &reason);
    void setBrokerLine(const QString &text, const QString &reason);

    // What the user should know of the journal, not a fault: which journal
    // is recorded into (when the history reads another), and the sessions
    // removed for their age at the start. Shown in plain colours while no
    // fault is; the journal's fault line takes their place on the strip,
    // and the tooltip keeps them. An empty text takes the line away.
    enum class JournalNote { RecordedInto, Pruned };
    void setJournalNote(JournalNote which, const QString &text, const QString &reason);

private:
    enum class Link { None, Simulated, BridgeRefused };

    void update();
    // Fits `lines` into the box: the largest of the given pixel sizes at
    // which every line fits, each line elided at the smallest.
    void showLines(const QStringList &lines, int largestPixels, int smallestPixels, bool bold);

    QLabel *m_label = nullptr;
    Link m_link = Link::None;
    QString m_devicePath;
    QString m_port;
    QString m_shortReason;
    QString m_linkReason;
    QString m_journalLine;
    QString m_journalReason;
    QString m_brokerLine;
    QString m_brokerReason;
    std::array<std::pair<QString, QString>, 2> m_journalNotes; // line and reason, by JournalNote
};

} // namespace ampertrace
