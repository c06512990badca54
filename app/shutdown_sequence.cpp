#include "app/shutdown_sequence.h"

#include "log/log_writers.h"

#include <optional>

namespace ampertrace
{

ShutdownSequence::Outcome ShutdownSequence::run()
{
    // No frame is taken from here on, so nothing arrives while the questions are open.
    if (m_parts.comm.portOpen())
        m_parts.comm.setPortOpen(false);
    if (m_parts.closeGraphWindow)
        m_parts.closeGraphWindow();

    if (m_parts.log.recordCount() <= 0)
        return Outcome::NothingToSave;
    if (!m_parts.prompts.askSaveData())
        return Outcome::Declined;

    // A report that cannot be written is said so, with the reason, and the
    // dialog comes again: the log is never lost without a word. Cancelling
    // still ends the program.
    for (;;) {
        const std::optional<std::string> path =
            m_parts.saveDialog.askSavePath(std::string(kTextFileFilter));
        if (!path || path->empty())
            return Outcome::Cancelled;
        const WriteResult written =
            writeTextReport(m_parts.log, *path, kDataReportTitle, m_parts.clock);
        if (written) {
            m_savedPath = *path;
            return Outcome::Saved;
        }
        m_parts.prompts.tellReportNotWritten(written.error);
    }
}

} // namespace ampertrace
