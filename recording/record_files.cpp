#include "recording/record_files.h"

#include "log/iso_time.h"
#include "log/log_writers.h"
#include "log/record_json.h"

#include <unistd.h>

namespace ampertrace
{

RecordFiles::RecordFiles(Config config, SessionOf session, Failed failed)
    : m_config(std::move(config)), m_session(std::move(session)), m_failed(std::move(failed))
{
}

RecordFiles::~RecordFiles()
{
    // The syncing thread stops before the files close; closing syncs them.
    m_sync.reset();
    m_jsonl.reset();
    m_csv.reset();
}

bool RecordFiles::open(std::string &error)
{
    const auto now = [] { return utcNowMs(); };
    // A file another run wrote: of simulated readings when its first line says so.
    OutputRules rules;
    rules.append = m_config.append;
    rules.simulated = m_config.simulated;
    rules.tell = [this](const std::string &what) {
        if (m_said)
            m_said(what);
    };
    if (!m_config.jsonlPath.empty()) {
        m_jsonl = std::make_unique<RotatingFile>(m_config.jsonlPath, m_config.rotation,
                                                 std::string(), now);
        rules.holdsSimulated = [](std::string_view firstLine) {
            return firstLine.find("\"simulated\":true") != std::string_view::npos;
        };
        m_jsonl->setRules(rules);
    }
    if (!m_config.csvPath.empty()) {
        std::string head;
        if (m_config.simulated)
            head += kSimulatedMarkLine;
        head += kCsvHeaderLine;
        m_csv = std::make_unique<RotatingFile>(m_config.csvPath, m_config.rotation, head, now);
        rules.holdsSimulated = [](std::string_view firstLine) {
            return std::string(firstLine) + "\r\n" == kSimulatedMarkLine;
        };
        m_csv->setRules(rules);
    }
    for (RotatingFile *file : {m_jsonl.get(), m_csv.get()})
        if (file && !file->open(error))
            return false;
    m_sync = std::make_unique<SyncRounds>([this] { return syncFiles(); });
    updateSynced();
    return true;
}

bool RecordFiles::reopen(std::string &error)
{
    {
        // The files are swapped while the syncing thread cannot touch them.
        const std::lock_guard lock(m_syncedMutex);
        m_synced.clear();
        for (RotatingFile *file : {m_jsonl.get(), m_csv.get()})
            if (file && !file->isStandardOutput() && !file->reopen(error))
                return false;
    }
    updateSynced();
    return true;
}

bool RecordFiles::followPaths(std::string &error)
{
    for (RotatingFile *file : {m_jsonl.get(), m_csv.get()}) {
        if (!file || file->isStillAtItsPath())
            continue;
        {
            // Swapped while the syncing thread cannot touch it.
            const std::lock_guard lock(m_syncedMutex);
            m_synced.clear();
            if (!file->followPath(error))
                return false;
        }
        updateSynced();
    }
    return true;
}

void RecordFiles::updateSynced()
{
    const std::lock_guard lock(m_syncedMutex);
    m_synced.clear();
    for (const RotatingFile *file : {m_jsonl.get(), m_csv.get()})
        if (file && !file->isStandardOutput())
            m_synced.push_back(file->descriptor());
}

bool RecordFiles::syncFiles()
{
    const std::lock_guard lock(m_syncedMutex); // a reopen waits for the round
    bool ok = true;
    for (int fd : m_synced)
        ok = ::fdatasync(fd) == 0 && ok;
    return ok;
}

void RecordFiles::recordStored(const StoredRecord &stored)
{
    const DataRecord &record = stored.record;
    if (m_jsonl)
        write(*m_jsonl, recordJsonLine(m_session ? m_session() : std::nullopt, record.number,
                                       stored.utcMs, record.function, record.data, record.value,
                                       record.unit, stored.frame, m_config.simulated));
    if (m_csv) {
        std::string row;
        appendCsvRow(row, record);
        write(*m_csv, row);
    }
}

void RecordFiles::write(RotatingFile &file, const std::string &line)
{
    if (m_failing)
        return; // told once; the run is ending
    const std::string before = file.currentPath();
    std::string error;
    if (!file.write(line, error)) {
        m_failing = true;
        if (m_failed)
            m_failed(error);
        return;
    }
    if (file.currentPath() != before)
        updateSynced(); // rotated to a new file
    if (m_sync && !file.isStandardOutput())
        m_sync->noteWrite();
}

} // namespace ampertrace
