// The journal in the program: started before the port is opened, it offers
// back a session a crash left behind, follows the recording as a listener of
// it, tells the user once when it cannot be written (on the strip's note and
// in a box that does not stop recording) and tries again each second until
// it can. A clean exit ends the session.
#pragma once

#include "journal/journal_writer.h"

#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

namespace ampertrace
{

class RecordingPipeline;
class StartUpLink;
class UserPrompts;

// Texts of the restore question; the box is titled "Ampertrace".
inline constexpr const char *kRestoreButton = "&Restore";
inline constexpr const char *kNotNowButton = "&Not now";

class ProgramJournal : public QObject
{
    Q_OBJECT

public:
    ProgramJournal(std::filesystem::path path, int keepDays, RecordingPipeline &pipeline,
                   UserPrompts &prompts, StartUpLink &startUp,
                   std::function<SessionInfo()> sessionInfo, QObject *parent = nullptr);
    ~ProgramJournal() override;

    // Opens the journal and offers back what a crash left; before the port opens.
    void start();
    // The program ends normally.
    void endCleanly();

    JournalWriter &writer() { return *m_writer; }
    // Told after each record is committed (the publisher reads it back).
    void setRecordCommitted(std::function<void(std::int64_t session, std::int64_t number)> told);

private:
    void offerRestore();
    void faulted(const JournalStatus &status);
    void resumed();

    std::filesystem::path m_path;
    int m_keepDays;
    RecordingPipeline &m_pipeline;
    UserPrompts &m_prompts;
    StartUpLink &m_startUp;
    std::unique_ptr<JournalWriter> m_writer;
    QTimer m_retry;
    bool m_started = false;
    bool m_ended = false;
};

// The restore question's text for a session; `moreWaiting` other sessions
// that were not closed properly wait to be offered at later starts.
std::string restoreQuestionText(const SessionSummary &session, int moreWaiting = 0);

} // namespace ampertrace
