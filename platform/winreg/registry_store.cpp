/*
 * Keeps a registry-style key tree on disk, one directory per key. Names match by folding ASCII
 * letters; encodeKeyName turns a folded name into its folder, and findChild checks the folder's
 * stored spelling. createChild, removeKey and writeValues each show their change through a single
 * rename after syncing. Entries whose names begin with a dot are bookkeeping and never list as
 * keys.
 */
#include "platform/winreg/registry_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ampertrace::winreg::store
{

namespace
{

// Both begin with a dot, which an encoded key name never does, so they cannot clash with a subkey
// folder.
constexpr std::string_view kValuesFile = ".values";
constexpr std::string_view kNameFile = ".name";
constexpr std::string_view kMagic = "AMPREG1\n";
// A cut name is 180 bytes, '~' and 16 hex digits: 197 bytes, within this limit.
constexpr std::size_t kMaxShortFolderName = 200;
constexpr std::size_t kCutFolderName = 180;

// Only A to Z change, so non-ASCII letters compare case-sensitively.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Each byte is XORed in and the product taken modulo 2^64 by unsigned wraparound. It tells apart
// long names that share their first 180 encoded bytes.
std::uint64_t fnv1a64(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Inverse of the short form of encodeKeyName, for a folder whose ".name" is lost.
std::string decodeFolderName(std::string_view folder)
{
    std::string name;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        // Example: "my%20key" gives "my key"; a '%' without two hex digits after it is kept as it
        // is.
        if (folder[i] == '%' && i + 2 < folder.size()) {
            const int hi = hexDigit(folder[i + 1]);
            const int lo = hexDigit(folder[i + 2]);
            if (hi >= 0 && lo >= 0) {
                name.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        name.push_back(folder[i]);
    }
    return name;
}

// Least significant byte first: 0x01020304 is written as 04 03 02 01.
void putU32(std::string &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

bool getU32(std::string_view &in, std::uint32_t &v)
{
    if (in.size() < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[static_cast<std::size_t>(i)]))
             << (8 * i);
    in.remove_prefix(4);
    return true;
}

// Closes its descriptor at scope exit; release hands it back so the caller can close it and check
// the result.
class Fd
{
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Flushing the directory makes renames in it durable. EINVAL, given where the descriptor cannot be
// synced, counts as success.
LONG syncFolder(const fs::path &folder)
{
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return codeFromErrno(errno);
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        return codeFromErrno(errno);
    return ERROR_SUCCESS;
}

// Retries after a short write or an interrupting signal.
LONG writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return codeFromErrno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ERROR_SUCCESS;
}

// Writes `bytes` to folder/name through a flushed temporary file and a rename,
// so readers see the old file or the new one, never a part.
LONG replaceFile(const fs::path &folder, std::string_view name, std::string_view bytes)
{
    // Kept in the target folder so that the rename stays on one file system.
    std::string pattern = (folder / ".tmp.XXXXXX").string();
    Fd fd(::mkstemp(pattern.data()));
    if (fd.get() < 0)
        return codeFromErrno(errno);
    LONG rc = writeAll(fd.get(), bytes);
    if (rc == ERROR_SUCCESS && ::fsync(fd.get()) != 0)
        rc = codeFromErrno(errno);
    // A delayed write error can show only at close, so its result counts too.
    if (::close(fd.release()) != 0 && rc == ERROR_SUCCESS)
        rc = codeFromErrno(errno);
    if (rc == ERROR_SUCCESS && ::rename(pattern.c_str(), (folder / name).c_str()) != 0)
        rc = codeFromErrno(errno);
    if (rc != ERROR_SUCCESS) {
        ::unlink(pattern.c_str());
        return rc;
    }
    return syncFolder(folder);
}

LONG readFile(const fs::path &file, std::string &bytes, bool &missing)
{
    missing = false;
    // O_NOFOLLOW makes a symbolic link here fail with ELOOP, which becomes ERROR_BAD_PATHNAME.
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            missing = true;
            return ERROR_SUCCESS;
        }
        return codeFromErrno(errno);
    }
    bytes.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return codeFromErrno(errno);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return ERROR_SUCCESS;
}

// A key folder is a real directory; a symbolic link planted in the store is never followed.
bool isKeyFolder(const fs::path &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Falls back to the decoded folder name, the case-folded spelling, when the name file is
// unreadable, missing or empty.
std::string storedName(const fs::path &folder)
{
    std::string name;
    bool missing = false;
    if (readFile(folder / kNameFile, name, missing) == ERROR_SUCCESS && !missing && !name.empty())
        return name;
    return decodeFolderName(folder.filename().string());
}

} // namespace

std::string foldName(std::string_view name)
{
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), lowerAscii);
    return folded;
}

// Folding keeps lengths, so equal sizes are required and std::equal never reads past b.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

std::string encodeKeyName(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string folded = foldName(name);
    std::string encoded;
    for (const char c : folded) {
        // Example: "My Key.1" encodes as "my%20key%2E1"; the '.' is escaped, so no folder name
        // starts with a dot.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            encoded.push_back(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            encoded.push_back('%');
            encoded.push_back(kHex[b >> 4]);
            encoded.push_back(kHex[b & 0x0F]);
        }
    }
    if (encoded.empty())
        return "%";
    // Names cut this way can share a folder, which findChild tells apart by the stored spelling.
    if (encoded.size() > kMaxShortFolderName) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(fnv1a64(folded)));
        encoded.resize(kCutFolderName);
        encoded += '~';
        encoded += hash;
    }
    return encoded;
}

// After the magic, each value is three little-endian 32-bit fields (name length, type, data
// length), then the name and the data. An empty list is the magic alone.
std::string serializeValues(const std::vector<Value> &values)
{
    std::string out(kMagic);
    for (const Value &v : values) {
        putU32(out, static_cast<std::uint32_t>(v.name.size()));
        putU32(out, v.type);
        putU32(out, static_cast<std::uint32_t>(v.data.size()));
        out += v.name;
        out.append(reinterpret_cast<const char *>(v.data.data()), v.data.size());
    }
    return out;
}

bool parseValues(std::string_view bytes, std::vector<Value> &values)
{
    values.clear();
    if (bytes.substr(0, kMagic.size()) != kMagic)
        return false;
    bytes.remove_prefix(kMagic.size());
    while (!bytes.empty()) {
        std::uint32_t nameSize = 0;
        std::uint32_t type = 0;
        std::uint32_t dataSize = 0;
        if (!getU32(bytes, nameSize) || !getU32(bytes, type) || !getU32(bytes, dataSize))
            return false;
        // A record longer than the bytes left means a truncated file.
        if (bytes.size() < std::size_t{nameSize} + dataSize)
            return false;
        Value v;
        v.name.assign(bytes.substr(0, nameSize));
        v.type = type;
        const auto *data = reinterpret_cast<const BYTE *>(bytes.data() + nameSize);
        v.data.assign(data, data + dataSize);
        bytes.remove_prefix(std::size_t{nameSize} + dataSize);
        values.push_back(std::move(v));
    }
    return true;
}

// ENOTEMPTY and EEXIST, from a rename onto an occupied folder, read as access denied.
LONG codeFromErrno(int error)
{
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTEMPTY:
    case EEXIST:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_OUTOFMEMORY;
    case ENAMETOOLONG:
    case ELOOP:
        return ERROR_BAD_PATHNAME;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// lstat, so a symbolic link reads as missing instead of being followed.
LONG folderId(const fs::path &folder, FolderId &id)
{
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0)
        return codeFromErrno(errno);
    if (!S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    id.device = static_cast<std::uintmax_t>(st.st_dev);
    id.inode = static_cast<std::uintmax_t>(st.st_ino);
    return ERROR_SUCCESS;
}

LONG findChild(const fs::path &parent, std::string_view name, fs::path &child)
{
    if (name.size() > kMaxKeyNameLength)
        return ERROR_INVALID_PARAMETER;
    // "MyKey" and "MYKEY" both map to the folder "mykey".
    const fs::path folder = parent / encodeKeyName(name);
    if (!isKeyFolder(folder))
        return ERROR_FILE_NOT_FOUND;
    // A long name's folder ends in a hash; make sure it is this name's folder.
    if (!sameName(storedName(folder), name))
        return ERROR_FILE_NOT_FOUND;
    child = folder;
    return ERROR_SUCCESS;
}

LONG createChild(const fs::path &parent, std::string_view name, fs::path &child, bool &created)
{
    created = false;
    // Anything but not-found is returned as it is, including an existing key, with created left
    // false.
    LONG rc = findChild(parent, name, child);
    if (rc != ERROR_FILE_NOT_FOUND)
        return rc;

    // Build the key in a temporary folder with its name file, then move it in place.
    std::string pattern = (parent / ".newkey.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return codeFromErrno(errno);
    const fs::path temp = pattern;
    rc = replaceFile(temp, kNameFile, name);
    const fs::path target = parent / encodeKeyName(name);
    if (rc == ERROR_SUCCESS && ::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        if (error == EEXIST || error == ENOTEMPTY) {
            // Created meanwhile, or a different name with the same hashed folder.
            rc = findChild(parent, name, child);
            // Still not found means another name owns the folder.
            return rc == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : rc;
        }
        return codeFromErrno(error);
    }
    if (rc != ERROR_SUCCESS) {
        std::error_code ignored;
        fs::remove_all(temp, ignored);
        return rc;
    }
    rc = syncFolder(parent);
    if (rc != ERROR_SUCCESS)
        return rc;
    child = target;
    created = true;
    return ERROR_SUCCESS;
}

LONG listChildren(const fs::path &parent, std::vector<ChildKey> &children)
{
    children.clear();
    std::error_code ec;
    fs::directory_iterator it(parent, ec);
    if (ec)
        return ec == std::errc::no_such_file_or_directory ? ERROR_SUCCESS
                                                          : codeFromErrno(ec.value());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return codeFromErrno(ec.value());
        const fs::path path = it->path();
        const std::string folder = path.filename().string();
        // Skips the name and values files, temporary and deleted folders, plain files and symbolic
        // links.
        if (folder.empty() || folder[0] == '.' || !isKeyFolder(path))
            continue;
        children.push_back({storedName(path), path});
    }
    // Catches an error from the increment that ended the loop.
    if (ec)
        return codeFromErrno(ec.value());
    // Example: "beta" and "Alpha" list as Alpha, then beta.
    std::sort(children.begin(), children.end(), [](const ChildKey &a, const ChildKey &b) {
        return foldName(a.name) < foldName(b.name);
    });
    return ERROR_SUCCESS;
}

LONG removeKey(const fs::path &folder)
{
    std::vector<ChildKey> children;
    LONG rc = listChildren(folder, children);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!children.empty())
        return ERROR_ACCESS_DENIED;
    // Move the folder out of the way in one step, then clear it up.
    const fs::path parent = folder.parent_path();
    // Renaming a directory over this empty placeholder replaces it, so the key leaves its parent
    // in one step.
    std::string pattern = (parent / ".deleted.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return codeFromErrno(errno);
    if (::rename(folder.c_str(), pattern.c_str()) != 0) {
        const int error = errno;
        ::rmdir(pattern.c_str());
        return codeFromErrno(error);
    }
    std::error_code ignored;
    // Leftovers keep their dotted name and never list as a key.
    fs::remove_all(pattern, ignored);
    return syncFolder(parent);
}

LONG readValues(const fs::path &folder, std::vector<Value> &values)
{
    values.clear();
    std::string bytes;
    bool missing = false;
    const LONG rc = readFile(folder / kValuesFile, bytes, missing);
    if (rc != ERROR_SUCCESS || missing)
        return rc;
    // On damage, `values` keeps the records parsed before the bad one.
    return parseValues(bytes, values) ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
}

LONG writeValues(const fs::path &folder, const std::vector<Value> &values)
{
    return replaceFile(folder, kValuesFile, serializeValues(values));
}

} // namespace ampertrace::winreg::store
