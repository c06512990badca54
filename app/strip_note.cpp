#include "app/strip_note.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>

namespace ampertrace
{

namespace
{

const QString kSimulatedStyle =
    QStringLiteral("QLabel { background: #f2a31b; color: #1e232b; border: 1px solid #a86a00;"
                   " border-radius: 4px; }");
const QString kRefusedStyle = QStringLiteral("QLabel { background: transparent; color: #b00000; }");
const QString kNoteStyle = QStringLiteral("QLabel { background: transparent; color: #1e232b; }");

// Room for a line's text inside the box.
constexpr int kTextWidth = StripNote::kPlace.width() - 4;

} // namespace

StripNote::StripNote(QWidget &strip, QObject *parent) : QObject(parent)
{
    m_label = new QLabel(&strip);
    m_label->setObjectName(QStringLiteral("startUpNote"));
    m_label->setGeometry(kPlace);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->hide();
}

void StripNote::showSimulated(const QString &devicePath)
{
    m_link = Link::Simulated;
    m_devicePath = devicePath;
    update();
}

void StripNote::showBridgeRefused(const QString &port, const QString &shortReason,
                                  const QString &reason)
{
    m_link = Link::BridgeRefused;
    m_port = port;
    m_shortReason = shortReason;
    m_linkReason = reason;
    update();
}

void StripNote::clearLink()
{
    m_link = Link::None;
    update();
}

void StripNote::setJournalLine(const QString &text, const QString &reason)
{
    m_journalLine = text;
    m_journalReason = reason;
    update();
}

void StripNote::setBrokerLine(const QString &text, const QString &reason)
{
    m_brokerLine = text;
    m_brokerReason = reason;
    update();
}

void StripNote::setJournalNote(JournalNote which, const QString &text, const QString &reason)
{
    m_journalNotes[static_cast<std::size_t>(which)] = {text, reason};
    update();
}

void StripNote::showLines(const QStringList &lines, int largestPixels, int smallestPixels,
                          bool bold)
{
    QFont font = m_label->font();
    font.setBold(bold);
    int pixels = largestPixels;
    // Widths with their fractions: the elision below measures them so too.
    const auto fits = [&lines](const QFont &candidate) {
        const QFontMetricsF metrics(candidate);
        for (const QString &line : lines)
            if (metrics.horizontalAdvance(line) > kTextWidth)
                return false;
        return true;
    };
    for (; pixels > smallestPixels; --pixels) {
        font.setPixelSize(pixels);
        if (fits(font))
            break;
    }
    font.setPixelSize(pixels);
    const QFontMetricsF metrics(font);
    QStringList shown;
    for (const QString &line : lines)
        shown << (metrics.horizontalAdvance(line) > kTextWidth
                      ? metrics.elidedText(line, Qt::ElideMiddle, kTextWidth)
                      : line);
    m_label->setFont(font);
    m_label->setText(shown.join(u'\n'));
}

void StripNote::update()
{
    QStringList lines;
    QStringList reasons;
    for (const auto &[text, reason] :
         {std::pair{m_journalLine, m_journalReason}, std::pair{m_brokerLine, m_brokerReason}}) {
        if (!text.isEmpty()) {
            lines << text;
            reasons << reason;
        }
    }
    // The journal's notes while no fault is shown; their reasons always.
    const bool faults = !lines.isEmpty();
    for (const auto &[text, reason] : m_journalNotes) {
        if (text.isEmpty())
            continue;
        if (!faults)
            lines << text;
        reasons << reason;
    }
    switch (m_link) {
    case Link::BridgeRefused:
        // Nothing is recorded while the bridge is refused: that note stays alone.
        m_label->setStyleSheet(kRefusedStyle);
        showLines({QStringLiteral("METER NOT OPENED"), m_port, m_shortReason}, 10, 8, true);
        m_label->setToolTip(QStringLiteral("The meter's bridge %1 could not be opened: %2")
                                .arg(m_port, m_linkReason));
        m_label->show();
        return;
    case Link::Simulated: {
        const QString why =
            QStringLiteral("No meter is connected: these readings come from a virtual meter on %1.")
                .arg(m_devicePath);
        m_label->setStyleSheet(kSimulatedStyle);
        if (lines.isEmpty()) {
            showLines({QStringLiteral("SIMULATED"), QStringLiteral("virtual meter")}, 12, 9, true);
            m_label->setToolTip(why);
        } else {
            // The journal's and the broker's lines go under SIMULATED.
            showLines(QStringList{QStringLiteral("SIMULATED")} + lines, 11, 8, true);
            m_label->setToolTip(why + u'\n' + reasons.join(u'\n'));
        }
        m_label->show();
        return;
    }
    case Link::None:
        break;
    }
    if (lines.isEmpty()) {
        m_label->hide();
        m_label->clear();
        m_label->setToolTip({});
        return;
    }
    // Alone they stand in red; notes that tell of no fault, in plain colours.
    m_label->setStyleSheet(faults ? kRefusedStyle : kNoteStyle);
    showLines(lines, 11, 8, true);
    m_label->setToolTip(reasons.join(u'\n'));
    m_label->show();
}

} // namespace ampertrace
