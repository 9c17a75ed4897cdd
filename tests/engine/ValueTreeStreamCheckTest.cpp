#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/ValueTreeStreamCheck.h"

namespace
{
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

juce::ValueTree nested (int depth)
{
    juce::ValueTree root ("Level");
    auto node = root;
    for (int i = 0; i < depth; ++i)
    {
        juce::ValueTree child ("Level");
        node.appendChild (child, nullptr);
        node = child;
    }
    return root;
}
} // namespace

TEST (ValueTreeStreamCheck, AcceptsWhatJuceWritesWithEveryKindOfValue)
{
    juce::ValueTree tree ("Root");
    juce::Array<juce::var> inner{1, "two"};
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

    for (size_t length = 0; length < block.getSize(); ++length)
        ASSERT_FALSE (isCompleteValueTreeStream (block.getData(), length)) << "cut at " << length;
}

TEST (ValueTreeStreamCheck, BoundsNestingAndCounts)
{
    EXPECT_TRUE (isComplete (streamOf (nested (32))));
    EXPECT_FALSE (isComplete (streamOf (nested (33))));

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
    EXPECT_FALSE (isComplete (withCount (0, 2)));
    EXPECT_FALSE (isComplete (withCount (0, 0x7FFFFFFF)));
    EXPECT_FALSE (isComplete (withCount (0, -1)));
    EXPECT_FALSE (isComplete (withCount (-1, 0)));
    EXPECT_FALSE (isCompleteValueTreeStream (nullptr, 0));
}
