// Judging the readings the program showed against the frames the meter sent:
// frames may be lost, but every reading shown must be one the meter showed,
// in the order it showed them.
#pragma once

#include "decoder/decode_frame.h"
#include "decoder/meter_frame.h"
#include "decoder/reading.h"

#include <cstddef>
#include <vector>

namespace ampertrace::testing
{

// How many readings are not what the meter showed at that point: each must
// be the decoding of a frame sent after the previous reading's frame.
inline int wrongReadings(const std::vector<Reading> &readings, const std::vector<MeterFrame> &sent)
{
    int wrong = 0;
    std::size_t from = 0;
    for (const Reading &reading : readings) {
        std::size_t k = from;
        while (k < sent.size() && reading != decodeFrame(sent[k]))
            ++k;
        if (k == sent.size())
            ++wrong;
        else
            from = k + 1;
    }
    return wrong;
}

// The same judged on the frames themselves, byte for byte, for what keeps
// them (the journal): the places in `got` that are no frame sent after the
// previous one's.
inline std::vector<std::size_t> framesNotSentInOrder(const std::vector<MeterFrame> &got,
                                                     const std::vector<MeterFrame> &sent)
{
    std::vector<std::size_t> wrong;
    std::size_t from = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        std::size_t k = from;
        while (k < sent.size() && got[i] != sent[k])
            ++k;
        if (k == sent.size())
            wrong.push_back(i);
        else
            from = k + 1;
    }
    return wrong;
}

} // namespace ampertrace::testing
