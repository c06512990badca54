// The broker's user and password, read from a file only its owner can read:
// never from the command line, never printed.
#pragma once

#include <filesystem>
#include <string>

namespace ampertrace
{

struct MqttCredentials {
    std::string user;
    std::string password;
};

// Reads a file of two lines: the user, then the password. Refused (false
// with `error`, which never holds the password) when it is not a regular
// file, when anyone but its owner may read it, or when it has no user.
bool readCredentialsFile(const std::filesystem::path &path, MqttCredentials &out,
                         std::string &error);

} // namespace ampertrace
