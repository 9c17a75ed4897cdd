/*
 * Tests isPluginStateStream, which decides whether a block of bytes is a ValueTree stream that
 * JUCE can read as a plugin state within set bounds. Streams are built three ways: by JUCE's own
 * writeToStream, byte by byte after the root's type through rootWith, and node by node through
 * RawNode, which writes names as raw bytes so they never enter JUCE's identifier pool. Accepted
 * encodings are read back with ValueTree::readFromData to confirm that JUCE sees the same counts.
 * The bounds come from pluginStateBounds and the oversized shapes from oversizedStates, and each
 * proper prefix of a valid stream is expected to be refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/io/ValueTreeStreamCheck.h"
#include "tests/support/OversizedStates.h"

namespace
{
// Serialises the tree with JUCE's own writer, so the tests that use it check the validator against
// the exact bytes JUCE produces rather than a hand-built layout.
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

// Wraps the check for a whole block; the truncation probes call isPluginStateStream directly with
// a shorter length over the same data.
bool isState (const juce::MemoryBlock& block)
{
    return isPluginStateStream (block.getData(), block.getSize());
}
} // namespace

TEST (PluginStateStream, AcceptsWhatJuceWritesWithEveryKindOfValue)
{
    juce::ValueTree tree ("TamborixState");
    juce::Array<juce::var> inner{1, "two"};
    // The outer array holds the inner array, a double and a void var, so the stream carries an
    // array nested in an array.
    juce::Array<juce::var> outer{juce::var (inner), 3.5, juce::var()};
    // One property for each var kind JUCE writes: int, 64-bit int, double, both bools, non-ASCII
    // text, empty text, binary data, a nested array and void. The int64 uses 1 << 40 so that it
    // needs more than 32 bits.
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
    // A child with a property and a child with none, so both a populated and an empty node follow
    // the root's properties.
    tree.appendChild (juce::ValueTree ("Child").setProperty ("x", 1, nullptr), nullptr);
    tree.appendChild (juce::ValueTree ("Empty"), nullptr);

    const auto block = streamOf (tree);
    EXPECT_TRUE (isState (block));

    // Bytes after the tree are not the tree's business.
    auto padded = block;
    padded.append ("\0\0\0\0", 4);
    EXPECT_TRUE (isState (padded));

    // Every proper prefix, from zero bytes up to one short of the full stream, must be refused;
    // ASSERT stops at the first length accepted and the message reports that cut.
    for (size_t length = 0; length < block.getSize(); ++length)
        ASSERT_FALSE (isPluginStateStream (block.getData(), length)) << "cut at " << length;
}

TEST (PluginStateStream, RefusesCountsTheDataCannotHold)
{
    // Writes a root with a chosen property and child count, followed by exactly one empty child
    // named Child, so only zero properties and one child match the bytes that are there.
    const auto withCount = [] (int properties, int children)
    {
        juce::MemoryOutputStream stream;
        stream.writeString ("TamborixState");
        stream.writeCompressedInt (properties);
        stream.writeCompressedInt (children);
        stream.writeString ("Child");
        stream.writeCompressedInt (0);
        stream.writeCompressedInt (0);
        return stream.getMemoryBlock();
    };

    EXPECT_TRUE (isState (withCount (0, 1)));
    // Two children are claimed but one is written, so the second would run past the end of the
    // data.
    EXPECT_FALSE (isState (withCount (0, 2)));
    // A huge positive child count is refused as well, since the bytes cannot hold that many nodes.
    EXPECT_FALSE (isState (withCount (0, 0x7FFFFFFF)));
    // writeCompressedInt keeps the sign, so a negative count reaches the check as negative and
    // must be refused.
    EXPECT_FALSE (isState (withCount (0, -1)));
    EXPECT_FALSE (isState (withCount (-1, 0)));
    // A null pointer with zero length is refused rather than read.
    EXPECT_FALSE (isPluginStateStream (nullptr, 0));
}

//==============================================================================
namespace
{
/** A state written byte by byte: its root's type, then what the case puts there. */
juce::MemoryBlock rootWith (std::initializer_list<int> bytes)
{
    juce::MemoryOutputStream stream;
    stream.writeString ("TamborixState");
    // Each int is written as one byte through the char cast, so values above 127 such as 0x84 or
    // 0xFF reach the stream as those raw byte values.
    for (const auto b : bytes)
        stream.writeByte (static_cast<char> (b));
    return stream.getMemoryBlock();
}

// One row of the encoding table: the bytes, whether the check must accept them, and for accepted
// rows the property and child counts JUCE should report after reading.
struct EncodingCase
{
    const char* name;
    juce::MemoryBlock stream;
    bool accepted;
    int properties; // as JUCE reads an accepted stream
    int children;
};
} // namespace

// Worked from the rule below: {0x02, 0x01, 0x00} is a size byte saying two bytes follow, read
// little-endian as 1. {0x84, 0, 0, 0, 0x80} has the sign set and four bytes making 0x80000000;
// negating INT_MIN does not fit an int, so every row built that way expects refusal.
TEST (PluginStateStream, ReadsEveryCompressedIntAndSizeAsJuceDoes)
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
        // A mismatch ends the test at once, so a stream the check refused is never passed to
        // readFromData below.
        ASSERT_EQ (isState (c.stream), c.accepted);
        if (!c.accepted)
            continue;

        // Only accepted rows are read back, confirming that JUCE parses the same counts the check
        // validated.
        const auto tree = juce::ValueTree::readFromData (c.stream.getData(), c.stream.getSize());
        EXPECT_TRUE (tree.hasType ("TamborixState"));
        EXPECT_EQ (tree.getNumProperties(), c.properties);
        EXPECT_EQ (tree.getNumChildren(), c.children);
    }
}

//==============================================================================
namespace
{
/** A node written byte for byte, so that names can be anything (a repeated
    name, bytes that are not UTF-8) without ever becoming a juce::Identifier,
    which would keep them in the process-wide pool. */
struct RawNode
{
    // Written as raw bytes with a NUL after them, so it can hold any byte sequence a case needs,
    // including ones that are not valid UTF-8.
    std::string type;
    // A vector in insertion order, so a name may appear twice and is written as many times as it
    // was added.
    std::vector<std::pair<std::string, juce::var>> properties;
    std::vector<RawNode> children;

    // Appends and returns the node so that calls chain; repeated names are not merged.
    RawNode& with (std::string name, juce::var value)
    {
        properties.emplace_back (std::move (name), std::move (value));
        return *this;
    }

    RawNode& holding (RawNode child)
    {
        children.push_back (std::move (child));
        return *this;
    }

    // Mirrors the layout JUCE's writer uses: the type and a NUL, the property count, each name
    // with a NUL and its var, then the child count and each child in turn, recursively.
    void writeTo (juce::MemoryOutputStream& stream) const
    {
        stream.write (type.data(), type.size());
        stream.writeByte (0);
        stream.writeCompressedInt (static_cast<int> (properties.size()));
        for (const auto& [name, value] : properties)
        {
            stream.write (name.data(), name.size());
            stream.writeByte (0);
            value.writeToStream (stream);
        }
        stream.writeCompressedInt (static_cast<int> (children.size()));
        for (const auto& child : children)
            child.writeTo (stream);
    }

    // Uses a fresh output on each call, so every call yields the full encoding from the start.
    juce::MemoryBlock stream() const
    {
        juce::MemoryOutputStream out;
        writeTo (out);
        return out.getMemoryBlock();
    }
};

/** A small state with a node of every kind in its place. */
RawNode smallState()
{
    // with() and holding() return references, so the chained expression yields a root with three
    // children: Track, Pattern holding a PatternTrack, and MidiBindings holding a Binding.
    return RawNode{"TamborixState", {}, {}}
        .with ("version", 5)
        .with ("midiMapId", "Chromatic.xml")
        .with ("globalSwing", 55.0)
        .holding (RawNode{"Track", {}, {}}.with ("index", 0).with ("name", "Kick").with ("muted", true))
        .holding (RawNode{"Pattern", {}, {}}
                      .with ("index", 0)
                      .with ("division", 2)
                      .holding (RawNode{"PatternTrack", {}, {}}
                                    .with ("index", 0)
                                    .with ("steps", juce::int64{0x1111})
                                    .with ("length", 16)))
        .holding (RawNode{"MidiBindings", {}, {}}.holding (RawNode{"Binding", {}, {}}
                                                               .with ("type", 0)
                                                               .with ("channel", 1)
                                                               .with ("number", 36)
                                                               .with ("action", 1)
                                                               .with ("target", 0)));
}

// Returns the first child of that type by reference so cases can edit it in place; when none
// matches it throws logic_error, which fails the case.
RawNode& child (RawNode& node, const std::string& type)
{
    for (auto& c : node.children)
        if (c.type == type)
            return c;
    throw std::logic_error ("no child " + type);
}

/** The same shape under plain names: the root a state's, every other type
    "Node", and the properties of each node named "p0", "p1" and on. */
RawNode withPlainNames (RawNode node, bool isRoot = true)
{
    node.type = isRoot ? "TamborixState" : "Node";
    for (size_t i = 0; i < node.properties.size(); ++i)
        node.properties[i].first = ("p" + juce::String (i)).toStdString();
    for (auto& c : node.children)
        c = withPlainNames (std::move (c), false);
    return node;
}

RawNode withChildren (RawNode node, const RawNode& child, int count)
{
    // assign replaces any existing children with count copies of child.
    node.children.assign (static_cast<size_t> (count), child);
    return node;
}
} // namespace

TEST (PluginStateStream, RefusesOnlyNamesAndShapesJuceCannotReadSafely)
{
    struct Case
    {
        const char* description;
        // Edits the freshly built small state in place before it is streamed.
        std::function<void (RawNode&)> edit;
        bool accepted;
    };

    // An empty binary var, used to show that a repeated name is refused even when its values carry
    // no bytes.
    const auto emptyBinary = juce::var (juce::MemoryBlock());
    // A node type the state does not define, placed in several positions to show that unknown
    // nodes are accepted.
    const RawNode unknown{"Scene", {}, {}};
    const Case cases[]{
        {"a small state", [] (RawNode&) {}, true},
        {"values of any kind, text of any bytes",
         [] (RawNode& s)
         {
             s.with ("selectedPattern", juce::var (juce::MemoryBlock ("\1\2", 2)))
                 .with ("playingPattern", juce::var::undefined())
                 .with ("gateMs", juce::var());
             // Replaces the Track's second property, its name, with text built from arbitrary
             // bytes; text values are accepted whatever their bytes, unlike names.
             child (s, "Track").properties[1].second =
                 juce::String::fromUTF8 ("Kick\xED\xA0\x80\xF7\xBF\xBF\xBF");
         },
         true},

        // What a later version may add, or what the restore does not read, is
        // read by JUCE and ignored by the restore.
        {"a property name the state does not use", [] (RawNode& s) { s.with ("extra", 1); }, true},
        {"a property of another kind of node", [] (RawNode& s) { child (s, "Pattern").with ("name", "x"); },
         true},
        {"a property name in other case", [] (RawNode& s) { s.properties[0].first = "Version"; }, true},
        {"a property name beyond ASCII", [] (RawNode& s) { s.with ("tempo\xC3\xA9", 1); }, true},
        {"names as long as names may be",
         [] (RawNode& s) {
             // 128 bytes is accepted for both a property name and a type, while the refused cases
             // below use 129, so the limit lies exactly between them.
             s.with (std::string (128, 'p'), 1).holding (RawNode{std::string (128, 'N'), {}, {}});
         },
         true},
        {"a binding at the root",
         [] (RawNode& s) { s.holding (child (child (s, "MidiBindings"), "Binding")); }, true},
        {"a track inside a pattern", [] (RawNode& s) { child (s, "Pattern").holding (child (s, "Track")); },
         true},
        {"a pattern track at the root",
         [] (RawNode& s) { s.holding (child (child (s, "Pattern"), "PatternTrack")); }, true},
        {"a child under a track", [&] (RawNode& s) { child (s, "Track").holding (unknown); }, true},
        {"a foreign node among the bindings",
         [&] (RawNode& s) { child (s, "MidiBindings").holding (unknown); }, true},
        {"a foreign node first at the root",
         [&] (RawNode& s) { s.children.insert (s.children.begin(), unknown); }, true},
        {"a foreign node with nodes and values of its own",
         [&] (RawNode& s)
         { s.holding (RawNode (unknown).with ("index", 0).holding (RawNode (unknown).with ("x", 1))); },
         true},
        {"a list value",
         [] (RawNode& s) {
             // A list inside a list, to show that list values pass whatever items they hold.
             s.with ("midiMapModified", juce::Array<juce::var>{1, juce::Array<juce::var>{"two"}});
         },
         true},

        // Names JUCE's pool would take for others, or whose reading is undefined.
        {"a root type with a stray byte", [] (RawNode& s) { s.type = "TamborixState\x80"; }, false},
        {"another root type", [] (RawNode& s) { s.type = "TamborixStat"; }, false},
        {"a root type in other case", [] (RawNode& s) { s.type = "tamborixState"; }, false},
        {"a child type with a stray byte", [] (RawNode& s) { child (s, "Track").type = "Track\xC0"; }, false},
        {"a child type with an overlong NUL", [] (RawNode& s) { child (s, "Track").type = "Track\xC0\x80"; },
         false},
        {"a foreign type with a surrogate",
         [] (RawNode& s) {
             // Names are checked at every depth and position, including on nodes the state does
             // not know.
             s.holding (RawNode{"x\xED\xA0\x80", {}, {}});
         },
         false},
        {"a property name with a stray byte", [] (RawNode& s) { s.properties[0].first = "version\x80"; },
         false},
        {"a property name past U+10FFFF",
         [] (RawNode& s) { child (s, "Pattern").with ("x\xF4\x90\x80\x80", 1); }, false},
        {"a property name longer than names may be", [] (RawNode& s) { s.with (std::string (129, 'p'), 1); },
         false},
        {"a type longer than names may be",
         [] (RawNode& s) {
             s.holding (RawNode{std::string (129, 'N'), {}, {}});
         },
         false},
        {"a property given twice", [] (RawNode& s) { s.with ("version", 5); }, false},
        {"a foreign property given twice",
         [] (RawNode& s) { child (s, "Track").with ("x", 1).with ("x", 1); }, false},
        {"a property given twice with empty binary values",
         [&] (RawNode& s) { s.with ("gateMs", emptyBinary).with ("gateMs", emptyBinary); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto state = smallState();
        c.edit (state);
        // The same edited shape under plain names must pass, so any refusal below comes from the
        // names alone and not from a malformed count or layout the edit produced.
        ASSERT_TRUE (isState (withPlainNames (state).stream())) << "the stream itself is well formed";
        EXPECT_EQ (isState (state.stream()), c.accepted);
    }

    const auto block = smallState().stream();
    // Every proper prefix of the small state is refused as well.
    for (size_t length = 0; length < block.getSize(); ++length)
        ASSERT_FALSE (isPluginStateStream (block.getData(), length)) << "cut at " << length;
    EXPECT_FALSE (isPluginStateStream (nullptr, 0));
}

TEST (PluginStateStream, BoundsTheCountsOfEachNodeAndOfTheWhole)
{
    namespace bounds = pluginStateBounds;
    // A bare root and a bare leaf, copied and filled by each probe; each bound is checked at its
    // value and at one past it.
    const RawNode root{"TamborixState", {}, {}};
    const RawNode leaf{"Leaf", {}, {}};

    const auto withProperties = [&] (int count)
    {
        auto node = root;
        for (int i = 0; i < count; ++i)
            node.with (("p" + juce::String (i)).toStdString(), i);
        return node;
    };
    EXPECT_TRUE (isState (withProperties (bounds::maxPropertiesPerNode).stream()));
    EXPECT_FALSE (isState (withProperties (bounds::maxPropertiesPerNode + 1).stream()));

    EXPECT_TRUE (isState (withChildren (root, leaf, bounds::maxChildrenPerNode).stream()));
    EXPECT_FALSE (isState (withChildren (root, leaf, bounds::maxChildrenPerNode + 1).stream()));

    // The root, four groups and their leaves: exactly as many nodes as the
    // whole may hold, then one more.
    const auto groups = [&] (int lastGroupSize)
    {
        auto node = root;
        for (int g = 0; g < 3; ++g)
            node.holding (withChildren ({"Group", {}, {}}, leaf, bounds::maxChildrenPerNode));
        return node.holding (withChildren ({"Group", {}, {}}, leaf, lastGroupSize));
    };
    // The nodes are one root, four groups and their leaves, three groups full: 1 + 4 + 3 *
    // maxChildrenPerNode + lastGroupFull equals maxNodes.
    const auto lastGroupFull = bounds::maxNodes - 5 - 3 * bounds::maxChildrenPerNode;
    // The last group must stay under the per-node child bound, or the refusal at one more would
    // come from that bound instead of the total.
    ASSERT_LT (lastGroupFull, bounds::maxChildrenPerNode);
    EXPECT_TRUE (isState (groups (lastGroupFull).stream()));
    EXPECT_FALSE (isState (groups (lastGroupFull + 1).stream()));

    // Each item of a list is a value as much as each property is.
    const auto withList = [&] (int items)
    {
        juce::Array<juce::var> list;
        // resize fills the list with void vars, and each of them counts as a value.
        list.resize (items);
        return RawNode (root).with ("list", list);
    };
    // maxValues - 1 items pass and maxValues are refused, since the property holding the list
    // counts as one value too.
    EXPECT_TRUE (isState (withList (bounds::maxValues - 1).stream()));
    EXPECT_FALSE (isState (withList (bounds::maxValues).stream()));

    // Properties spread over many nodes count together.
    auto spread = root;
    // The child properties alone fill the total, so the one property added at the root afterwards
    // goes past it.
    for (int n = 0; n < bounds::maxValues / bounds::maxPropertiesPerNode; ++n)
        spread.holding (withProperties (bounds::maxPropertiesPerNode));
    EXPECT_TRUE (isState (spread.stream()));
    EXPECT_FALSE (isState (spread.with ("one more", 1).stream()));

    // Different names in all: what JUCE pools for good. Names met again are free.
    const auto withTypes = [&] (int distinct)
    {
        auto node = root;
        // The root's type plus T0 through T(distinct - 2) give exactly distinct names; the closing
        // T0 repeats one and adds none.
        for (int i = 0; i < distinct - 1; ++i)
            node.holding (RawNode{"T" + std::to_string (i), {}, {}});
        return node.holding (RawNode{"T0", {}, {}});
    };
    EXPECT_TRUE (isState (withTypes (bounds::maxDistinctNames).stream()));
    EXPECT_FALSE (isState (withTypes (bounds::maxDistinctNames + 1).stream()));

    // The bytes in all, the stream exactly as long as a state may be, then one more.
    const auto padded = [&] (size_t totalBytes)
    {
        // Measures the stream with a 65536-byte pad, then changes the pad by the difference so the
        // stream comes out totalBytes long; the ASSERT below checks that the size field's width
        // did not shift.
        const auto unpadded = RawNode (root).with ("pad", juce::MemoryBlock (1 << 16)).stream().getSize();
        return RawNode (root).with ("pad", juce::MemoryBlock ((1 << 16) + totalBytes - unpadded)).stream();
    };
    ASSERT_EQ (padded (bounds::maxStateBytes).getSize(), bounds::maxStateBytes);
    EXPECT_TRUE (isState (padded (bounds::maxStateBytes)));
    EXPECT_FALSE (isState (padded (bounds::maxStateBytes + 1)));

    // Nodes and lists nest no deeper than JUCE's recursion safely goes.
    const auto nestedState = [&] (int depth)
    {
        // Depth counts the leaves in the chain: depth 1 is a single leaf under the root, so
        // nestedState (32) puts 32 nested nodes below the root.
        auto node = leaf;
        for (int i = 1; i < depth; ++i)
            node = RawNode (leaf).holding (node);
        return RawNode (root).holding (node);
    };
    EXPECT_TRUE (isState (nestedState (32).stream()));
    EXPECT_FALSE (isState (nestedState (33).stream()));
    const auto nestedList = [&] (int depth)
    {
        // Depth counts arrays: depth 1 is one empty array, and each pass of the loop wraps it once
        // more.
        juce::var list = juce::Array<juce::var>{};
        for (int i = 1; i < depth; ++i)
            list = juce::Array<juce::var>{list};
        return RawNode (root).with ("list", list);
    };
    EXPECT_TRUE (isState (nestedList (33).stream()));
    EXPECT_FALSE (isState (nestedList (34).stream()));
}

TEST (PluginStateStream, RefusesTheShapesThatFreezeJucesReader)
{
    // 83,000 properties on one node: JUCE searches the ones it has for each.
    // Millions of tiny children, each one a tree for JUCE to allocate. The
    // same shapes within the bounds are states: only their size is refused.
    namespace bounds = pluginStateBounds;
    // The same builders at the bounds must pass, so the refusals below come from size alone.
    ASSERT_TRUE (isState (oversizedStates::withProperties (bounds::maxPropertiesPerNode)));
    ASSERT_TRUE (isState (oversizedStates::withChildren ("Track", bounds::maxChildrenPerNode)));
    for (const auto& state :
         {oversizedStates::withProperties (83000), oversizedStates::withChildren ("Track", 3'000'000)})
        EXPECT_FALSE (isPluginStateStream (state.getData(), state.getSize()));

    // The slowest states the bounds let through are states.
    for (const auto& slowest : {oversizedStates::atTheBounds(), oversizedStates::longNamesToTheByteBound(),
                                oversizedStates::longTrackNameToTheByteBound()})
        EXPECT_TRUE (isPluginStateStream (slowest.getData(), slowest.getSize()));
}
