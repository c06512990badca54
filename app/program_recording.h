// The recording chain in the program (recording/recording_chain.h, built
// with the program's options and its windows as views): the journal opens
// before the port does and offers back what a crash left behind, publishing
// starts once the port is open (the meter is named after it), the port's
// comings and goings go into the journal and the broker's status. What the
// chain tells goes on the strip's note (JOURNAL STOPPED, BROKER UNREACHABLE),
// into a box that does not stop recording where the user must know, and to
// standard error.
#pragma once

#include "recording/recording_chain.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace ampertrace
{

class LinkController;
class RecordingPipeline;
class StampClock;
class StripNote;
class UserPrompts;

class ProgramRecording : public QObject
{
    Q_OBJECT

public:
    // How long the end waits for the broker to take what is still to publish.
    static constexpr std::chrono::milliseconds kDrainAtExit{2000};

    // The chain, from `options` as the command line asks, with `views` (the
    // program's windows: `pipeline`, which takes restored records, among
    // them) showing its records and `alarmViews` its alarms; it follows
    // `link`'s port.
    ProgramRecording(RecordingChain::Options options, const StampClock &clock,
                     std::vector<RecordListener *> views, std::vector<AlarmListener *> alarmViews,
                     RecordingPipeline &pipeline, LinkController &link, StripNote &note,
                     UserPrompts &prompts, QObject *parent = nullptr);
    ~ProgramRecording() override;

    // Before the port opens: the journal, and the restore question.
    void startJournal();
    // Once the port is open: publishing, with the meter named after the port
    // (`defaultMeterId`) unless one was given.
    void startPublishing(const std::string &defaultMeterId);
    // The program ends: the session ends cleanly, whatever the answer to the
    // save question, and what is recorded goes out to the broker if it is there.
    void end();

    RecordingChain &chain() { return *m_chain; }
    RecordingService &service() { return m_chain->service(); }
    JournalWriter *journal() const { return m_chain->service().journal(); }
    Publisher *publisher() const { return m_chain->service().publisher(); }

private:
    void told(const RecordingNotice &notice);

    RecordingPipeline &m_pipeline;
    LinkController &m_link;
    StripNote &m_note;
    UserPrompts &m_prompts;
    std::unique_ptr<RecordingChain> m_chain;
    bool m_journalStarted = false;
    bool m_ended = false;
};

} // namespace ampertrace
