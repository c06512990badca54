// Windows half of the log writers: replacing a file through a temporary one
// with the system's own replace call, and the report text in the ANSI code page.
#include "log/log_writers.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace ampertrace
{

namespace
{

std::string utf8FromWide(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                            length, nullptr, nullptr);
    return out;
}

std::wstring wideFromUtf8(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                            length);
    return out;
}

// The system's description of an error code, in UTF-8 and without the line end.
std::string systemErrorText(DWORD error)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "system error " + std::to_string(error);
    return utf8FromWide(text);
}

// A new file next to the target, written through its handle (never through a
// text-mode stream, which would turn every CR LF into CR CR LF) and deleted
// again unless released.
class TempFile
{
public:
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    TempFile() = default;
    ~TempFile()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
        if (!m_path.empty())
            DeleteFileW(m_path.c_str());
    }

    // CREATE_NEW fails rather than reuse a file that exists already.
    bool create(const fs::path &folder, DWORD &error)
    {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate =
                folder / (".ampertrace-" + std::to_string(random() % 1000000000) + ".tmp");
            m_handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (m_handle != INVALID_HANDLE_VALUE) {
                m_path = candidate.native();
                return true;
            }
            error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return false;
        }
        return false;
    }

    bool write(std::string_view bytes, DWORD &error)
    {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(m_handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
                error = GetLastError();
                return false;
            }
            bytes.remove_prefix(written);
        }
        return true;
    }

    bool close(DWORD &error)
    {
        const BOOL closed = CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        if (!closed)
            error = GetLastError();
        return closed != 0;
    }

    const std::wstring &path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::wstring m_path;
};

} // namespace

fs::path pathFromUtf8(std::string_view utf8)
{
    return fs::path(wideFromUtf8(utf8));
}

std::string toCodePage(std::string_view utf8, unsigned codePage)
{
    const std::wstring wide = wideFromUtf8(utf8);
    if (wide.empty())
        return {};
    // No best fit: a character the code page lacks becomes "?" rather than a
    // look-alike letter (the ohm sign would turn into an "O").
    const DWORD flags = (codePage == CP_UTF8 || codePage == CP_UTF7) ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = WideCharToMultiByte(
        codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(),
                            length, nullptr, nullptr);
    return out;
}

std::string toSystemCodePage(std::string_view utf8)
{
    return toCodePage(utf8, GetACP());
}

WriteResult writeFileReplacing(const fs::path &path, std::string_view bytes)
{
    const std::string shown = utf8FromWide(path.native());
    auto failure = [&](const std::string &reason) {
        return WriteResult::failure("cannot write \"" + shown + "\": " + reason);
    };
    if (path.empty() || !path.has_filename())
        return failure("not a file name");

    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return failure("it is a folder");
        // A read-only file, or one another program holds without sharing, is
        // refused exactly as a direct write would be; replacing it would
        // bypass that.
        HANDLE probe = CreateFileW(path.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return failure(systemErrorText(GetLastError()));
        const DWORD type = GetFileType(probe);
        CloseHandle(probe);
        if (type != FILE_TYPE_DISK)
            return failure("not a regular file");
    }

    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = L".";

    TempFile temp;
    DWORD error = 0;
    if (!temp.create(folder, error) || !temp.write(bytes, error) || !temp.close(error))
        return failure(systemErrorText(error));

    // MoveFileExW without MOVEFILE_REPLACE_EXISTING, like rename(), refuses an
    // existing target: an existing file is replaced with ReplaceFileW, which
    // also keeps its attributes and security.
    BOOL done = FALSE;
    if (!exists) {
        done = MoveFileExW(temp.path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!done && GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            return failure(systemErrorText(GetLastError()));
    }
    if (!done) {
        done = ReplaceFileW(path.c_str(), temp.path().c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        if (!done)
            return failure(systemErrorText(GetLastError()));
    }
    temp.release();
    return WriteResult::success();
}

} // namespace ampertrace
