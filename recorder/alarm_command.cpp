#include "recorder/alarm_command.h"

#include <QEventLoop>
#include <QStringList>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace ampertrace
{

namespace
{

// How often processes a command left running are looked at.
constexpr std::chrono::milliseconds kLeftoverCheck{50};

// Whether any process of `group` is still there.
bool groupLeft(pid_t group)
{
    return group > 0 && (::kill(-group, 0) == 0 || errno == EPERM);
}

void signalGroup(pid_t group, int signal)
{
    if (group > 0)
        ::kill(-group, signal);
}

// Asks every process of `group` to end; one that is stopped is woken to hear it.
void terminateGroup(pid_t group)
{
    signalGroup(group, SIGTERM);
    signalGroup(group, SIGCONT);
}

// Waits up to `grace` for every process of `groups` to end, then kills what
// is left.
void awaitGroups(const std::vector<pid_t> &groups, std::chrono::milliseconds grace)
{
    const auto deadline = std::chrono::steady_clock::now() + grace;
    const auto anyLeft = [&] { return std::any_of(groups.begin(), groups.end(), groupLeft); };
    while (anyLeft() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const pid_t group : groups)
        signalGroup(group, SIGKILL);
}

} // namespace

AlarmCommand::AlarmCommand(std::vector<std::string> command, Told told,
                           std::chrono::milliseconds timeLimit, std::chrono::milliseconds killAfter,
                           QObject *parent)
    : QObject(parent), m_command(std::move(command)), m_told(std::move(told)),
      m_timeLimit(timeLimit), m_killAfter(killAfter)
{
    if (m_command.empty())
        m_command.emplace_back();
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &AlarmCommand::timedOut);
    m_kill.setSingleShot(true);
    connect(&m_kill, &QTimer::timeout, this, [this] {
        signalGroup(m_group, SIGKILL);
        if (m_process)
            m_process->kill();
    });
    m_leftoverCheck.setInterval(kLeftoverCheck);
    connect(&m_leftoverCheck, &QTimer::timeout, this, &AlarmCommand::checkLeftovers);
}

AlarmCommand::~AlarmCommand()
{
    // Nothing more is told: the recorder is gone. Whatever the commands
    // started goes with it.
    if (m_process)
        m_process->disconnect(this);
    signalGroup(m_group, SIGKILL);
    for (const Leftover &left : m_leftovers)
        signalGroup(left.group, SIGKILL);
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool AlarmCommand::idle() const
{
    return !m_process && m_waiting.empty();
}

void AlarmCommand::run(std::string input, std::string what)
{
    if (m_waiting.size() >= kMaxWaiting) {
        if (m_notRun++ == 0)
            tell("has " + std::to_string(kMaxWaiting) +
                     " events waiting already: not run for this one, nor for more until there "
                     "is room",
                 what);
        return;
    }
    if (m_notRun > 0) {
        m_told("--on-alarm " + program() + " did not run for " + std::to_string(m_notRun) +
               (m_notRun == 1 ? " event" : " events") + " while too many waited");
        m_notRun = 0;
    }
    m_waiting.push_back({std::move(input), std::move(what)});
    if (!m_process && !m_startAsked) {
        // Started from the event loop, not from inside the recording of a reading.
        m_startAsked = true;
        QMetaObject::invokeMethod(this, &AlarmCommand::startNext, Qt::QueuedConnection);
    }
}

void AlarmCommand::startNext()
{
    m_startAsked = false;
    if (m_process || m_waiting.empty())
        return;
    m_running = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_overTime = false;

    m_process = std::make_unique<QProcess>(this);
    QStringList arguments;
    for (std::size_t i = 1; i < m_command.size(); ++i)
        arguments << QString::fromStdString(m_command[i]);
    m_process->setProgram(QString::fromStdString(program()));
    m_process->setArguments(arguments);
    // Its standard output could be the recorder's JSON lines: it goes
    // nowhere; what it says on standard error goes to the recorder's.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    connect(m_process.get(), &QProcess::started, this, &AlarmCommand::started);
    connect(m_process.get(), &QProcess::finished, this, &AlarmCommand::ended);
    connect(m_process.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Crashes and the like come with finished(); a failed start does not.
        if (error == QProcess::FailedToStart)
            failedToStart();
    });
    // A process group of its own, so that what the command starts (a shell's
    // children) is ended with it.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_limit.start(m_timeLimit);
    m_started = Clock::now();
    m_process->start();
    if (m_process && m_process->processId() > 0) {
        m_group = static_cast<pid_t>(m_process->processId());
        // Said from this side too, so that the group is there whichever
        // side comes first; once the command runs this changes nothing.
        ::setpgid(m_group, m_group);
    }
}

void AlarmCommand::started()
{
    // Written as the event loop can; the end of input follows it.
    m_process->write(m_running.input.data(), static_cast<qint64>(m_running.input.size()));
    m_process->closeWriteChannel();
}

void AlarmCommand::ended(int exitCode, QProcess::ExitStatus status)
{
    if (m_overTime)
        tell("did not end within " + limitText() + " and was ended", m_running.what);
    else if (status == QProcess::CrashExit)
        tell("was ended by a signal", m_running.what);
    else if (exitCode != 0)
        tell("exited with status " + std::to_string(exitCode), m_running.what);
    done();
}

void AlarmCommand::failedToStart()
{
    tell("could not be started: " + m_process->errorString().toStdString(), m_running.what);
    done();
}

void AlarmCommand::timedOut()
{
    if (!m_process)
        return;
    m_overTime = true;
    if (m_group > 0)
        terminateGroup(m_group);
    else
        m_process->terminate();
    m_killAt = Clock::now() + m_killAfter;
    m_kill.start(m_killAfter);
}

void AlarmCommand::done()
{
    m_limit.stop();
    m_kill.stop();
    if (groupLeft(m_group)) {
        // The command is gone, processes it started are not: they get what
        // the command would have got, at the same moments.
        m_leftovers.push_back(
            {m_group, m_running.what, m_overTime ? m_killAt : m_started + m_timeLimit, m_overTime});
        if (!m_leftoverCheck.isActive())
            m_leftoverCheck.start();
    }
    m_group = 0;
    if (m_process) {
        // Not deleted inside its own signal.
        m_process->disconnect(this);
        m_process.release()->deleteLater();
    }
    m_running = {};
    if (!m_waiting.empty() && !m_startAsked) {
        m_startAsked = true;
        QMetaObject::invokeMethod(this, &AlarmCommand::startNext, Qt::QueuedConnection);
    }
    if (idle())
        emit becameIdle();
}

void AlarmCommand::finish(std::chrono::milliseconds within)
{
    if (!idle()) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &AlarmCommand::becameIdle, &loop, &QEventLoop::quit);
        deadline.start(within);
        loop.exec();
    }
    std::size_t notRun = 0;
    if (!idle()) {
        notRun = m_waiting.size() + m_notRun;
        m_waiting.clear();
        m_notRun = 0;
    }
    std::vector<pid_t> groups;
    if (m_process) {
        m_process->disconnect(this);
        m_limit.stop();
        m_kill.stop();
        tell("was ended as the recording ended", m_running.what);
        if (m_group > 0)
            terminateGroup(m_group);
        else
            m_process->terminate();
        if (!m_process->waitForFinished(static_cast<int>(m_killAfter.count()))) {
            signalGroup(m_group, SIGKILL);
            m_process->kill();
            m_process->waitForFinished(1000);
        }
        m_process.reset();
        // What it started has had its SIGTERM too.
        if (groupLeft(m_group))
            groups.push_back(m_group);
        m_group = 0;
    }
    for (Leftover &left : m_leftovers) {
        if (!groupLeft(left.group))
            continue;
        tell("left processes running; they were ended as the recording ended", left.what);
        if (!left.terminated)
            terminateGroup(left.group);
        groups.push_back(left.group);
    }
    m_leftovers.clear();
    m_leftoverCheck.stop();
    if (!groups.empty())
        awaitGroups(groups, m_killAfter);
    if (notRun > 0)
        m_told("--on-alarm " + program() + " did not run for " + std::to_string(notRun) +
               (notRun == 1 ? " event" : " events") + ": the recording ended");
}

void AlarmCommand::checkLeftovers()
{
    const Clock::time_point now = Clock::now();
    for (auto left = m_leftovers.begin(); left != m_leftovers.end();) {
        if (!groupLeft(left->group)) {
            left = m_leftovers.erase(left);
        } else if (now < left->due) {
            ++left;
        } else if (!left->terminated) {
            tell("left processes running past " + limitText() + "; they were ended", left->what);
            terminateGroup(left->group);
            left->terminated = true;
            left->due = now + m_killAfter;
            ++left;
        } else {
            signalGroup(left->group, SIGKILL);
            left = m_leftovers.erase(left);
        }
    }
    if (m_leftovers.empty())
        m_leftoverCheck.stop();
}

void AlarmCommand::tell(const std::string &problem, const std::string &what)
{
    m_told("--on-alarm " + program() + " " + problem + " (" + what + ")");
}

std::string AlarmCommand::limitText() const
{
    const auto ms = m_timeLimit.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

} // namespace ampertrace
