#include "journal/integrity_check.h"

#include "journal/journal.h"

namespace ampertrace
{

IntegrityCheck::IntegrityCheck(std::filesystem::path path)
    : m_thread([this, path = std::move(path)] {
          const JournalStatus found = checkJournalIntegrity(path, [this](sqlite3 *db) {
              const std::lock_guard lock(m_mutex);
              m_running = db;
              if (db && m_stopping)
                  sqlite3_interrupt(db);
          });
          const std::lock_guard lock(m_mutex);
          m_finding = found;
      })
{
}

IntegrityCheck::~IntegrityCheck()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_running)
            sqlite3_interrupt(m_running);
    }
    m_thread.join();
}

std::optional<JournalStatus> IntegrityCheck::finding() const
{
    const std::lock_guard lock(m_mutex);
    return m_finding;
}

} // namespace ampertrace
