/*
 * Checks that the processor's whole model survives saving to a JUCE ValueTree stream and restoring
 * from one. The helpers at the top do the work: they save a processor to bytes, parse those bytes
 * into a tree, send an edited tree back through setStateInformation, and compare two models field
 * by field. makeEverythingDiffer moves every saved field away from its default, so a round trip
 * can show any loss. The tests cover the exact layout and golden bytes, the clamping and defaults
 * applied on restore, and the refusal of truncated, noisy, foreign or oversized data without any
 * change. They also cover tolerance of unknown additions, a restore racing the audio thread, host
 * notification and names that are not UTF-8.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>

#include "engine/TamborixAudioProcessor.h"
#include "engine/io/MidiMap.h"
#include "engine/io/ValueTreeStreamCheck.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/OversizedStates.h"
#include "tests/support/TemporaryHome.h"

namespace
{
// Returns a new block filled by getStateInformation. Tests compare these blocks byte for byte, so
// two models that save equal blocks count as equal.
juce::MemoryBlock saveState (TamborixAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Parses the saved stream back into the tree it holds, for tests that inspect or edit properties
// by name instead of bytes.
juce::ValueTree savedTree (TamborixAudioProcessor& processor)
{
    const auto block = saveState (processor);
    return juce::ValueTree::readFromData (block.getData(), block.getSize());
}

// The inverse of savedTree. It writes the tree with writeToStream and passes the bytes through
// setStateInformation, so an edited tree reaches the processor by the same path as host data. The
// size is cast because the restore takes an int.
void restoreTree (TamborixAudioProcessor& processor, const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    processor.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
}

// Scans the children in order and returns the first one of the given type whose "index" property
// equals index. With duplicate indices the earliest node wins. When nothing matches, it returns a
// default-constructed, invalid tree.
juce::ValueTree childWithIndex (const juce::ValueTree& parent, const juce::Identifier& type, int index)
{
    for (const auto& child : parent)
        if (child.hasType (type) && static_cast<int> (child["index"]) == index)
            return child;
    return {};
}

// Probes every action from 1 to 13 against every target from 0 to 255 through findBinding. The
// result is therefore ordered by action, then target, which lets two processors' lists be compared
// element by element. Bindings outside these ranges are never found here.
std::vector<MidiBinding> bindingsOf (const TamborixAudioProcessor& processor)
{
    std::vector<MidiBinding> found;
    for (int action = 1; action <= 13; ++action)
        for (int target = 0; target < 256; ++target)
            if (MidiBinding binding; processor.findBinding (action, target, binding))
                found.push_back (binding);
    return found;
}

// Compares the five fields that a saved Binding node carries: type, channel, number, action and
// target.
bool sameBinding (const MidiBinding& a, const MidiBinding& b)
{
    return a.type == b.type && a.channel == b.channel && a.number == b.number && a.action == b.action &&
           a.target == b.target;
}

/** A model with every saved field away from its default. */
void makeEverythingDiffer (TamborixAudioProcessor& processor, BlockRenderer& renderer)
{
    // Loads a map other than the default, so the saved map id differs. Renaming and renoting
    // tracks afterwards leaves the map marked modified, which the first test asserts.
    processor.loadMidiMap ("whitekeys");
    const juce::StringArray names{"Deep Kick", "Snare 2", "Closed Hat", "Open Hat",
                                  "Low Tom",   "Mid Tom", "Shaker",     "Hand Clap"};
    for (int t = 0; t < 8; ++t)
    {
        processor.setTrackName (t, names[t]);
        // Notes run 20, 31, 42 and so on up to 97, all inside 0 to 127 and none repeated.
        processor.setTrackNote (t, 20 + 11 * t);
    }
    // Mutes and solos go on four different tracks, so each flag is checked on a track where the
    // other flag is off.
    processor.toggleMute (1);
    processor.toggleMute (6);
    processor.toggleSolo (2);
    processor.toggleSolo (7);

    for (int p = 0; p < 16; ++p)
    {
        // Divisions cycle through 0 to 4, so every value in the range is saved. For example,
        // pattern 7 gets 2 and pattern 14 gets 4.
        processor.setPatternDivision (p, p % 5);
        for (int t = 0; t < 8; ++t)
        {
            // The seed starts at 1, so no track multiplies by zero. Masking with 0xFFFF keeps 16
            // bits. For example, pattern 0, track 0 has seed 1 and gets steps 0x9E37 and accents
            // 0x7F4B.
            const auto seed = static_cast<uint32_t> (p * 8 + t + 1);
            processor.setPatternTrackMasks (p, t, (seed * 0x9E37u) & 0xFFFFu, (seed * 0x7F4Bu) & 0xFFFFu);
            // Lengths cover 1 to 16. For example, pattern 15, track 7 gets 1 + 22 % 16 = 7.
            processor.setTrackLength (p, t, 1 + (p + t) % 16);
        }
    }
    // Overrides the last track so that its accents hold both the lowest and the highest of the 16
    // bits, and its steps hold all 16.
    processor.setPatternTrackMasks (15, 7, 0xFFFF, 0x8001);

    // Adds 13 bindings, one per action. Each takes channel = action, number 100 + action and
    // target action * 19 (at most 247), and its type alternates between 0 and 1.
    for (int action = 1; action <= 13; ++action)
        ASSERT_TRUE (processor.addBinding ({action % 2, action, 100 + action, action, action * 19}));
    // Uses the top of every range: channel 16, number 127 and target 255. Its action and target
    // pair differs from action 3's target 57, so 14 bindings exist in total, as the first test
    // counts.
    ASSERT_TRUE (processor.addBinding ({1, 16, 127, 3, 255}));

    processor.setGlobalSwing (62.5f);
    processor.setGlobalRandomness (33.3f);
    processor.setGateMs (123.0f);
    processor.setNormalVelocity (90);
    processor.setAccentVelocity (110);
    for (auto t : {0, 3, 5})
        processor.toggleTrackSwingEnabled (t);
    for (auto t : {1, 2, 7})
        processor.toggleTrackRandomEnabled (t);
    // Stores 1 straight into the atomic. The restore tests show the default is 2.
    processor.patternChangeQuantisation.store (1);

    // A playing and a different selected pattern: choose 9 while stopped, then 5 while playing.
    processor.selectPattern (9);
    // Rendering a block while playing makes 9 the playing pattern. Selecting 5 afterwards changes
    // only the selection, so the saved playing and selected patterns differ.
    renderer.playBlock (64);
    processor.selectPattern (5);
}

// Compares the models through getters instead of bytes, so a mismatch names its field. The size
// check on the bindings is an ASSERT so the loop below never indexes past the shorter list.
void expectModelsEqual (TamborixAudioProcessor& a, TamborixAudioProcessor& b)
{
    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE ("track " + std::to_string (t));
        EXPECT_EQ (a.getTrackName (t), b.getTrackName (t));
        EXPECT_EQ (a.getTrackNote (t), b.getTrackNote (t));
        EXPECT_EQ (a.isMuted (t), b.isMuted (t));
        EXPECT_EQ (a.isSoloed (t), b.isSoloed (t));
        EXPECT_EQ (a.isTrackSwingEnabled (t), b.isTrackSwingEnabled (t));
        EXPECT_EQ (a.isTrackRandomEnabled (t), b.isTrackRandomEnabled (t));
    }
    for (int p = 0; p < 16; ++p)
    {
        SCOPED_TRACE ("pattern " + std::to_string (p));
        EXPECT_EQ (a.getPatternDivision (p), b.getPatternDivision (p));
        for (int t = 0; t < 8; ++t)
        {
            EXPECT_EQ (a.getStepMask (p, t), b.getStepMask (p, t));
            EXPECT_EQ (a.getAccentMask (p, t), b.getAccentMask (p, t));
            EXPECT_EQ (a.getTrackLength (p, t), b.getTrackLength (p, t));
        }
    }

    const auto bindingsA = bindingsOf (a);
    const auto bindingsB = bindingsOf (b);
    ASSERT_EQ (bindingsA.size(), bindingsB.size());
    for (size_t i = 0; i < bindingsA.size(); ++i)
        EXPECT_TRUE (sameBinding (bindingsA[i], bindingsB[i])) << "binding " << i;

    EXPECT_EQ (a.getGlobalSwing(), b.getGlobalSwing());
    EXPECT_EQ (a.getGlobalRandomness(), b.getGlobalRandomness());
    EXPECT_EQ (a.getGateMs(), b.getGateMs());
    EXPECT_EQ (a.getNormalVelocity(), b.getNormalVelocity());
    EXPECT_EQ (a.getAccentVelocity(), b.getAccentVelocity());
    EXPECT_EQ (a.patternChangeQuantisation.load(), b.patternChangeQuantisation.load());
    EXPECT_EQ (a.getSelectedPattern(), b.getSelectedPattern());
    EXPECT_EQ (a.getPlayingPattern(), b.getPlayingPattern());
    EXPECT_EQ (a.getMidiMapId(), b.getMidiMapId());
    EXPECT_EQ (a.isMidiMapModified(), b.isMidiMapModified());
}

// Every test uses this fixture. Its TemporaryHome member gives each test the empty home that the
// default map, and so the default model, depends on.
class PluginState : public ::testing::Test
{
protected:
    // Constructed before each test body and destroyed after it.
    TemporaryHome home;
};
} // namespace

//==============================================================================
TEST_F (PluginState, EveryFieldAwayFromItsDefaultSurvivesSaveAndRestore)
{
    TamborixAudioProcessor original;
    {
        // The renderer lives only for the setup block and is gone before anything is saved.
        BlockRenderer renderer (original);
        makeEverythingDiffer (original, renderer);
    }
    ASSERT_EQ (original.getSelectedPattern(), 5);
    ASSERT_EQ (original.getPlayingPattern(), 9);
    ASSERT_TRUE (original.isMidiMapModified());

    // The state is saved before original queues pattern 0. A change made after saving cannot reach
    // restored, which must come back with no pending pattern.
    const auto saved = saveState (original);
    TamborixAudioProcessor restored;
    // Selecting a pattern here queues it instead of switching, because original is playing.
    original.selectPattern (0); // queued, must not leak into the restored copy
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    EXPECT_EQ (restored.getSelectedPattern(), 5);
    EXPECT_EQ (restored.getPlayingPattern(), 9);
    EXPECT_EQ (restored.getPendingPattern(), -1);
    EXPECT_EQ (restored.getMidiMapId(), "White Keys.xml");
    EXPECT_TRUE (restored.isMidiMapModified());
    EXPECT_EQ (restored.getTrackName (0), "Deep Kick");
    // 13 bindings from the loop plus the one at the top of every range.
    EXPECT_EQ (bindingsOf (restored).size(), 14u);
    EXPECT_FLOAT_EQ (restored.getGlobalSwing(), 62.5f);
    EXPECT_EQ (restored.getNormalVelocity(), 90);

    // Restoring original from the same bytes drops its queued pattern, so the two models can be
    // compared field by field.
    original.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    expectModelsEqual (original, restored);
    // Saving what was restored gives the same bytes again, so save, restore and save reach a fixed
    // point.
    EXPECT_EQ (saveState (restored), saved);
}

// Pins the stream's shape: the root type, the name, order and var type of every property, and the
// order of children.
TEST_F (PluginState, StreamHoldsTheTreeWithItsTypesAndOrder)
{
    TamborixAudioProcessor processor;
    // One binding, so the MidiBindings node has a child whose layout can be checked.
    processor.addBinding ({1, 2, 3, 4, 5});
    const auto tree = savedTree (processor);

    ASSERT_TRUE (tree.hasType ("TamborixState"));

    enum class Kind
    {
        integer,
        int64,
        floating,
        boolean,
        text
    };
    // Maps each Kind to the matching juce::var type test. The final return only covers a value
    // outside the enum.
    const auto isKind = [] (const juce::var& value, Kind kind)
    {
        switch (kind)
        {
            case Kind::integer:
                return value.isInt();
            case Kind::int64:
                return value.isInt64();
            case Kind::floating:
                return value.isDouble();
            case Kind::boolean:
                return value.isBool();
            case Kind::text:
                return value.isString();
        }
        return false;
    };
    using Layout = std::vector<std::pair<const char*, Kind>>;
    // Checks the property count, then each name and type by position. Property order therefore
    // matters, and reordering the writer fails here as well as in the golden bytes.
    const auto expectLayout = [&] (const juce::ValueTree& node, const Layout& layout)
    {
        SCOPED_TRACE (node.getType().toString());
        ASSERT_EQ (node.getNumProperties(), (int)layout.size());
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto name = node.getPropertyName (i);
            EXPECT_EQ (name.toString(), layout[(size_t)i].first);
            EXPECT_TRUE (isKind (node[name], layout[(size_t)i].second)) << layout[(size_t)i].first;
        }
    };

    expectLayout (tree, {{"version", Kind::integer},
                         {"midiMapId", Kind::text},
                         {"midiMapModified", Kind::boolean},
                         {"globalSwing", Kind::floating},
                         {"globalRandom", Kind::floating},
                         {"patternChangeQuantisation", Kind::integer},
                         {"swingEnabledMask", Kind::integer},
                         {"randomEnabledMask", Kind::integer},
                         {"normalVelocity", Kind::integer},
                         {"accentVelocity", Kind::integer},
                         {"gateMs", Kind::floating},
                         {"selectedPattern", Kind::integer},
                         {"playingPattern", Kind::integer}});
    // The written version number. A restore test below shows that the restore never reads it.
    EXPECT_EQ (static_cast<int> (tree["version"]), 5);
    // In a default processor, all eight tracks have swing on: bit i stands for track i, so 8 bits
    // give 255.
    EXPECT_EQ (static_cast<int> (tree["swingEnabledMask"]), 255);

    // Eight Track nodes come first, then sixteen Pattern nodes, then one MidiBindings node. The
    // bindings therefore sit at child 24.
    ASSERT_EQ (tree.getNumChildren(), 8 + 16 + 1);
    for (int t = 0; t < 8; ++t)
    {
        const auto node = tree.getChild (t);
        EXPECT_TRUE (node.hasType ("Track"));
        EXPECT_EQ (static_cast<int> (node["index"]), t);
        expectLayout (node, {{"index", Kind::integer},
                             {"name", Kind::text},
                             {"midiNote", Kind::integer},
                             {"muted", Kind::boolean},
                             {"solo", Kind::boolean}});
    }
    for (int p = 0; p < 16; ++p)
    {
        const auto node = tree.getChild (8 + p);
        EXPECT_TRUE (node.hasType ("Pattern"));
        EXPECT_EQ (static_cast<int> (node["index"]), p);
        expectLayout (node, {{"index", Kind::integer}, {"division", Kind::integer}});
        ASSERT_EQ (node.getNumChildren(), 8);
        for (int t = 0; t < 8; ++t)
        {
            EXPECT_TRUE (node.getChild (t).hasType ("PatternTrack"));
            EXPECT_EQ (static_cast<int> (node.getChild (t)["index"]), t);
            // Steps and accents are written as int64 even though only their low 16 bits are kept
            // on restore.
            expectLayout (node.getChild (t), {{"index", Kind::integer},
                                              {"steps", Kind::int64},
                                              {"accents", Kind::int64},
                                              {"length", Kind::integer}});
        }
    }

    // The bindings node is found by its position, which the count check above fixes at 24.
    const auto bindings = tree.getChild (24);
    ASSERT_TRUE (bindings.hasType ("MidiBindings"));
    ASSERT_EQ (bindings.getNumChildren(), 1);
    expectLayout (bindings.getChild (0), {{"type", Kind::integer},
                                          {"channel", Kind::integer},
                                          {"number", Kind::integer},
                                          {"action", Kind::integer},
                                          {"target", Kind::integer}});
    // The binding {1, 2, 3, 4, 5} fills type, channel, number, action and target in that order, so
    // action is 4 and target is 5.
    EXPECT_EQ (static_cast<int> (bindings.getChild (0)["action"]), 4);
    EXPECT_EQ (static_cast<int> (bindings.getChild (0)["target"]), 5);
}

TEST_F (PluginState, DefaultProcessorWritesTheGoldenBytes)
{
    // The default model depends on the default map, which depends on the
    // settings folder: the fixture's empty home makes it the built-in Chromatic map.
    TamborixAudioProcessor processor;
    // This depends on the fixture's empty home, as the comment above explains.
    const auto saved = saveState (processor);

    const auto golden =
        juce::File (TAMBORIX_TEST_SOURCE_DIR).getChildFile ("engine/data/DefaultProcessorState.bin");
    // When the variable holds any non-empty text, the file is rewritten from this run before it is
    // read. The comparison that follows then only confirms the write.
    if (juce::SystemStats::getEnvironmentVariable ("TAMBORIX_UPDATE_GOLDEN", {}).isNotEmpty())
        golden.replaceWithData (saved.getData(), saved.getSize());

    juce::MemoryBlock expected;
    // The path is printed on failure, so a missing golden file is easy to locate.
    ASSERT_TRUE (golden.loadFileAsData (expected)) << golden.getFullPathName();
    EXPECT_EQ (saved, expected);

    // Writing replaces what the block held.
    juce::MemoryBlock reused (4096, true);
    processor.getStateInformation (reused);
    EXPECT_EQ (reused, expected);
}

//==============================================================================
TEST_F (PluginState, RestoreAppliesDefaultsClampsAndValidation)
{
    // prepare runs on a fresh processor before the restore, edit changes a copy of the default
    // saved tree, and check inspects the processor afterwards.
    struct Case
    {
        const char* description;
        std::function<void (TamborixAudioProcessor&)> prepare;
        std::function<void (juce::ValueTree&)> edit;
        std::function<void (TamborixAudioProcessor&)> check;
    };

    // Finds a PatternTrack by its own index inside the Pattern found by its index.
    const auto patternTrack = [] (juce::ValueTree& state, int pattern, int track)
    { return childWithIndex (childWithIndex (state, "Pattern", pattern), "PatternTrack", track); };
    const auto track = [] (juce::ValueTree& state, int index)
    { return childWithIndex (state, "Track", index); };
    const auto nothing = [] (TamborixAudioProcessor&) {};
    // Walks backwards, so removing a child never shifts a child that has not been visited yet.
    const auto removeAll = [] (juce::ValueTree& state, const juce::Identifier& type)
    {
        for (int i = state.getNumChildren(); --i >= 0;)
            if (state.getChild (i).hasType (type))
                state.removeChild (i, nullptr);
    };
    // Builds a Binding node with all five fields stored as plain ints.
    const auto bindingNode = [] (int type, int channel, int number, int action, int target)
    {
        juce::ValueTree node ("Binding");
        node.setProperty ("type", type, nullptr)
            .setProperty ("channel", channel, nullptr)
            .setProperty ("number", number, nullptr)
            .setProperty ("action", action, nullptr)
            .setProperty ("target", target, nullptr);
        return node;
    };
    // Replaces the children of the existing MidiBindings node in place. The base state always has
    // that node, because it was saved from a processor.
    const auto withBindings = [] (juce::ValueTree& state, std::initializer_list<juce::ValueTree> nodes)
    {
        auto bindings = state.getChildWithName ("MidiBindings");
        bindings.removeAllChildren (nullptr);
        for (const auto& node : nodes)
            bindings.appendChild (node, nullptr);
    };

    const std::vector<Case> cases{
        {"steps and accents keep their low 16 bits", nothing,
         [&] (auto& s)
         {
             // 0x1FFFF has 17 bits, and only the low 16 (0xFFFF) are kept. Accents 0x7FFFFFFF0001
             // keep 0x0001, so the masks are cut to their low bits rather than clamped.
             patternTrack (s, 3, 2).setProperty ("steps", juce::int64{0x1FFFF}, nullptr);
             patternTrack (s, 3, 2).setProperty ("accents", juce::int64{0x7FFFFFFF0001}, nullptr);
         },
         [] (auto& p)
         {
             EXPECT_EQ (p.getStepMask (3, 2), 0xFFFFu);
             EXPECT_EQ (p.getAccentMask (3, 2), 0x0001u);
         }},
        {"length 0 and 40", nothing,
         [&] (auto& s)
         {
             // Lengths are clamped to 1 to 16: 0 becomes 1, 40 becomes 16, and a missing length
             // takes the default of 16.
             patternTrack (s, 1, 0).setProperty ("length", 0, nullptr);
             patternTrack (s, 1, 1).setProperty ("length", 40, nullptr);
             patternTrack (s, 1, 2).removeProperty ("length", nullptr);
         },
         [] (auto& p)
         {
             EXPECT_EQ (p.getTrackLength (1, 0), 1);
             EXPECT_EQ (p.getTrackLength (1, 1), 16);
             EXPECT_EQ (p.getTrackLength (1, 2), 16);
         }},
        {"division 7, -3 and missing", nothing,
         [&] (auto& s)
         {
             // Divisions are clamped to 0 to 4: 7 becomes 4, -3 becomes 0, and a missing one takes
             // the default of 2.
             childWithIndex (s, "Pattern", 0).setProperty ("division", 7, nullptr);
             childWithIndex (s, "Pattern", 1).setProperty ("division", -3, nullptr);
             childWithIndex (s, "Pattern", 2).removeProperty ("division", nullptr);
         },
         [] (auto& p)
         {
             EXPECT_EQ (p.getPatternDivision (0), 4);
             EXPECT_EQ (p.getPatternDivision (1), 0);
             EXPECT_EQ (p.getPatternDivision (2), 2);
         }},
        {"pattern-change mode 5", nothing,
         [] (auto& s) { s.setProperty ("patternChangeQuantisation", 5, nullptr); },
         [] (auto& p) { EXPECT_EQ (p.patternChangeQuantisation.load(), 2); }},
        {"pattern-change mode -1", nothing,
         [] (auto& s) { s.setProperty ("patternChangeQuantisation", -1, nullptr); },
         [] (auto& p) { EXPECT_EQ (p.patternChangeQuantisation.load(), 0); }},
        {"no playing pattern plays the selected one", nothing,
         [] (auto& s)
         {
             // With no playingPattern property, the restore plays the selected pattern.
             s.setProperty ("selectedPattern", 7, nullptr);
             s.removeProperty ("playingPattern", nullptr);
         },
         [] (auto& p)
         {
             EXPECT_EQ (p.getSelectedPattern(), 7);
             EXPECT_EQ (p.getPlayingPattern(), 7);
         }},
        {"selected 20 and playing -4", nothing,
         [] (auto& s)
         {
             // Both values are clamped to 0 to 15: 20 becomes 15 and -4 becomes 0.
             s.setProperty ("selectedPattern", 20, nullptr);
             s.setProperty ("playingPattern", -4, nullptr);
         },
         [] (auto& p)
         {
             EXPECT_EQ (p.getSelectedPattern(), 15);
             EXPECT_EQ (p.getPlayingPattern(), 0);
         }},
        {"no Pattern nodes gives sixteen empty patterns", nothing,
         [&] (auto& s) { removeAll (s, "Pattern"); },
         [] (auto& p)
         {
             // Patterns are rebuilt from defaults and not kept from the processor. Pattern 0's
             // demo content is gone too: division 2, empty masks and length 16 everywhere.
             for (int pattern = 0; pattern < 16; ++pattern)
             {
                 EXPECT_EQ (p.getPatternDivision (pattern), 2);
                 for (int t = 0; t < 8; ++t)
                 {
                     EXPECT_EQ (p.getStepMask (pattern, t), 0u);
                     EXPECT_EQ (p.getAccentMask (pattern, t), 0u);
                     EXPECT_EQ (p.getTrackLength (pattern, t), 16);
                 }
             }
         }},
        {"Pattern and PatternTrack nodes out of range are skipped", nothing,
         [&] (auto& s)
         {
             // A Pattern with index 16 and a PatternTrack with index 8 are both outside their
             // ranges, so neither is applied. The 0xFF steps never land on track 0.
             childWithIndex (s, "Pattern", 0).setProperty ("index", 16, nullptr);
             patternTrack (s, 1, 0).setProperty ("index", 8, nullptr);
             patternTrack (s, 1, 0).setProperty ("steps", juce::int64{0xFF}, nullptr);
         },
         [] (auto& p)
         {
             // Pattern 0 ends up empty, so patterns the state does not hold are not kept from
             // before.
             EXPECT_EQ (p.getStepMask (0, 0), 0u); // the demo pattern's node was moved out of range
             EXPECT_EQ (p.getStepMask (1, 0), 0u);
         }},
        {"Track without muted or solo clears the flags",
         [] (auto& p)
         {
             // The flags are set before the restore, so the test sees them cleared and not just
             // left at false.
             p.toggleMute (2);
             p.toggleSolo (2);
         },
         [&] (auto& s)
         {
             // The properties are set and then removed, so the Track node ends up without muted or
             // solo. A missing flag means off.
             track (s, 2).setProperty ("muted", true, nullptr);
             track (s, 2).setProperty ("solo", true, nullptr);
             track (s, 2).removeProperty ("muted", nullptr);
             track (s, 2).removeProperty ("solo", nullptr);
         },
         [] (auto& p)
         {
             EXPECT_FALSE (p.isMuted (2));
             EXPECT_FALSE (p.isSoloed (2));
         }},
        {"Track without name or note keeps the current ones",
         [] (auto& p)
         {
             // Name and note are changed from the map's values before the restore.
             p.setTrackName (4, "Current");
             p.setTrackNote (4, 77);
         },
         [&] (auto& s)
         {
             track (s, 4).removeProperty ("name", nullptr);
             track (s, 4).removeProperty ("midiNote", nullptr);
         },
         [] (auto& p)
         {
             // The map load of the restore runs first and renames the track.
             EXPECT_EQ (p.getTrackName (4), "LTom");
             // A missing name or note keeps whatever the map load left, which is not the value set
             // in prepare.
             EXPECT_EQ (p.getTrackNote (4), 40);
         }},
        {"Track without name or note keeps them when the map does not load",
         [] (auto& p)
         {
             p.setTrackName (4, "Current");
             p.setTrackNote (4, 77);
         },
         [&] (auto& s)
         {
             // The named map cannot load, so the map id stays at the one the processor had. The
             // name and note set in prepare then survive.
             s.setProperty ("midiMapId", "Missing.xml", nullptr);
             track (s, 4).removeProperty ("name", nullptr);
             track (s, 4).removeProperty ("midiNote", nullptr);
         },
         [] (auto& p)
         {
             EXPECT_EQ (p.getTrackName (4), "Current");
             EXPECT_EQ (p.getTrackNote (4), 77);
             EXPECT_EQ (p.getMidiMapId(), "Chromatic.xml");
         }},
        {"Track index 8 and -1 are skipped, the last of two nodes wins", nothing,
         [&] (auto& s)
         {
             // Indices 8 and -1 are skipped, so track 5 keeps the map's name. The extra node for
             // index 0 comes after the original node, so it is applied last and its note 300 is
             // clamped to 127.
             track (s, 5).setProperty ("index", 8, nullptr);
             track (s, 6).setProperty ("index", -1, nullptr);
             juce::ValueTree extra ("Track");
             extra.setProperty ("index", 0, nullptr).setProperty ("name", "Second", nullptr);
             extra.setProperty ("midiNote", 300, nullptr);
             s.appendChild (extra, nullptr);
         },
         [] (auto& p)
         {
             EXPECT_EQ (p.getTrackName (5), "MTom");
             EXPECT_EQ (p.getTrackName (0), "Second");
             EXPECT_EQ (p.getTrackNote (0), 127);
         }},
        {"names are restored verbatim", nothing,
         [&] (auto& s) { track (s, 1).setProperty ("name", "  Spaced Out  ", nullptr); },
         [] (auto& p) { EXPECT_EQ (p.getTrackName (1), "  Spaced Out  "); }},
        {"parameters end within their own ranges", nothing,
         [] (auto& s)
         {
             // Each value is clamped to its own range: swing 80 becomes 75, randomness -5 becomes
             // 0 and gate 0 becomes 1.
             s.setProperty ("globalSwing", 80.0, nullptr);
             s.setProperty ("globalRandom", -5.0, nullptr);
             s.setProperty ("gateMs", 0.0, nullptr);
         },
         [] (auto& p)
         {
             EXPECT_FLOAT_EQ (p.getGlobalSwing(), 75.0f);
             EXPECT_FLOAT_EQ (p.getGlobalRandomness(), 0.0f);
             EXPECT_FLOAT_EQ (p.getGateMs(), 1.0f);
         }},
        {"velocities are not paired by the restore", nothing,
         [] (auto& s)
         {
             // Normal above accent is taken as it is, because the restore does not order the two
             // velocities.
             s.setProperty ("normalVelocity", 120, nullptr);
             s.setProperty ("accentVelocity", 20, nullptr);
         },
         [] (auto& p)
         {
             EXPECT_EQ (p.getNormalVelocity(), 120);
             EXPECT_EQ (p.getAccentVelocity(), 20);
         }},
        {"missing parameters take their defaults",
         [] (auto& p)
         {
             // These values differ from the defaults, so the check below shows that a missing
             // property resets a value instead of keeping it.
             p.setGlobalSwing (70.0f);
             p.setGateMs (300.0f);
             p.setNormalVelocity (10);
             p.toggleTrackSwingEnabled (3);
         },
         [] (auto& s)
         {
             // Removes every root parameter and both switch masks.
             for (auto* name : {"globalSwing", "globalRandom", "gateMs", "normalVelocity", "accentVelocity",
                                "swingEnabledMask", "randomEnabledMask", "patternChangeQuantisation"})
                 s.removeProperty (name, nullptr);
         },
         [] (auto& p)
         {
             // The defaults are swing 50, gate 25, velocities 100 and 127, and quantisation 2. The
             // default swing mask turns track 3 back on even though prepare toggled it.
             EXPECT_FLOAT_EQ (p.getGlobalSwing(), 50.0f);
             EXPECT_FLOAT_EQ (p.getGateMs(), 25.0f);
             EXPECT_EQ (p.getNormalVelocity(), 100);
             EXPECT_EQ (p.getAccentVelocity(), 127);
             EXPECT_TRUE (p.isTrackSwingEnabled (3));
             EXPECT_EQ (p.patternChangeQuantisation.load(), 2);
         }},
        {"not-a-number parameters count as missing", nothing,
         [] (auto& s)
         {
             // A NaN or an infinity reads as missing and gives the default, not a clamp.
             s.setProperty ("globalSwing", std::numeric_limits<double>::quiet_NaN(), nullptr);
             s.setProperty ("gateMs", std::numeric_limits<double>::infinity(), nullptr);
             s.setProperty ("normalVelocity", std::numeric_limits<double>::quiet_NaN(), nullptr);
         },
         [] (auto& p)
         {
             EXPECT_FLOAT_EQ (p.getGlobalSwing(), 50.0f);
             EXPECT_FLOAT_EQ (p.getGateMs(), 25.0f);
             EXPECT_EQ (p.getNormalVelocity(), 100);
         }},
        {"switch masks: bit i is track i, higher bits ignored", nothing,
         [] (auto& s)
         {
             // 0x1A5 keeps only its low 8 bits, 0xA5, which turns on tracks 0, 2, 5 and 7. 0x100
             // sets only bit 8, so every random switch stays off.
             s.setProperty ("swingEnabledMask", 0x1A5, nullptr);
             s.setProperty ("randomEnabledMask", 0x100, nullptr);
         },
         [] (auto& p)
         {
             for (int t = 0; t < 8; ++t)
             {
                 EXPECT_EQ (p.isTrackSwingEnabled (t), ((0xA5 >> t) & 1) != 0) << t;
                 EXPECT_FALSE (p.isTrackRandomEnabled (t)) << t;
             }
         }},
        {"a saved modified flag outlives the map load", nothing,
         [] (auto& s) { s.setProperty ("midiMapModified", true, nullptr); },
         [] (auto& p) { EXPECT_TRUE (p.isMidiMapModified()); }},
        {"a missing map id loads the chromatic map", [] (auto& p) { p.loadMidiMap ("whitekeys"); },
         [] (auto& s) { s.removeProperty ("midiMapId", nullptr); },
         [] (auto& p) { EXPECT_EQ (p.getMidiMapId(), "Chromatic.xml"); }},
        {"a map id with a path loads nothing", [] (auto& p) { p.loadMidiMap ("whitekeys"); },
         [] (auto& s) { s.setProperty ("midiMapId", "../MidiMaps/Chromatic.xml", nullptr); },
         [] (auto& p) { EXPECT_EQ (p.getMidiMapId(), "White Keys.xml"); }},
        {"the version is never read", nothing,
         [] (auto& s)
         {
             // Without a version the state is still read in full.
             s.removeProperty ("version", nullptr);
             s.setProperty ("selectedPattern", 3, nullptr);
         },
         [] (auto& p) { EXPECT_EQ (p.getSelectedPattern(), 3); }},
        {"values stored with other types are still read", nothing,
         [&] (auto& s)
         {
             // Values are converted: the int 60 becomes swing, the text "12" becomes a pattern,
             // 70.9 truncates to note 70, 1 reads as muted, and a plain int fills the int64 step
             // mask.
             s.setProperty ("globalSwing", 60, nullptr);
             s.setProperty ("selectedPattern", "12", nullptr);
             track (s, 3).setProperty ("midiNote", 70.9, nullptr);
             track (s, 3).setProperty ("muted", 1, nullptr);
             patternTrack (s, 2, 2).setProperty ("steps", 0x8001, nullptr);
         },
         [] (auto& p)
         {
             EXPECT_FLOAT_EQ (p.getGlobalSwing(), 60.0f);
             EXPECT_EQ (p.getSelectedPattern(), 12);
             EXPECT_EQ (p.getTrackNote (3), 70);
             EXPECT_TRUE (p.isMuted (3));
             EXPECT_EQ (p.getStepMask (2, 2), 0x8001u);
         }},
        {"numbers in text read as the number they spell, then clamped", nothing,
         [&] (auto& s)
         {
             // Text is parsed and then clamped. "1e300" becomes swing 75. " 12.5xyz" skips the
             // space and the trailing letters to give 12.5. The int extremes clamp the patterns to
             // 0 and 15, "1e2147483648" clamps the note to 127, "65535" becomes 0xFFFF, and "7.9"
             // truncates to length 7.
             s.setProperty ("globalSwing", "1e300", nullptr);
             s.setProperty ("globalRandom", " 12.5xyz", nullptr);
             s.setProperty ("selectedPattern", "-2147483648", nullptr);
             s.setProperty ("playingPattern", "99999999999", nullptr);
             track (s, 3).setProperty ("midiNote", "1e2147483648", nullptr);
             patternTrack (s, 2, 2).setProperty ("steps", "65535", nullptr);
             patternTrack (s, 2, 2).setProperty ("length", "7.9", nullptr);
         },
         [] (auto& p)
         {
             EXPECT_FLOAT_EQ (p.getGlobalSwing(), 75.0f);
             EXPECT_FLOAT_EQ (p.getGlobalRandomness(), 12.5f);
             EXPECT_EQ (p.getSelectedPattern(), 0);
             EXPECT_EQ (p.getPlayingPattern(), 15);
             EXPECT_EQ (p.getTrackNote (3), 127);
             EXPECT_EQ (p.getStepMask (2, 2), 0xFFFFu);
             EXPECT_EQ (p.getTrackLength (2, 2), 7);
         }},
        {"a parameter in text beyond a double's range is infinite, so missing",
         [] (auto& p) { p.setGateMs (300.0f); },
         [] (auto& s) { s.setProperty ("gateMs", "1e2147483648", nullptr); },
         [] (auto& p) { EXPECT_FLOAT_EQ (p.getGateMs(), 25.0f); }},
        {"switches and flags in text", nothing,
         [&] (auto& s)
         {
             // " TRUE " with spaces and capitals reads true, as do the nonzero "-2147483648" and
             // "yes". "0" and "no" read false.
             s.setProperty ("midiMapModified", " TRUE ", nullptr);
             track (s, 1).setProperty ("muted", "-2147483648", nullptr);
             track (s, 1).setProperty ("solo", "yes", nullptr);
             track (s, 2).setProperty ("muted", "0", nullptr);
             track (s, 2).setProperty ("solo", "no", nullptr);
         },
         [] (auto& p)
         {
             EXPECT_TRUE (p.isMidiMapModified());
             EXPECT_TRUE (p.isMuted (1));
             EXPECT_TRUE (p.isSoloed (1));
             EXPECT_FALSE (p.isMuted (2));
             EXPECT_FALSE (p.isSoloed (2));
         }},
        {"a number where text is due is written out, never a NaN or an infinity",
         [] (auto& p) { p.loadMidiMap ("whitekeys"); },
         [&] (auto& s)
         {
             // A NaN map id is unusable, so the restore loads the default map instead of the one
             // from prepare.
             s.setProperty ("midiMapId", std::numeric_limits<double>::quiet_NaN(), nullptr);
             // A NaN, an infinity and a binary value are unusable names, so tracks 0 to 2 keep the
             // map's names. A finite number or a bool becomes its text.
             track (s, 0).setProperty ("name", std::numeric_limits<double>::quiet_NaN(), nullptr);
             track (s, 1).setProperty ("name", -std::numeric_limits<double>::infinity(), nullptr);
             track (s, 2).setProperty ("name", juce::var (juce::MemoryBlock ("ab", 2)), nullptr);
             track (s, 3).setProperty ("name", 42, nullptr);
             track (s, 4).setProperty ("name", 2.5, nullptr);
             track (s, 5).setProperty ("name", true, nullptr);
         },
         [] (auto& p)
         {
             // No usable map id loads the default one, which names the tracks.
             EXPECT_EQ (p.getMidiMapId(), "Chromatic.xml");
             EXPECT_EQ (p.getTrackName (0), "Kick");
             EXPECT_EQ (p.getTrackName (1), "Snare");
             EXPECT_EQ (p.getTrackName (2), "CHH");
             EXPECT_EQ (p.getTrackName (3), "42");
             EXPECT_EQ (p.getTrackName (4), "2.5");
             EXPECT_EQ (p.getTrackName (5), "1");
         }},
        {"a queued pattern is dropped",
         [] (auto& p)
         {
             // The block puts the processor into play, so selecting 4 queues the change instead of
             // making it.
             BlockRenderer renderer (p);
             renderer.playBlock (64);
             p.selectPattern (4);
             ASSERT_EQ (p.getPendingPattern(), 4);
         },
         [] (auto&) {}, [] (auto& p) { EXPECT_EQ (p.getPendingPattern(), -1); }},
        {"no MidiBindings node clears every binding",
         [] (auto& p) {
             // One binding before the restore, so clearing it can be seen.
             p.addBinding ({0, 1, 60, 5, 0});
         },
         [&] (auto& s) { removeAll (s, "MidiBindings"); },
         [] (auto& p) { EXPECT_TRUE (bindingsOf (p).empty()); }},
        {"invalid bindings are dropped", nothing,
         [&] (auto& s)
         {
             // Each invalid node breaks exactly one range: type 0 to 1, channel 1 to 16, number 0
             // to 127, action 1 to 13 or target 0 to 255, plus one node with no fields. Only the
             // last node, at the top of every range, is valid.
             withBindings (s, {bindingNode (2, 1, 1, 1, 1), bindingNode (0, 0, 2, 1, 2),
                               bindingNode (0, 17, 3, 1, 3), bindingNode (0, 1, 128, 1, 4),
                               bindingNode (0, 1, 5, 1, 256), bindingNode (0, 1, 6, 0, 6),
                               bindingNode (0, 1, 7, 14, 7), bindingNode (-1, 1, 8, 1, 8),
                               bindingNode (0, 1, -1, 1, 9), bindingNode (0, 1, 10, 1, -1),
                               juce::ValueTree ("Binding"), bindingNode (1, 16, 127, 13, 255)});
         },
         [] (auto& p)
         {
             const auto bindings = bindingsOf (p);
             ASSERT_EQ (bindings.size(), 1u);
             EXPECT_TRUE (sameBinding (bindings[0], {1, 16, 127, 13, 255}));
         }},
        {"indices and binding fields stored as int64 read as ints do", nothing,
         [&] (auto& s)
         {
             // wide (3) is 2^32 + 3, which reads as 3, and wide (6) reads as 6. An int64 index or
             // field therefore keeps its low 32 bits, as an int conversion of the var does.
             const auto wide = [] (int low) { return (juce::int64{1} << 32) + low; };
             track (s, 3).setProperty ("index", wide (3), nullptr).setProperty ("name", "Wide", nullptr);
             auto binding = bindingNode (0, 1, 60, 5, 0);
             binding.setProperty ("target", wide (6), nullptr);
             withBindings (s, {binding});
         },
         [] (auto& p)
         {
             EXPECT_EQ (p.getTrackName (3), "Wide");
             const auto bindings = bindingsOf (p);
             ASSERT_EQ (bindings.size(), 1u);
             EXPECT_TRUE (sameBinding (bindings[0], {0, 1, 60, 5, 6}));
         }},
        {"of two bindings for one destination the later stays", nothing,
         [&] (auto& s) {
             // Both nodes share action 2 and target 3. The second is applied after the first and
             // replaces it.
             withBindings (s, {bindingNode (0, 1, 40, 2, 3), bindingNode (1, 2, 41, 2, 3)});
         },
         [] (auto& p)
         {
             const auto bindings = bindingsOf (p);
             ASSERT_EQ (bindings.size(), 1u);
             EXPECT_TRUE (sameBinding (bindings[0], {1, 2, 41, 2, 3}));
         }},
    };

    // Every case copies the tree saved from a default processor, so edits never carry from one
    // case to the next.
    TamborixAudioProcessor reference;
    const auto baseState = savedTree (reference);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A fresh processor per case, so each prepare starts from defaults.
        TamborixAudioProcessor processor;
        c.prepare (processor);
        auto state = baseState.createCopy();
        c.edit (state);
        restoreTree (processor, state);
        c.check (processor);
    }
}

//==============================================================================
TEST_F (PluginState, DataThatIsNotACompleteStateChangesNothing)
{
    TamborixAudioProcessor processor;
    {
        BlockRenderer renderer (processor);
        makeEverythingDiffer (processor, renderer);
    }
    const auto before = saveState (processor);

    // Restores the given bytes, then compares a new save with the one taken before. Any change at
    // all, even a partial one, fails.
    const auto leavesModelUnchanged = [&] (const void* data, int size) -> ::testing::AssertionResult
    {
        processor.setStateInformation (data, size);
        if (saveState (processor) == before)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the model changed";
    };

    // No data, zero size and negative size must all be refused.
    ASSERT_TRUE (leavesModelUnchanged (nullptr, 0)) << "no data";
    ASSERT_TRUE (leavesModelUnchanged (before.getData(), 0)) << "zero size";
    ASSERT_TRUE (leavesModelUnchanged (before.getData(), -5)) << "negative size";

    // Every cut near either end, where the root's own fields and the last
    // binding are, and a spread of cuts between.
    const auto size = before.getSize();
    // Steps by 1 while the length is under 96 or within 96 of the end, and by 11 between. For a
    // size of 1000 that gives 1 to 96, then every 11th length up to 910, then each length up to
    // 999.
    for (size_t length = 1; length < size; length += (length < 96 || length + 96 > size) ? 1 : 11)
        ASSERT_TRUE (leavesModelUnchanged (before.getData(), static_cast<int> (length)))
            << "truncated to " << length;

    // A fixed seed makes the noise the same on every run, so a failure can be repeated.
    juce::Random random (20261212);
    for (int i = 0; i < 600; ++i)
    {
        // Sizes range from 0 to 599 bytes, so an empty block is among them.
        juce::MemoryBlock noise (static_cast<size_t> (random.nextInt (600)));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        ASSERT_TRUE (leavesModelUnchanged (noise.getData(), static_cast<int> (noise.getSize())))
            << "noise " << i;
    }

    juce::MemoryOutputStream otherRoot;
    // A valid stream with another root type is refused even though it holds a property the restore
    // knows.
    juce::ValueTree ("OtherPlugin").setProperty ("selectedPattern", 3, nullptr).writeToStream (otherRoot);
    ASSERT_TRUE (leavesModelUnchanged (otherRoot.getData(), static_cast<int> (otherRoot.getDataSize())))
        << "other root type";

    // A root that claims two billion children in a few bytes.
    juce::MemoryOutputStream hugeCount;
    hugeCount.writeString ("TamborixState");
    hugeCount.writeCompressedInt (0);
    hugeCount.writeCompressedInt (0x7FFFFFFF);
    hugeCount.writeString ("Track");
    ASSERT_TRUE (leavesModelUnchanged (hugeCount.getData(), static_cast<int> (hugeCount.getDataSize())))
        << "huge child count";

    // Value sizes of INT_MIN that the check and JUCE's reader used to read
    // differently; JUCE then took a child count of 0x50000000.
    for (const auto* hex : {"54616d626f72697853746174650001017800840000008004000000500000000000",
                            "54616d626f72697853746174650001017800840000008004000000505400000000"})
    {
        // Each hex string is turned into bytes and must be refused like the other inputs.
        juce::MemoryBlock bytes;
        bytes.loadFromHexString (hex);
        ASSERT_TRUE (leavesModelUnchanged (bytes.getData(), static_cast<int> (bytes.getSize()))) << hex;
    }
}

TEST_F (PluginState, WhatTheRestoreDoesNotKnowIsIgnoredAndEveryValueItKnowsRestores)
{
    TamborixAudioProcessor source;
    {
        BlockRenderer renderer (source);
        makeEverythingDiffer (source, renderer);
    }
    const auto saved = savedTree (source);
    ASSERT_TRUE (source.isMidiMapModified());

    // What a later version might add: a node with values, lists and nodes of its own.
    auto scene = juce::ValueTree ("Scene").setProperty ("name", "Verse", nullptr);
    scene.setProperty ("patterns", juce::Array<juce::var>{0, 3, juce::Array<juce::var>{"x"}}, nullptr);
    scene.appendChild (juce::ValueTree ("Track").setProperty ("index", 0, nullptr), nullptr);

    // Returns the first child of the given type, or an invalid tree when there is none.
    const auto first = [] (juce::ValueTree node, const char* type) { return node.getChildWithName (type); };
    const auto bindings = [&] (juce::ValueTree& s) { return first (s, "MidiBindings"); };

    struct Case
    {
        const char* description;
        std::function<void (juce::ValueTree&)> edit;
        // The value the modified flag should end with. Every case keeps the saved true except the
        // last one.
        bool modifiedFlagKept = true;
    };
    const Case cases[]{
        {"a property on the root", [] (auto& s) { s.setProperty ("swingCurve", 3, nullptr); }},
        {"a property on a track",
         [&] (auto& s) { first (s, "Track").setProperty ("colour", "#ff0000", nullptr); }},
        {"a property on a pattern", [&] (auto& s) { s.getChild (12).setProperty ("name", "Fill", nullptr); }},
        {"a property on a pattern track",
         [&] (auto& s) { first (s.getChild (9), "PatternTrack").setProperty ("probability", 0.5, nullptr); }},
        {"a property on a binding",
         [&] (auto& s) { first (bindings (s), "Binding").setProperty ("curve", juce::int64{2}, nullptr); }},
        {"a foreign node first at the root", [&] (auto& s) { s.addChild (scene.createCopy(), 0, nullptr); }},
        {"a foreign node last at the root", [&] (auto& s) { s.appendChild (scene.createCopy(), nullptr); }},
        {"a foreign node among the bindings",
         [&] (auto& s) { bindings (s).addChild (scene.createCopy(), 3, nullptr); }},
        {"a foreign node in a pattern",
         [&] (auto& s) { s.getChild (10).addChild (scene.createCopy(), 0, nullptr); }},
        {"a foreign node in a track",
         [&] (auto& s) { first (s, "Track").appendChild (scene.createCopy(), nullptr); }},
        {"no version, and a later one's additions everywhere",
         [&] (auto& s)
         {
             s.removeProperty ("version", nullptr);
             s.setProperty ("tempoMap", juce::Array<juce::var>{120.0, 90}, nullptr);
             for (auto node : s)
                 node.setProperty ("colour", 7, nullptr);
             for (auto binding : bindings (s))
                 binding.appendChild (scene.createCopy(), nullptr);
             // Inserting at position 8, between the tracks and the patterns, shifts every
             // pattern's position. The restore must find patterns by type and index, not by where
             // they sit.
             s.addChild (scene.createCopy(), 8, nullptr);
         }},
        // A value of a type it cannot use counts as missing: the flag's default.
        {"the modified flag stored as a list",
         [] (auto& s) { s.setProperty ("midiMapModified", juce::Array<juce::var>{true}, nullptr); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto state = saved.createCopy();
        c.edit (state);

        juce::MemoryOutputStream stream;
        state.writeToStream (stream);
        // The stream check must still accept a state that carries additions it does not know.
        EXPECT_TRUE (isPluginStateStream (stream.getData(), stream.getDataSize()));

        // The expected bytes are the saved tree with only the flag set. An equal resave shows that
        // every unknown addition was dropped and every known value kept.
        auto expected = saved.createCopy();
        expected.setProperty ("midiMapModified", c.modifiedFlagKept, nullptr);
        juce::MemoryOutputStream expectedStream;
        expected.writeToStream (expectedStream);

        TamborixAudioProcessor restored;
        restoreTree (restored, state);
        EXPECT_EQ (saveState (restored), expectedStream.getMemoryBlock());
        EXPECT_EQ (restored.isMidiMapModified(), c.modifiedFlagKept);
    }
}

TEST_F (PluginState, CorruptedStatesNeverLeaveAValueOutOfRange)
{
    TamborixAudioProcessor source;
    {
        BlockRenderer renderer (source);
        makeEverythingDiffer (source, renderer);
    }
    const auto valid = saveState (source);

    TamborixAudioProcessor processor;
    juce::Random random (42);
    for (int i = 0; i < 300; ++i)
    {
        // Each iteration overwrites 1 to 4 random bytes of the valid stream. Whatever is refused
        // or accepted, no value may leave its range.
        auto corrupted = valid;
        auto* bytes = static_cast<uint8_t*> (corrupted.getData());
        for (int flips = 1 + random.nextInt (4); --flips >= 0;)
            bytes[random.nextInt (static_cast<int> (corrupted.getSize()))] =
                static_cast<uint8_t> (random.nextInt (256));

        // The same processor takes every corrupted stream in turn, so an accepted one is applied
        // on top of whatever earlier ones left.
        processor.setStateInformation (corrupted.getData(), static_cast<int> (corrupted.getSize()));

        SCOPED_TRACE (i);
        // The cast to unsigned turns a negative value into a large one, so one upper bound checks
        // both ends.
        ASSERT_LT (static_cast<unsigned> (processor.getSelectedPattern()), 16u);
        ASSERT_LT (static_cast<unsigned> (processor.getPlayingPattern()), 16u);
        ASSERT_LE (static_cast<unsigned> (processor.patternChangeQuantisation.load()), 2u);
        for (int p = 0; p < 16; ++p)
        {
            ASSERT_LE (static_cast<unsigned> (processor.getPatternDivision (p)), 4u);
            for (int t = 0; t < 8; ++t)
            {
                ASSERT_LE (processor.getStepMask (p, t), 0xFFFFu);
                ASSERT_LE (processor.getAccentMask (p, t), 0xFFFFu);
                ASSERT_GE (processor.getTrackLength (p, t), 1);
                ASSERT_LE (processor.getTrackLength (p, t), 16);
            }
        }
        for (int t = 0; t < 8; ++t)
            ASSERT_LE (static_cast<unsigned> (processor.getTrackNote (t)), 127u);
    }
}

//==============================================================================
TEST_F (PluginState, RestoreWhileTheAudioThreadPlays)
{
    TamborixAudioProcessor processor;
    // This renderer drives processor from the audio thread below while the main thread restores
    // and saves.
    BlockRenderer renderer (processor);

    TamborixAudioProcessor other;
    {
        BlockRenderer otherRenderer (other);
        makeEverythingDiffer (other, otherRenderer);
    }
    // busy holds every field away from its default and plain holds the defaults, so alternating
    // between them changes the whole model each time.
    const auto busy = saveState (other);
    const auto plain = saveState (processor);

    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            // Keeps rendering until the main thread is done and at least 50 blocks have been
            // played.
            for (int block = 0; !done.load() || block < 50; ++block)
            {
                juce::MidiBuffer input;
                // MIDI events on channels 1, 2, 16 and 10, with notes and a controller value that
                // change every block, so the audio thread handles MIDI input all through the
                // restores.
                input.addEvent (juce::MidiMessage::noteOn (1, 101, (juce::uint8)100), 0);
                input.addEvent (juce::MidiMessage::controllerEvent (2, 102, block % 128), 3);
                input.addEvent (juce::MidiMessage::noteOn (16, 12 + block % 16, (juce::uint8)100), 5);
                input.addEvent (juce::MidiMessage::noteOn (10, 36 + block % 8, (juce::uint8)100), 7);
                renderer.playBlock (256, 120.0, input);
            }
        });

    for (int i = 0; i < 40; ++i)
    {
        // Even iterations restore busy and odd ones restore plain, for 40 restores in all.
        const auto& state = i % 2 == 0 ? busy : plain;
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        // The result is discarded. The save runs only so that saving also overlaps with rendering.
        saveState (processor);
    }
    done.store (true);
    audio.join();

    // After the thread has stopped, one more restore must give exactly other's model, so nothing
    // the racing blocks did is left behind.
    processor.setStateInformation (busy.getData(), static_cast<int> (busy.getSize()));
    expectModelsEqual (processor, other);
}

TEST_F (PluginState, RestoreDropsAnArmedLearnAndBadDataKeepsIt)
{
    TamborixAudioProcessor processor;
    BlockRenderer renderer (processor);
    const auto state = saveState (processor);
    // Sends one note on channel 5 through a stopped block. Returns true only when the note was
    // consumed, with nothing passed through, and the learn then commits.
    const auto learnCaptures = [&] (int note)
    {
        juce::MidiBuffer input;
        input.addEvent (juce::MidiMessage::noteOn (5, note, (juce::uint8)100), 0);
        const auto passed = renderer.stopBlock (64, input);
        return passed.empty() && processor.commitMidiLearn();
    };

    processor.armMidiLearn (static_cast<int> (MidiAction::toggleMute), 3);
    // A complete restore disarms the armed learn, so the next note is not captured.
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_FALSE (learnCaptures (70));

    processor.armMidiLearn (static_cast<int> (MidiAction::toggleMute), 3);
    // One byte short is refused, so the learn stays armed and captures note 71.
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()) - 1);
    EXPECT_TRUE (learnCaptures (71));

    MidiBinding learned;
    // The learned binding is stored under the armed action and track.
    ASSERT_TRUE (processor.findBinding (static_cast<int> (MidiAction::toggleMute), 3, learned));
    EXPECT_EQ (learned.number, 71);
}

//==============================================================================
namespace
{
/** What a host learns of parameter changes: the last value told for each index. */
class HostParameterListener : public juce::AudioProcessorListener
{
public:
    // Keeps only the last value per index. A count of one in the map therefore means the index was
    // told at least once.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        told[index] = newValue;
    }
    // Other change notices are ignored. Only parameter values are checked.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> told;
};

// Restores the bytes of a block, the counterpart of saveState.
void restoreBlock (TamborixAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// Turns a hex string into the bytes it spells.
juce::MemoryBlock fromHex (const char* hex)
{
    juce::MemoryBlock block;
    block.loadFromHexString (hex);
    return block;
}

/** The stream with one byte put in after the first name, type or property,
    that reads exactly so; the name itself never becomes a juce::Identifier
    in this process. */
juce::MemoryBlock withByteAfterName (const juce::MemoryBlock& stream, const std::string& name, uint8_t byte)
{
    // The stream is copied into a std::string with an explicit size, so find works across the NUL
    // bytes inside it.
    const std::string bytes (static_cast<const char*> (stream.getData()), stream.getSize());
    // The trailing NUL anchors the match to a whole stored name and not to a prefix of a longer
    // one.
    const auto target = name + '\0';
    for (auto at = bytes.find (target); at != std::string::npos; at = bytes.find (target, at + 1))
    {
        // "Track" also ends "PatternTrack".
        if (at > 0 && juce::CharacterFunctions::isLetter (
                          static_cast<juce::juce_wchar> (static_cast<uint8_t> (bytes[at - 1]))))
            continue;

        auto damaged = bytes;
        // The byte goes just before the name's terminating NUL, so it becomes part of the name as
        // read.
        damaged.insert (at + name.size(), 1, static_cast<char> (byte));
        return juce::MemoryBlock (damaged.data(), damaged.size());
    }
    // Fails the test when the name is absent and returns the stream unchanged.
    ADD_FAILURE() << "no name " << name;
    return stream;
}
} // namespace

TEST_F (PluginState, RestoreLeavesEveryParameterExactlyAtItsSavedValueAndTellsTheHost)
{
    TamborixAudioProcessor source;
    for (auto t : {0, 3, 5})
        source.toggleTrackSwingEnabled (t);
    for (auto t : {1, 2, 7})
        source.toggleTrackRandomEnabled (t);
    source.setGlobalSwing (62.5f);
    source.setGlobalRandomness (10.0f);
    source.setGateMs (123.0f);
    source.setNormalVelocity (90);
    source.setAccentVelocity (110);
    const auto state = saveState (source);

    // A host (or an earlier test of one) leaves each switch between 0 and 1 on
    // the side the state gives, and every other parameter anywhere.
    TamborixAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto& saved = source.getParameters();
    // 21 parameters. Those from index 5 on are treated below as switches whose saved values must
    // be exactly 0 or 1.
    ASSERT_EQ (parameters.size(), 21);
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto isSwitch = i >= 5;
        const auto on = saved[i]->getValue() >= 0.5f;
        // Switches are left at 0.57 or 0.43, on the same side as the saved value but not exactly 0
        // or 1. Every other parameter goes to 0.3137. The restore must still set every parameter
        // to its exact value.
        parameters[i]->setValueNotifyingHost (isSwitch ? (on ? 0.57f : 0.43f) : 0.3137f);
    }

    HostParameterListener host;
    // The listener is attached only around the restore, so only the restore's notifications are
    // counted.
    processor.addListener (&host);
    restoreBlock (processor, state);
    processor.removeListener (&host);

    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (parameters[i]->getName (64));
        const auto expected = saved[i]->getValue();
        if (i >= 5)
        {
            ASSERT_TRUE (expected == 0.0f || expected == 1.0f);
        }
        EXPECT_EQ (parameters[i]->getValue(), expected);
        // Every parameter must be reported, including switches whose on or off side did not
        // change, and the last value told must be the saved one.
        ASSERT_EQ (host.told.count (i), 1u) << "the host was not told";
        EXPECT_EQ (host.told[i], expected);
    }
}

TEST_F (PluginState, InputsJucesReaderTakesForUndefinedBehaviourRestoreSafely)
{
    struct Case
    {
        const char* description;
        juce::MemoryBlock stream;
        // For accepted cases, check examines the processor. The after-save must then differ from
        // before and survive a further round trip unchanged.
        std::function<void (TamborixAudioProcessor&)> check; // empty: refused, nothing changes
    };

    TamborixAudioProcessor source;
    // The default saved stream that the stray-byte cases damage.
    const auto defaultState = saveState (source);

    const Case cases[]{
        {"a swing in text whose exponent overflows an int",
         fromHex (
             "54616d626f7269785374617465000101676c6f62616c5377696e6700010e053165323134373438333634380000"),
         [] (auto& p) { EXPECT_FLOAT_EQ (p.getGlobalSwing(), 50.0f); }},
        {"a track name held as a NaN",
         fromHex (
             "54616d626f726978537461746500000101547261636b000102696e64657800010501000000006e616d6500010904000"
             "000000000f87f00"),
         [] (auto& p) { EXPECT_EQ (p.getTrackName (0), "Kick"); }},
        {"one name twice with two empty binary values",
         fromHex ("54616d626f72697853746174650001027800010108780001010800"),
         {}},
        {"a name of the state twice with two empty binary values",
         fromHex ("54616d626f7269785374617465000102676174654d7300010108676174654d730001010800"),
         {}},
        {"the root's type with a stray byte", withByteAfterName (defaultState, "TamborixState", 0x80), {}},
        {"a property name with a stray byte", withByteAfterName (defaultState, "globalSwing", 0x80), {}},
        {"a child type with a stray byte", withByteAfterName (defaultState, "Track", 0x80), {}},
        {"a track property name with a stray byte", withByteAfterName (defaultState, "name", 0xC0), {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        TamborixAudioProcessor processor;
        {
            BlockRenderer renderer (processor);
            // Every case starts from a model whose fields all differ from defaults, so a refusal
            // leaves bytes that no restore could produce.
            makeEverythingDiffer (processor, renderer);
        }
        const auto before = saveState (processor);

        restoreBlock (processor, c.stream);
        const auto after = saveState (processor);
        if (!c.check)
        {
            EXPECT_EQ (after, before) << "a refused state changed the model";
            continue;
        }

        EXPECT_NE (after, before) << "the state was refused";
        c.check (processor);

        // What it took, it saves in a form it takes again, unchanged.
        EXPECT_TRUE (isPluginStateStream (after.getData(), after.getSize()));
        TamborixAudioProcessor other;
        restoreBlock (other, after);
        EXPECT_EQ (saveState (other), after);
    }

    // JUCE keeps every name it reads in one pool for the whole process, and a
    // name with a stray byte matches the clean one there: whatever was
    // restored before, another processor saves exactly what it always did.
    TamborixAudioProcessor later;
    // Compared against the golden file after every damaged name has been read in this process.
    const auto golden =
        juce::File (TAMBORIX_TEST_SOURCE_DIR).getChildFile ("engine/data/DefaultProcessorState.bin");
    juce::MemoryBlock expected;
    ASSERT_TRUE (golden.loadFileAsData (expected));
    EXPECT_EQ (saveState (later), expected);
}

TEST_F (PluginState, TrackNamesThatAreNotUtf8AreReadWithReplacementsAndExportAsReadableMaps)
{
    // U+FFFD, the replacement character.
    const juce::String replacement = juce::String::charToString (0xFFFD);
    const std::pair<const char*, juce::String> cases[]{
        // A surrogate: ED cannot be followed by A0, and A0 and 80 continue nothing.
        {"Kick\xED\xA0\x80", "Kick" + replacement + replacement + replacement},
        // Past U+10FFFF: the lead byte starts nothing, its three followers continue nothing.
        {"Kick\xF7\xBF\xBF\xBF", "Kick" + replacement + replacement + replacement + replacement},
        // Well-formed text beyond ASCII stays as it is.
        {"Caf\xC3\xA9 \xF0\x9F\xA5\x81", juce::String::fromUTF8 ("Caf\xC3\xA9 \xF0\x9F\xA5\x81")},
    };

    TamborixAudioProcessor source;
    const auto state = saveState (source);
    for (const auto& [bytes, expected] : cases)
    {
        SCOPED_TRACE (expected);

        // The name's bytes replace "Kick" in the stream, its value size adjusted.
        std::string stream (static_cast<const char*> (state.getData()), state.getSize());
        // The stored "Kick" value: a size byte of 6, covering the marker byte, the four letters
        // and the NUL, followed by those bytes.
        const std::string oldValue ("\x06\x05Kick\0", 7);
        const auto at = stream.find (oldValue);
        ASSERT_NE (at, std::string::npos);
        const std::string name (bytes);
        // The new size is the name's length plus 2, for the marker byte 0x05 and the terminating
        // NUL, as 6 was for "Kick".
        std::string newValue (1, static_cast<char> (name.size() + 2));
        newValue += '\x05' + name + '\0';
        stream.replace (at, oldValue.size(), newValue);

        TamborixAudioProcessor processor;
        processor.setStateInformation (stream.data(), static_cast<int> (stream.size()));
        EXPECT_EQ (processor.getTrackName (0), expected);

        // The export goes into the temporary home, so no real settings folder is touched.
        const auto file = home.home().getChildFile ("Exported.xml");
        ASSERT_TRUE (writeMidiMapFile (file, processor.exportMidiMap()));
        const auto text = file.loadFileAsString();
        // The export must not write the invalid code points as numeric character references, and
        // it must read back to the same names.
        EXPECT_FALSE (text.contains ("&#55296;") || text.contains ("&#2097151;")) << text;
        MidiMap readBack;
        ASSERT_TRUE (readMidiMapFile (file, readBack)) << text;
        EXPECT_EQ (readBack.trackNames[0], expected);

        // The replaced name saves as a valid stream, and saving again after a restore gives
        // identical bytes.
        const auto saved = saveState (processor);
        ASSERT_TRUE (isPluginStateStream (saved.getData(), saved.getSize()));
        TamborixAudioProcessor other;
        restoreBlock (other, saved);
        EXPECT_EQ (other.getTrackName (0), expected);
        EXPECT_EQ (saveState (other), saved);
    }
}

TEST_F (PluginState, ALaterVersionsFarLargerStateRestoresEverythingThisOneKnows)
{
    // A later version may keep a node for every step, more tracks, more values.
    struct Case
    {
        const char* description;
        int numTracks;
        int stepsPerTrack;
        int valuesPerStep;
    };
    // Each case gives the number of tracks, the number of Step nodes per PatternTrack and the
    // properties per Step.
    const Case cases[]{
        {"a node for each of 32 steps", 8, 32, 2},
        {"16 steps of 8 values each", 8, 16, 8},
        {"16 tracks", 16, 16, 2},
        {"16 tracks of 32 steps of a dozen values each", 16, 32, 12},
    };

    TamborixAudioProcessor original;
    {
        BlockRenderer renderer (original);
        makeEverythingDiffer (original, renderer);
    }
    const auto saved = saveState (original);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // A fresh tree per case, so the additions of one case never reach the next.
        auto state = savedTree (original);
        // Appends Step nodes that all carry the step number: "index", then "value1" and so on. For
        // 16 tracks, 32 steps and 12 values, 16 patterns get 8192 Step nodes and 98,304 properties
        // in all.
        const auto withSteps = [&] (juce::ValueTree patternTrack)
        {
            for (int step = 0; step < c.stepsPerTrack; ++step)
            {
                juce::ValueTree node ("Step");
                for (int v = 0; v < c.valuesPerStep; ++v)
                    node.setProperty (v == 0 ? juce::Identifier ("index")
                                             : juce::Identifier ("value" + juce::String (v)),
                                      step, nullptr);
                patternTrack.appendChild (node, nullptr);
            }
        };
        for (auto pattern : state)
        {
            if (!pattern.hasType ("Pattern"))
                continue;
            // Adds PatternTrack nodes beyond the processor's track count. With 8 tracks in a case,
            // nothing is added.
            for (int t = TamborixAudioProcessor::numTracks; t < c.numTracks; ++t)
                pattern.appendChild (juce::ValueTree ("PatternTrack", {{"index", t}, {"length", 16}}),
                                     nullptr);
            // Covers the added PatternTracks as well as the original eight.
            for (auto patternTrack : pattern)
                withSteps (patternTrack);
        }
        for (int t = TamborixAudioProcessor::numTracks; t < c.numTracks; ++t)
            state.appendChild (juce::ValueTree ("Track", {{"index", t}, {"name", "Later"}}), nullptr);

        TamborixAudioProcessor restored;
        restoreTree (restored, state);
        // Everything beyond what the processor knows is dropped, so the result equals the original
        // save byte for byte.
        EXPECT_EQ (saveState (restored), saved);
    }
}

TEST_F (PluginState, AStateBeyondTheBoundsIsRefusedWholeAndAFullOneIsNot)
{
    TamborixAudioProcessor processor;
    {
        BlockRenderer renderer (processor);
        makeEverythingDiffer (processor, renderer);
    }
    const auto before = saveState (processor);

    // Too many properties on one node: the whole state is refused and nothing changes.
    restoreBlock (processor, oversizedStates::withProperties (83000));
    EXPECT_EQ (saveState (processor), before) << "83,000 properties on one node";
    restoreBlock (processor, oversizedStates::withChildren ("Pattern", 2'000'000));
    EXPECT_EQ (saveState (processor), before) << "two million children";

    // As much as the bounds allow, none of it known: restored as a state
    // that holds nothing, every value at its default.
    // (Tracks without a node keep their flags, so both start alike.)
    TamborixAudioProcessor atTheBounds;
    restoreBlock (atTheBounds, oversizedStates::atTheBounds());
    TamborixAudioProcessor nothingKnown;
    // A bare root restores every value to its default.
    restoreTree (nothingKnown, juce::ValueTree ("TamborixState"));
    EXPECT_EQ (saveState (atTheBounds), saveState (nothingKnown));
    // The default model has a demo pattern in pattern 0. Finding it empty shows that the bounded
    // state was applied and not refused.
    EXPECT_TRUE (atTheBounds.isPatternEmpty (0)) << "refused: the demo pattern is still there";

    // Every binding slot taken: the most a real state holds.
    TamborixAudioProcessor full;
    // 128 bindings, all within range. Each has its own target, so no two share an action and
    // target. For example, i = 20 gives type 0, channel 5, number 20, action 8 and target 20.
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE (full.addBinding ({i % 2, 1 + i % 16, i, 1 + i % 13, i}));
    const auto fullState = saveState (full);
    // Restoring this state replaces the 14 bindings set up earlier with all 128, and the resave
    // matches byte for byte.
    restoreBlock (processor, fullState);
    EXPECT_EQ (bindingsOf (processor).size(), 128u);
    EXPECT_EQ (saveState (processor), fullState);
}
