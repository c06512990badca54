#include "simulator/hex_frames.h"

#include <cstdint>

namespace ampertrace
{

namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string describeChar(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7F)
        return std::string("'") + c + "'";
    static const char digits[] = "0123456789ABCDEF";
    return std::string("byte 0x") + digits[byte >> 4] + digits[byte & 0x0F];
}
} // namespace

std::optional<MeterFrame> parseHexFrame(std::string_view line, std::string *error)
{
    constexpr std::size_t kDigits = 2 * kFrameSize;
    MeterFrame frame{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (isBlank(c))
            continue;
        const int digit = hexDigit(c);
        if (digit < 0) {
            if (error)
                *error =
                    describeChar(c) + " at column " + std::to_string(i + 1) + " is not a hex digit";
            return std::nullopt;
        }
        if (count < kDigits) {
            auto &byte = frame[count / 2];
            byte = static_cast<std::uint8_t>(byte | (count % 2 == 0 ? digit << 4 : digit));
        }
        ++count;
    }
    if (count != kDigits) {
        if (error)
            *error = "expected 28 hex digits (14 bytes), found " + std::to_string(count);
        return std::nullopt;
    }
    return frame;
}

std::string formatHexFrame(const MeterFrame &frame)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(3 * kFrameSize);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += digits[frame[i] >> 4];
        text += digits[frame[i] & 0x0F];
    }
    return text;
}

bool readHexFrames(std::istream &in, std::vector<MeterFrame> &frames, std::string &error)
{
    frames.clear();
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        bool blank = true;
        for (char c : line)
            blank = blank && isBlank(c);
        if (blank)
            continue;
        std::string why;
        const auto frame = parseHexFrame(line, &why);
        if (!frame) {
            error = "line " + std::to_string(number) + ": " + why;
            frames.clear();
            return false;
        }
        frames.push_back(*frame);
    }
    if (in.bad()) {
        error = "read error after line " + std::to_string(number);
        frames.clear();
        return false;
    }
    return true;
}

} // namespace ampertrace
