// Finding each family's frames in the bytes from the port: any chunks, junk
// before them, torn frames, a family chosen wrongly, and a line with faults.
#include "meter/frame_finder.h"
#include "tests/meter/family_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>

namespace ampertrace::meter
{
namespace
{

using testing::contentFamilies;
using testing::framesOf;
using testing::ownMeterFrames;
using testing::streamOf;

std::vector<MeterFrame> findIn(const Family &family, std::span<const std::uint8_t> bytes,
                               std::size_t chunk)
{
    FrameFinder finder(family.unit);
    std::vector<MeterFrame> found;
    for (std::size_t at = 0; at < bytes.size(); at += chunk)
        finder.feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)), found);
    return found;
}

TEST(FrameFinder, EveryFrameInChunksOfAnySize)
{
    for (const Family *family : contentFamilies()) {
        const std::vector<MeterFrame> frames = framesOf(*family);
        ASSERT_GT(frames.size(), 100u) << family->id;
        const std::vector<std::uint8_t> bytes = streamOf(frames);
        for (const std::size_t chunk : {1u, 13u, 14u, 15u, 7u, 4096u})
            EXPECT_EQ(findIn(*family, bytes, chunk), frames)
                << family->id << ", chunks of " << chunk;
    }
}

TEST(FrameFinder, JunkBeforeTheFirstFrameIsSkipped)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const Family *family : contentFamilies()) {
        const std::vector<MeterFrame> frames = framesOf(*family);
        std::vector<std::uint8_t> bytes(300);
        for (std::uint8_t &b : bytes)
            b = static_cast<std::uint8_t>(byte(random));
        // The end of a frame first, as when the port opens in the middle of one.
        bytes.insert(bytes.end(), frames[1].begin() + 5, frames[1].end());
        const std::vector<std::uint8_t> whole = streamOf(frames);
        bytes.insert(bytes.end(), whole.begin(), whole.end());
        for (const std::size_t chunk : {1u, 13u, 14u, 15u})
            EXPECT_EQ(findIn(*family, bytes, chunk), frames)
                << family->id << ", chunks of " << chunk;
    }
}

TEST(FrameFinder, ATornFrameIsNeverYieldedAndTheNextWholeOneIs)
{
    for (const Family *family : contentFamilies()) {
        const std::vector<MeterFrame> frames = framesOf(*family);
        std::vector<std::uint8_t> bytes;
        const auto add = [&bytes](const MeterFrame &frame, auto edit) {
            std::vector<std::uint8_t> part(frame.begin(), frame.end());
            edit(part);
            bytes.insert(bytes.end(), part.begin(), part.end());
        };
        const auto whole = [](std::vector<std::uint8_t> &) {};
        add(frames[0], whole);
        add(frames[1], [](std::vector<std::uint8_t> &p) { p.erase(p.begin() + 6); });
        add(frames[2], whole);
        add(frames[3], [](std::vector<std::uint8_t> &p) { p.insert(p.begin() + 7, p[7]); });
        add(frames[4], whole);
        add(frames[5], [](std::vector<std::uint8_t> &p) { p.resize(9); });
        add(frames[6], whole);
        add(frames[7], [](std::vector<std::uint8_t> &p) { p.erase(p.begin()); });
        add(frames[8], whole);
        const std::vector<MeterFrame> expected{frames[0], frames[2], frames[4], frames[6],
                                               frames[8]};
        for (const std::size_t chunk : {1u, 13u, 14u, 15u})
            EXPECT_EQ(findIn(*family, bytes, chunk), expected)
                << family->id << ", chunks of " << chunk;
    }
}

TEST(FrameFinder, AResetForgetsTheFrameBegun)
{
    for (const Family *family : contentFamilies()) {
        const std::vector<MeterFrame> frames = framesOf(*family);
        FrameFinder finder(family->unit);
        std::vector<MeterFrame> found;
        finder.feed(std::span(frames[0]).first(10), found);
        finder.reset(); // the port was opened again
        finder.feed(std::span(frames[0]).subspan(10), found);
        finder.feed(frames[1], found);
        EXPECT_EQ(found, std::vector<MeterFrame>{frames[1]}) << family->id;
    }
}

// A lost stretch of bytes leaves the head of one frame and the tail of the
// next, which together have every mark. A pause lies between them (each
// family's meters send a frame at once, then pause): reset there, the finder
// joins nothing across it.
TEST(FrameFinder, AResetAtThePauseKeepsTwoTornFramesFromJoining)
{
    for (const Family *family : contentFamilies()) {
        const std::vector<MeterFrame> frames = framesOf(*family);
        const MeterFrame &a = frames[3], &b = frames[40], &c = frames[41];
        for (std::size_t k = 1; k < a.size(); ++k) {
            FrameFinder finder(family->unit);
            std::vector<MeterFrame> found;
            finder.feed(std::span(a).first(k), found);
            finder.reset(); // the pause after frame a, whose end was lost
            finder.feed(std::span(b).subspan(k), found);
            finder.reset(); // the pause after frame b, whose start was lost
            finder.feed(c, found);
            EXPECT_EQ(found, std::vector<MeterFrame>{c}) << family->id << ", torn after " << k;
        }
    }
}

// A family chosen wrongly finds nothing in another family's bytes, and
// refuses its frames: no reading rather than a wrong one.
TEST(FrameFinder, AFamilyChosenWronglyFindsNothing)
{
    std::vector<std::pair<const Family *, std::vector<MeterFrame>>> streams;
    for (const Family &family : families())
        streams.emplace_back(&family, family.unit.framing() == Framing::Content ? framesOf(family)
                                                                                : ownMeterFrames());
    for (const Family *chosen : contentFamilies())
        for (const auto &[sender, frames] : streams) {
            if (sender == chosen)
                continue;
            const std::vector<std::uint8_t> bytes = streamOf(frames);
            EXPECT_TRUE(findIn(*chosen, bytes, 1).empty())
                << chosen->id << " found frames in the bytes of " << sender->id;
            for (const MeterFrame &frame : frames)
                if (chosen->unit.decode(frame)) {
                    ADD_FAILURE() << chosen->id << " decoded a frame of " << sender->id;
                    break;
                }
        }
}

// The line as a USB bridge with faults delivers it: bursts of junk between
// frames, frames that lost a byte, gained one or had one changed, each fault
// followed by a frame that comes whole. Every frame found is one that was on
// the line whole (none made of two frames or of junk), and no frame that came
// whole is lost. A changed byte inside a frame is beyond any family without a
// checksum: such a frame is what the line said, and is found or refused as
// its marks tell. Two torn frames in a row can join into one that has every
// mark (the head of one and the tail of the next): the pause between them
// tells them apart, and the finder is reset there (next test).
TEST(FrameFinder, ALineWithFaultsLosesNoWholeFrameAndYieldsNoTornOne)
{
    enum class Fault { None, JunkBefore, Dropped, Added, Changed };
    for (const Family *family : contentFamilies()) {
        const std::vector<MeterFrame> frames = framesOf(*family);
        std::mt19937 random(2026);
        std::uniform_int_distribution<int> byte(0, 255), percent(0, 99), inside(3, 12),
            anywhere(0, 13), junkLength(1, 20), chunk(1, 40);

        struct Slot {
            MeterFrame onLine; // the 14 bytes as they went on the line
            bool whole;        // 14 bytes on the line (with or without a changed one)
            bool asSent;       // and none of them changed
        };
        std::vector<Slot> slots;
        std::vector<std::uint8_t> line;
        bool afterFault = false;
        for (int n = 0; n < 3000; ++n) {
            const MeterFrame &frame = frames[static_cast<std::size_t>(n) % frames.size()];
            std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
            // A fault, then at least one frame the line carries whole.
            const int p = afterFault ? 0 : percent(random);
            const Fault fault = p < 40   ? Fault::None
                                : p < 55 ? Fault::JunkBefore
                                : p < 70 ? Fault::Dropped
                                : p < 85 ? Fault::Added
                                         : Fault::Changed;
            afterFault = fault != Fault::None;
            switch (fault) {
            case Fault::None:
                break;
            case Fault::JunkBefore:
                for (int j = junkLength(random); j > 0; --j)
                    line.push_back(static_cast<std::uint8_t>(byte(random)));
                break;
            case Fault::Dropped:
                bytes.erase(bytes.begin() + anywhere(random));
                break;
            case Fault::Added:
                // Inside the frame. One added before byte 1 or 2 leaves 14
                // bytes at the end that are the frame with its first bytes
                // changed (the polled family's function letters): no family
                // can tell that from junk before a changed frame, below.
                bytes.insert(bytes.begin() + inside(random),
                             static_cast<std::uint8_t>(byte(random)));
                break;
            case Fault::Changed:
                bytes[static_cast<std::size_t>(anywhere(random))] ^=
                    static_cast<std::uint8_t>(1 + byte(random) % 255);
                break;
            }
            Slot slot{{}, bytes.size() == frame.size(), fault != Fault::Changed};
            if (slot.whole)
                std::copy(bytes.begin(), bytes.end(), slot.onLine.begin());
            slots.push_back(slot);
            line.insert(line.end(), bytes.begin(), bytes.end());
        }

        FrameFinder finder(family->unit);
        std::vector<MeterFrame> found;
        for (std::size_t at = 0; at < line.size();) {
            const auto size = std::min(static_cast<std::size_t>(chunk(random)), line.size() - at);
            finder.feed(std::span(line).subspan(at, size), found);
            at += size;
        }

        // Walk the slots in order: each frame found is the next slot on the line whole.
        std::size_t next = 0, wrong = 0, lost = 0, changedFound = 0;
        std::vector<bool> foundSlot(slots.size(), false);
        for (const MeterFrame &frame : found) {
            std::size_t s = next;
            while (s < slots.size() && !(slots[s].whole && slots[s].onLine == frame))
                ++s;
            if (s == slots.size()) {
                ++wrong;
                continue;
            }
            foundSlot[s] = true;
            changedFound += slots[s].asSent ? 0 : 1;
            next = s + 1;
        }
        for (std::size_t s = 0; s < slots.size(); ++s)
            if (slots[s].whole && slots[s].asSent && !foundSlot[s])
                ++lost;
        EXPECT_EQ(wrong, 0u) << family->id << ": frames that were never on the line whole";
        EXPECT_EQ(lost, 0u) << family->id << ": whole frames not found";
        RecordProperty(std::string(family->id) + "_changed_frames_found",
                       std::to_string(changedFound));
    }
}

} // namespace
} // namespace ampertrace::meter
