#include "log/streamed_output.h"

#ifndef _WIN32

#include <ostream>

namespace ampertrace
{

StreamedOutput::StreamedOutput(const std::filesystem::path &path) : m_result(m_file.open(path)) {}

StreamedOutput::StreamedOutput(std::ostream &out) : m_out(&out) {}

void StreamedOutput::write(std::string &piece)
{
    if (!m_result || piece.empty())
        return;
    if (m_out) {
        *m_out << piece;
        if (!*m_out)
            m_result = WriteResult::failure("standard output cannot be written");
    } else {
        m_result = m_file.write(toSystemCodePage(piece));
    }
    piece.clear();
}

WriteResult StreamedOutput::finish()
{
    if (!m_result)
        return m_result;
    if (m_out) {
        m_out->flush();
        return *m_out ? WriteResult::success()
                      : WriteResult::failure("standard output cannot be written");
    }
    return m_file.commit();
}

} // namespace ampertrace

#endif
