/*
 * Tests isCompleteValueTreeStream against streams written by JUCE's ValueTree::writeToStream and
 * against byte sequences built by hand. streamOf serialises a tree, isComplete passes a block to
 * the check, and nested builds chains of single children. The first test checks that a full stream
 * passes, that trailing bytes are ignored, and that every strict prefix fails. The second pins the
 * nesting limit and the child-count bounds. The third runs a table of compressed-int and
 * value-size encodings, and reads each accepted stream back with ValueTree::readFromData to
 * confirm JUCE reports the same counts.
 */
#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/ValueTreeStreamCheck.h"

namespace
{
// Uses JUCE's own writer, so the check is measured against the real stream format rather than
// against a copy of it.
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

bool isComplete (const juce::MemoryBlock& block)
{
    return isCompleteValueTreeStream (block.getData(), block.getSize());
}

// Returns a root with depth descendants, each the only child of the node above it, so the tree
// holds depth + 1 nodes; a depth of 0 gives a lone root.
juce::ValueTree nested (int depth)
{
    juce::ValueTree root ("Level");
    auto node = root;
    for (int i = 0; i < depth; ++i)
    {
        juce::ValueTree child ("Level");
        node.appendChild (child, nullptr);
        // ValueTree assignment rebinds the handle to the new child, so the next pass of the loop
        // appends one level deeper.
        node = child;
    }
    return root;
}
} // namespace

// Covers each kind of var JUCE writes: int, int64, double, both bools, UTF-8 and empty strings,
// binary data, arrays nested in arrays, and void, plus one child with a property and one without.
TEST (ValueTreeStreamCheck, AcceptsWhatJuceWritesWithEveryKindOfValue)
{
    juce::ValueTree tree ("Root");
    juce::Array<juce::var> inner{1, "two"};
    // The outer array holds an array, a double and a void var, so the check has to walk arrays
    // inside arrays.
    juce::Array<juce::var> outer{juce::var (inner), 3.5, juce::var()};
    tree.setProperty ("int", 7, nullptr)
        .setProperty ("int64", juce::int64{1} << 40, nullptr)
        .setProperty ("double", 0.25, nullptr)
        .setProperty ("true", true, nullptr)
        .setProperty ("false", false, nullptr)
        .setProperty ("text", "h\xc3\xa9llo", nullptr)
        .setProperty ("empty", "", nullptr)
        .setProperty ("binary", juce::var (juce::MemoryBlock ("\0\1\2", 3)), nullptr)
        .setProperty ("array", outer, nullptr)
        .setProperty ("void", juce::var(), nullptr);
    tree.appendChild (juce::ValueTree ("Child").setProperty ("x", 1, nullptr), nullptr);
    tree.appendChild (juce::ValueTree ("Empty"), nullptr);

    const auto block = streamOf (tree);
    EXPECT_TRUE (isComplete (block));

    // Bytes after the tree are not the tree's business.
    auto padded = block;
    padded.append ("\0\0\0\0", 4);
    EXPECT_TRUE (isComplete (padded));

    // Tries every strict prefix, from 0 bytes up to size - 1; ASSERT stops at the first wrong
    // answer, so the trace names the exact cut that was accepted.
    for (size_t length = 0; length < block.getSize(); ++length)
        ASSERT_FALSE (isCompleteValueTreeStream (block.getData(), length)) << "cut at " << length;
}

TEST (ValueTreeStreamCheck, BoundsNestingAndCounts)
{
    // nested(32) puts 32 levels of children below the root and nested(33) puts 33, so the limit
    // sits exactly between them.
    EXPECT_TRUE (isComplete (streamOf (nested (32))));
    EXPECT_FALSE (isComplete (streamOf (nested (33))));

    // Writes a root header with the given counts followed by exactly one empty "Child", so only a
    // child count of 1 matches the bytes present.
    const auto withCount = [] (int properties, int children)
    {
        juce::MemoryOutputStream stream;
        stream.writeString ("Root");
        stream.writeCompressedInt (properties);
        stream.writeCompressedInt (children);
        stream.writeString ("Child");
        stream.writeCompressedInt (0);
        stream.writeCompressedInt (0);
        return stream.getMemoryBlock();
    };

    EXPECT_TRUE (isComplete (withCount (0, 1)));
    // A count of 2, or of 0x7FFFFFFF, asks for children past the end of the data; negative counts
    // must be refused outright rather than treated as zero.
    EXPECT_FALSE (isComplete (withCount (0, 2)));
    EXPECT_FALSE (isComplete (withCount (0, 0x7FFFFFFF)));
    EXPECT_FALSE (isComplete (withCount (0, -1)));
    EXPECT_FALSE (isComplete (withCount (-1, 0)));
    EXPECT_FALSE (isCompleteValueTreeStream (nullptr, 0));
}

//==============================================================================
namespace
{
/** A tree written byte by byte: type "Root", then what the case puts there. */
juce::MemoryBlock rootWith (std::initializer_list<int> bytes)
{
    juce::MemoryOutputStream stream;
    // writeString writes the UTF-8 name and then a terminating zero byte, which is why the cases
    // write a property name as 'x', 0.
    stream.writeString ("Root");
    for (const auto b : bytes)
        stream.writeByte (static_cast<char> (b));
    return stream.getMemoryBlock();
}

// For a refused case, properties and children stay 0 and are never read, because the loop skips to
// the next case before calling readFromData.
struct EncodingCase
{
    const char* name;
    juce::MemoryBlock stream;
    bool accepted;
    int properties; // as JUCE reads an accepted stream
    int children;
};
} // namespace

// Worked example: {0x02, 0x01, 0x00} is a size byte of 2 followed by the little-endian value
// 0x0001, giving 1. {0x84, 0xFF, 0xFF, 0xFF, 0xFF} has the sign bit set and four bytes forming -1,
// which negated gives 1. Negating INT_MIN overflows int, so every case built on INT_MIN must be
// refused.
TEST (ValueTreeStreamCheck, ReadsEveryCompressedIntAndSizeAsJuceDoes)
{
    // Counts and sizes are compressed ints: a size byte (bit 7 the sign, bits 0
    // to 6 the number of little-endian bytes that follow).
    // A property "x" follows a count of 1, written {1, 1}; an int value is
    // {1, 5, marker 1, four bytes}.
    const EncodingCase cases[]{
        {"no properties, no children", rootWith ({0, 0}), true, 0, 0},
        {"a count with the sign and no bytes is 0", rootWith ({0x80, 0x80}), true, 0, 0},
        {"a negated -1 is one property", rootWith ({0x84, 0xFF, 0xFF, 0xFF, 0xFF, 'x', 0, 0, 0}), true, 1, 0},
        {"a count in two bytes", rootWith ({0x02, 0x01, 0x00, 'x', 0, 0, 0}), true, 1, 0},
        {"an int value of size 5", rootWith ({1, 1, 'x', 0, 1, 5, 1, 7, 0, 0, 0, 0}), true, 1, 0},
        {"a bool value of size 1", rootWith ({1, 1, 'x', 0, 1, 1, 2, 0}), true, 1, 0},
        {"an array of one int, size 1 + 2 + 7",
         rootWith ({1, 1, 'x', 0, 1, 10, 7, 1, 1, 1, 5, 1, 7, 0, 0, 0, 0}), true, 1, 0},

        {"a negated INT_MIN property count", rootWith ({0x84, 0x00, 0x00, 0x00, 0x80, 0}), false, 0, 0},
        {"a negated INT_MIN child count", rootWith ({0, 0x84, 0x00, 0x00, 0x00, 0x80}), false, 0, 0},
        {"a negated INT_MIN value size",
         rootWith ({1, 1, 'x', 0, 0x84, 0, 0, 0, 0x80, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, 0, 0},
        {"a count of 0x80000000 without the sign", rootWith ({0x04, 0x00, 0x00, 0x00, 0x80, 0}), false, 0, 0},
        {"a negative property count", rootWith ({0x81, 0x01, 0}), false, 0, 0},
        {"a negative value size", rootWith ({1, 1, 'x', 0, 0x81, 0x05, 1, 7, 0, 0, 0, 0}), false, 0, 0},
        {"a size byte claiming five bytes", rootWith ({0x05, 1, 0, 0, 0, 0, 0}), false, 0, 0},
        {"a size byte claiming 127 bytes", rootWith ({0x7F, 0}), false, 0, 0},
        {"a count cut short", rootWith ({0x02, 0x01}), false, 0, 0},
        {"an int value claiming size 9", rootWith ({1, 1, 'x', 0, 1, 9, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0}), false,
         0, 0},
        {"a double value claiming size 5", rootWith ({1, 1, 'x', 0, 1, 5, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         false, 0, 0},
        {"a bool value claiming size 2", rootWith ({1, 1, 'x', 0, 1, 2, 3, 0, 0}), false, 0, 0},
        {"an array claiming more than it holds",
         rootWith ({1, 1, 'x', 0, 1, 11, 7, 1, 1, 1, 5, 1, 7, 0, 0, 0, 0, 0}), false, 0, 0},
        {"an array claiming less than it holds",
         rootWith ({1, 1, 'x', 0, 1, 9, 7, 1, 1, 1, 5, 1, 7, 0, 0, 0, 0}), false, 0, 0},
        {"an empty property name", rootWith ({1, 1, 0, 0, 0}), false, 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // ASSERT rather than EXPECT, so that on a mismatch a stream the check refused is never
        // handed to readFromData.
        ASSERT_EQ (isComplete (c.stream), c.accepted);
        if (!c.accepted)
            continue;

        // Reading the stream back with JUCE shows that the check and JUCE's reader agree on what
        // the bytes hold, not only that the check accepted them.
        const auto tree = juce::ValueTree::readFromData (c.stream.getData(), c.stream.getSize());
        EXPECT_TRUE (tree.hasType ("Root"));
        EXPECT_EQ (tree.getNumProperties(), c.properties);
        EXPECT_EQ (tree.getNumChildren(), c.children);
    }
}
