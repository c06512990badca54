// The command the recorder runs for each change of an alarm's state
// (--on-alarm): started directly, without a shell, with the event's JSON on
// its standard input. Commands run one at a time, in the order of their
// events, on the event loop: the recording never waits for one. A command
// that cannot start, fails, is ended by a signal or runs over its time limit
// (then it is ended: SIGTERM, and SIGKILL when that is not enough) is told,
// and the next one runs. Events that find too many waiting are not run, and
// told.
//
// Each command runs in a process group of its own, and what is ended is the
// whole group: the processes a `sh -c` started go with it. Processes a
// command left running when it exited are ended at its time limit all the
// same, and whatever is left of any command when the recording ends.
#pragma once

#include <QObject>
#include <QProcess>
#include <QTimer>

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ampertrace
{

class AlarmCommand : public QObject
{
    Q_OBJECT

public:
    // How long a command ended at its time limit has to go after SIGTERM.
    static constexpr std::chrono::milliseconds kKillAfter{2000};
    // Events that may wait while a command runs.
    static constexpr std::size_t kMaxWaiting = 32;

    // A line for standard error, without the time.
    using Told = std::function<void(const std::string &)>;

    // `command`: the program, then its arguments; each run is ended once it
    // has taken `timeLimit`.
    AlarmCommand(std::vector<std::string> command, Told told, std::chrono::milliseconds timeLimit,
                 std::chrono::milliseconds killAfter = kKillAfter, QObject *parent = nullptr);
    ~AlarmCommand() override;

    // Runs the command with `input` on its standard input, once those before
    // it have run. `what` names the event in what is told ("V raised at
    // reading 12"). Returns at once.
    void run(std::string input, std::string what);

    // Whether no command runs and none waits.
    bool idle() const;

    // The end of the recording: waits (on the event loop) up to `within` for
    // the command running and those waiting; then ends the one still running
    // and every process the commands left running, and tells how many did
    // not run.
    void finish(std::chrono::milliseconds within);

    const std::string &program() const { return m_command.front(); }

signals:
    void becameIdle();

private:
    struct Job {
        std::string input;
        std::string what;
    };
    using Clock = std::chrono::steady_clock;
    // The process group of a command that exited with processes of it still
    // running: ended (SIGTERM) at `due`, or killed then once `terminated`.
    struct Leftover {
        pid_t group = 0;
        std::string what;
        Clock::time_point due;
        bool terminated = false;
    };

    void startNext();
    void started();
    void ended(int exitCode, QProcess::ExitStatus status);
    void failedToStart();
    void timedOut();
    void done();
    void checkLeftovers();
    void tell(const std::string &problem, const std::string &what);
    std::string limitText() const;

    std::vector<std::string> m_command;
    Told m_told;
    std::chrono::milliseconds m_timeLimit;
    std::chrono::milliseconds m_killAfter;
    std::deque<Job> m_waiting;
    std::unique_ptr<QProcess> m_process;
    Job m_running;
    bool m_startAsked = false;
    bool m_overTime = false;
    pid_t m_group = 0;           // the running command's process group
    Clock::time_point m_started; // when it started
    Clock::time_point m_killAt;  // once it was told to end: when it is killed
    QTimer m_limit;
    QTimer m_kill;
    std::vector<Leftover> m_leftovers;
    QTimer m_leftoverCheck;
    std::size_t m_notRun = 0; // since the queue was last found full
};

} // namespace ampertrace
