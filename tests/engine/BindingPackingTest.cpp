/*
 * Checks how MIDI bindings pack into slot words, and how MIDI sources and learn targets pack. A
 * binding is listed as type, channel, number, action and target. Packed, it has a used bit, a
 * controller bit for type 1 and fixed fields that end below bit 30, and its low 14 bits equal the
 * word packMidiSource gives. Oversized fields are masked to their widths.
 */
#include <gtest/gtest.h>

#include "engine/MidiBinding.h"

TEST (BindingPacking, SlotWordsFollowTheBitLayout)
{
    struct Case
    {
        MidiBinding binding;
        uint64_t word;
    };

    const Case cases[]{
        // used bit, type bit 1, channel bits 2-6, number bits 7-13, action 14-21, target 22-29
        {{0, 1, 0, 1, 0}, 0x1ull | (1ull << 2) | (1ull << 14)},
        {{1, 16, 127, 13, 255}, 0x3ull | (16ull << 2) | (127ull << 7) | (13ull << 14) | (255ull << 22)},
        {{0, 10, 36, 2, 7}, 0x1ull | (10ull << 2) | (36ull << 7) | (2ull << 14) | (7ull << 22)},
        {{1, 1, 64, 5, 3}, 0x3ull | (1ull << 2) | (64ull << 7) | (5ull << 14) | (3ull << 22)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        EXPECT_EQ (packMidiBinding (c.binding), c.word);
        // The fields end at bit 29, so each packed case stays below 2^30.
        EXPECT_LT (packMidiBinding (c.binding), 1ull << 30);

        const auto unpacked = unpackMidiBinding (c.word);
        EXPECT_EQ (unpacked.type, c.binding.type);
        EXPECT_EQ (unpacked.channel, c.binding.channel);
        EXPECT_EQ (unpacked.number, c.binding.number);
        EXPECT_EQ (unpacked.action, c.binding.action);
        EXPECT_EQ (unpacked.target, c.binding.target);

        // The source part of a slot is exactly the learn capture word.
        EXPECT_EQ (c.word & 0x3FFF,
                   (uint64_t)packMidiSource (c.binding.type, c.binding.channel, c.binding.number));
    }
}

TEST (BindingPacking, OversizedFieldsAreMaskedToTheirBits)
{
    // Each field carries a bit just above its width. Channel 0x21 keeps 1 in five bits, number
    // 0x85 keeps 5, action 0x109 keeps 9, and target 0x104 keeps 4.
    const auto word = packMidiBinding ({1, 0x21, 0x80 | 5, 0x100 | 9, 0x100 | 4});
    const auto unpacked = unpackMidiBinding (word);
    EXPECT_EQ (unpacked.channel, 1);
    EXPECT_EQ (unpacked.number, 5);
    EXPECT_EQ (unpacked.action, 9);
    EXPECT_EQ (unpacked.target, 4);

    // Any type other than 1 is a note.
    EXPECT_EQ (packMidiBinding ({2, 1, 0, 1, 0}) & 0x3, 0x1u);
}

TEST (BindingPacking, SourceAndLearnTargetWords)
{
    // Channel 1 at bit 2 plus the used bit gives 0x5. A note number of 200 is cut to its low seven
    // bits.
    EXPECT_EQ (packMidiSource (0, 1, 0), 0x5);
    EXPECT_EQ (packMidiSource (1, 16, 127), 0x3 | (16 << 2) | (127 << 7));
    EXPECT_EQ (packMidiSource (0, 10, 200), 0x1 | (10 << 2) | ((200 & 0x7F) << 7));

    // Learn targets put an armed bit at 0, the action from bit 1 and the target from bit 9, so (1,
    // 0) gives 0x3.
    EXPECT_EQ (packLearnTarget (1, 0), 0x3);
    EXPECT_EQ (packLearnTarget (13, 255), 0x1 | (13 << 1) | (255 << 9));
    EXPECT_NE (packLearnTarget (0, 0), 0); // armed even with a meaningless action
}
