#include "publish/credentials_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ampertrace
{

namespace
{

std::string takeLine(std::string &text)
{
    const std::size_t end = text.find('\n');
    std::string line = text.substr(0, end);
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

bool readCredentialsFile(const std::filesystem::path &path, MqttCredentials &out,
                         std::string &error)
{
    const std::string name = path.string();
    // The checks are made on the file opened, not on the name: it cannot be
    // swapped between the look and the read.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot read the credentials file " + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    std::string text;
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) {
        error = "cannot read the credentials file " + name + ": " + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = "the credentials file " + name + " is not a regular file";
        ok = false;
    } else if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        error = "the credentials file " + name +
                " may be read by others than its owner; make it private "
                "(chmod 600 " + name + ")";
        ok = false;
    } else {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
            text.append(buffer, static_cast<std::size_t>(got));
        if (got < 0) {
            error = "cannot read the credentials file " + name + ": " + std::strerror(errno);
            ok = false;
        }
    }
    ::close(fd);
    if (!ok)
        return false;
    MqttCredentials credentials;
    credentials.user = takeLine(text);
    credentials.password = takeLine(text);
    if (credentials.user.empty()) {
        error = "the credentials file " + name + " must hold the user on its first line and "
                                                 "the password on its second";
        return false;
    }
    out = std::move(credentials);
    return true;
}

} // namespace ampertrace
