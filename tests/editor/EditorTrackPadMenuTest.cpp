/*
 * Tests the track pad context menu: how buildTrackPadMenu lists and enables its items, and how
 * handleTrackPadMenuResult acts on a chosen id for a given track and pattern. Each test writes a
 * row's step and accent masks through the processor, then either builds the menu for a track or
 * feeds an id straight into the result handler. It then reads back masks, lengths, MIDI bindings,
 * the clipboard and the step buttons. Ids 1 to 11 are Configure, the two nudges, Copy, Paste,
 * Clear, Copy Accents and the four randomise items. The learn and clear-binding submenus use the
 * ids in trackLearnRows, and the last tests cover the configuration call-out and applyTrackConfig.
 */
#include "tests/editor/EditorMenuInspection.h"

#include "editor/TrackConfigPopup.h"
#include "tests/support/ComponentTesting.h"

#include <bit>

namespace
{
// Builds a mask with bit s set for each listed step, so {0, 4} gives 1 + 16 = 17; a repeated step
// sets the same bit once, and every step must stay below 32 for the shift to be defined.
constexpr uint32_t stepsOf (std::initializer_list<int> steps)
{
    uint32_t mask = 0;
    for (auto s : steps)
        mask |= uint32_t{1} << s;
    return mask;
}

// Pairs each per-track MIDI action with the text and the ids its items carry in the "MIDI Learn"
// and "Clear MIDI Binding" submenus.
struct TrackLearnRow
{
    MidiAction action;
    const char* text;
    int learnId;
    int clearId;
};

// Row order is the order both submenus must list their items; the ids are not one block per
// submenu, since learn uses 21-23 and 27-28 while clear uses 24-26 and 29-30.
const TrackLearnRow trackLearnRows[]{
    {MidiAction::selectTrack, "Select Track", 21, 24},
    {MidiAction::toggleMute, "Toggle Mute", 22, 25},
    {MidiAction::toggleSolo, "Toggle Solo", 23, 26},
    {MidiAction::toggleSwing, "Toggle Swing", 27, 29},
    {MidiAction::toggleRandomness, "Toggle Randomness", 28, 30},
};

// Depth-first, pre-order search: each child is tested before its own children, so the first match
// in child order wins; returns nullptr when no descendant has the type.
template <typename ComponentType>
ComponentType* findDescendant (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<ComponentType*> (child))
            return match;
        if (auto* deeper = findDescendant<ComponentType> (*child))
            return deeper;
    }
    return nullptr;
}
} // namespace

// Thin wrappers over the fixture's editor and processor, so that each test reads as row setup,
// menu build and menu choice.
class EditorTrackPadMenu : public EditorMenuFixture
{
protected:
    // Always builds the menu as opened on pattern 0.
    std::vector<MenuEntry> menuFor (int track) { return entriesOf (editor.buildTrackPadMenu (track, 0)); }

    void setRow (int pattern, int track, uint32_t steps, uint32_t accents)
    {
        processor.setPatternTrackMasks (pattern, track, steps, accents);
    }

    // Argument order is track, then pattern, then id, the same order the handler takes.
    void choose (int track, int pattern, int id) { editor.handleTrackPadMenuResult (track, pattern, id); }
};

//==============================================================================
TEST_F (EditorTrackPadMenu, ListsItsItemsInOrderWithTheirIdsAndNoTicks)
{
    // A row with a step and an accent on it still shows no ticks, so no item reflects row state by
    // a tick.
    setRow (0, 1, stepsOf ({0}), stepsOf ({0}));
    const auto entries = menuFor (1);

    EXPECT_EQ (
        textsOf (entries),
        juce::StringArray ({"Configure...", "---", "Nudge Left", "Nudge Right", "---", "Copy", "Paste",
                            "Clear", "Copy Accents to Siblings", "---", "Randomise Sparsely (1-33% fill)",
                            "Randomise Moderately (33-66% fill)", "Randomise Densely (66-100% fill)",
                            "True Random (0-100% fill)", "---", "MIDI Learn", "Clear MIDI Binding"}));

    // Zeros sit where the separators are, and the zero is never compared because separators are
    // accepted as they are; only the first 15 entries are checked here, and the two submenus at
    // the end are checked below.
    const int expectedIds[]{1, 0, 2, 3, 0, 4, 5, 6, 7, 0, 8, 9, 10, 11, 0};
    for (size_t i = 0; i < std::size (expectedIds); ++i)
        EXPECT_TRUE (entries[i].separator || entries[i].id == expectedIds[i]) << entries[i].text;

    for (const auto& entry : entries)
        EXPECT_FALSE (entry.ticked) << entry.text;

    for (const auto* title : {"MIDI Learn", "Clear MIDI Binding"})
    {
        SCOPED_TRACE (title);
        const auto* sub = findSubMenu (entries, title);
        ASSERT_NE (sub, nullptr);
        ASSERT_EQ (sub->subMenu.size(), std::size (trackLearnRows));
        for (size_t i = 0; i < std::size (trackLearnRows); ++i)
        {
            const auto& row = trackLearnRows[i];
            const auto& item = sub->subMenu[i];
            EXPECT_EQ (item.text, row.text);
            // The same item text carries its learn id in one submenu and its clear id in the
            // other.
            EXPECT_EQ (item.id, juce::String (title) == "MIDI Learn" ? row.learnId : row.clearId);
            EXPECT_FALSE (item.ticked);
        }
    }
}

TEST_F (EditorTrackPadMenu, EnablesEditingItemsFromTheRowAndTheClipboard)
{
    // The enabled array is indexed by id minus 2, so index 0 is Nudge Left and index 5 is Copy
    // Accents to Siblings.
    struct Case
    {
        const char* name;
        uint32_t steps;
        uint32_t accents;
        bool clipboardFilled;
        // Enabled states of ids 2 to 7.
        std::array<bool, 6> enabled;
    };
    // Read together, the cases show the rules: nudges and Copy need a set step, Paste needs a
    // filled clipboard, Clear needs a step or an accent, and Copy Accents needs an accent; "steps
    // without accents" therefore enables ids 2, 3, 4 and 6 only.
    const Case cases[]{
        {"empty row, empty clipboard", 0, 0, false, {false, false, false, false, false, false}},
        {"accents without steps", 0, stepsOf ({3}), false, {false, false, false, false, true, true}},
        {"steps without accents", stepsOf ({3}), 0, false, {true, true, true, false, true, false}},
        {"empty row, filled clipboard", 0, 0, true, {false, false, false, true, false, false}},
        {"steps and accents", stepsOf ({1, 2}), stepsOf ({2}), true, {true, true, true, true, true, true}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setRow (0, 4, c.steps, c.accents);
        // Writes the clipboard flag directly instead of copying a row, so that Paste depends only
        // on this flag.
        editor.trackClipboard.filled = c.clipboardFilled;

        const auto entries = menuFor (4);
        for (int id = 2; id <= 7; ++id)
            EXPECT_EQ (findEntry (entries, id)->enabled, c.enabled[(size_t)(id - 2)]) << "id " << id;
        // Configure and the four randomise items stay enabled whatever the row and clipboard hold.
        for (int id : {1, 8, 9, 10, 11})
            EXPECT_TRUE (findEntry (entries, id)->enabled) << "id " << id;
    }
}

TEST_F (EditorTrackPadMenu, EachClearItemIsEnabledExactlyByABindingOfItsActionForThisTrack)
{
    // For each action, bindings of all five actions on track 2 are removed first, so the only
    // binding present is the one just made.
    for (const auto& row : trackLearnRows)
    {
        SCOPED_TRACE (row.text);
        for (const auto& other : trackLearnRows)
            processor.removeBindings (static_cast<int> (other.action), 2);
        bind (5, 30 + static_cast<int> (row.action), row.action, 2);

        // Track 3 has no binding, so all of its clear items must be disabled, while on track 2
        // only the bound action's clear item is enabled.
        for (int track : {2, 3})
        {
            const auto entries = entriesOf (editor.buildTrackPadMenu (track, 0));
            for (const auto& item : findSubMenu (entries, "Clear MIDI Binding")->subMenu)
                EXPECT_EQ (item.enabled, track == 2 && item.id == row.clearId)
                    << "track " << track << " " << item.text;
            for (const auto& item : findSubMenu (entries, "MIDI Learn")->subMenu)
                EXPECT_TRUE (item.enabled);
        }
        // Removes the binding so it cannot leak into the next row's check.
        processor.removeBindings (static_cast<int> (row.action), 2);
    }
}

TEST_F (EditorTrackPadMenu, NudgesRotateStepsAndAccentsOverSixteenStepsKeepingTheLength)
{
    struct Case
    {
        int id;
        uint32_t steps;
        uint32_t accents;
        uint32_t expectedSteps;
        uint32_t expectedAccents;
    };
    // Left (id 2) moves every bit down one place and right (id 3) moves it up, wrapping over all
    // 16 steps even though the length is 8: {0, 4} nudged left gives {15, 3}. Accents rotate by
    // the same rule on their own, so in the second case the accent on 0 lands on 15.
    const Case cases[]{
        {2, stepsOf ({0, 4}), stepsOf ({4}), stepsOf ({3, 15}), stepsOf ({3})},
        {2, stepsOf ({15}), stepsOf ({0}), stepsOf ({14}), stepsOf ({15})},
        {3, stepsOf ({15}), stepsOf ({15}), stepsOf ({0}), stepsOf ({0})},
        {3, stepsOf ({0, 7}), stepsOf ({7}), stepsOf ({1, 8}), stepsOf ({8})},
    };

    processor.setTrackLength (0, 2, 8);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        setRow (0, 2, c.steps, c.accents);
        choose (2, 0, c.id);
        EXPECT_EQ (processor.getStepMask (0, 2), c.expectedSteps);
        EXPECT_EQ (processor.getAccentMask (0, 2), c.expectedAccents);
        // A nudge never touches the track length.
        EXPECT_EQ (processor.getTrackLength (0, 2), 8);
    }
}

TEST_F (EditorTrackPadMenu, SixteenNudgesInOneDirectionRestoreTheRow)
{
    const auto steps = stepsOf ({0, 3, 7, 15});
    const auto accents = stepsOf ({3, 15});
    for (int id : {2, 3})
    {
        SCOPED_TRACE (id);
        setRow (0, 6, steps, accents);
        // Sixteen single-step rotations bring every bit back to where it started.
        for (int i = 0; i < 16; ++i)
        {
            choose (6, 0, id);
            // The row is chosen so that no shorter rotation reproduces it, which makes the first
            // 15 results differ from the start.
            if (i < 15)
            {
                EXPECT_NE (processor.getStepMask (0, 6), steps);
            }
        }
        EXPECT_EQ (processor.getStepMask (0, 6), steps);
        EXPECT_EQ (processor.getAccentMask (0, 6), accents);
    }
}

TEST_F (EditorTrackPadMenu, CopyThenPasteMovesBothMasksAcrossPatternsAndTracks)
{
    setRow (0, 0, stepsOf ({0, 5, 9}), stepsOf ({5}));
    // The target track gets its own length of 7, which must survive the paste.
    processor.setTrackLength (1, 2, 7);

    choose (0, 0, 4);
    setRow (0, 0, 0, 0); // the clipboard holds a copy, not a reference
    // Paste targets pattern 1, both by selection and by the pattern passed to the handler.
    processor.selectPattern (1);
    choose (2, 1, 5);

    EXPECT_EQ (processor.getStepMask (1, 2), stepsOf ({0, 5, 9}));
    EXPECT_EQ (processor.getAccentMask (1, 2), stepsOf ({5}));
    EXPECT_EQ (processor.getTrackLength (1, 2), 7);
    // The clipboard stays filled after a paste, so Paste remains enabled on another track's menu.
    EXPECT_TRUE (findEntry (menuFor (3), 5)->enabled);
}

TEST_F (EditorTrackPadMenu, PasteWithAnEmptyClipboardDoesNothing)
{
    setRow (0, 3, stepsOf ({1}), stepsOf ({1}));
    // The fixture starts with an empty clipboard, so this Paste must leave the row as it was.
    choose (3, 0, 5);
    EXPECT_EQ (processor.getStepMask (0, 3), stepsOf ({1}));
    EXPECT_EQ (processor.getAccentMask (0, 3), stepsOf ({1}));
}

TEST_F (EditorTrackPadMenu, ClearActsOnThePatternOfOpeningWhileCopyAccentsUsesTheSelectedOne)
{
    setRow (0, 1, stepsOf ({2}), stepsOf ({2}));
    setRow (1, 1, stepsOf ({4, 6}), stepsOf ({6}));
    const auto openedOn = processor.getSelectedPattern();
    ASSERT_EQ (openedOn, 0);

    // The menu was opened on pattern 0, but pattern 1 is selected before the choices are handled.
    processor.selectPattern (1);
    choose (1, openedOn, 6);
    choose (1, openedOn, 7);

    // Clear used the pattern passed in (0), not the selected one.
    EXPECT_EQ (processor.getStepMask (0, 1), 0u);
    EXPECT_EQ (processor.getAccentMask (0, 1), 0u);
    // Copy Accents took track 1's accents from the selected pattern 1 ({6}) and wrote them to all
    // eight of its tracks. Pattern 0 stays free of accents, and the step mask of the source row is
    // left as it was.
    for (int t = 0; t < 8; ++t)
    {
        SCOPED_TRACE (t);
        EXPECT_EQ (processor.getAccentMask (1, t), stepsOf ({6}));
        EXPECT_EQ (processor.getAccentMask (0, t), 0u);
    }
    EXPECT_EQ (processor.getStepMask (1, 1), stepsOf ({4, 6}));
}

TEST_F (EditorTrackPadMenu, RowEditsRefreshTheStepButtonsOnlyWhileTheirPatternIsSelected)
{
    // Rebuilds a mask from the step buttons' toggle states, with bit s for button s, so it can be
    // compared with stepsOf values.
    const auto shownSteps = [this]
    {
        uint32_t shown = 0;
        for (size_t s = 0; s < editor.stepButtons.size(); ++s)
            if (editor.stepButtons[s].getToggleState())
                shown |= uint32_t{1} << s;
        return shown;
    };
    // Selecting track 2 and pattern 3 makes the step buttons show row (3, 2); the two update calls
    // are needed because the masks were written to the processor directly.
    processor.setSelectedTrack (2);
    processor.selectPattern (3);
    setRow (3, 2, stepsOf ({1, 9}), 0);
    setRow (4, 2, stepsOf ({5, 6, 7}), 0);
    editor.updateStepButtons();
    editor.updatePatternButtons();

    choose (2, 3, 3); // "Nudge Right" on the selected pattern shows at once
    // {1, 9} nudged right becomes {2, 10} in the buttons straight away.
    EXPECT_EQ (shownSteps(), stepsOf ({2, 10}));

    // Pattern 4 selected while the menu on pattern 3 was open: the row of 3 is
    // cleared, its button goes dark, and the step buttons are left alone.
    processor.selectPattern (4);
    choose (2, 3, 6);
    EXPECT_EQ (processor.getStepMask (3, 2), 0u);
    EXPECT_FALSE (editor.patternButtons[3].hasContent);
    EXPECT_EQ (shownSteps(), stepsOf ({2, 10}));
}

TEST_F (EditorTrackPadMenu, ClearingABindingTakesItOutOfThePadTooltipAtOnce)
{
    // Binds Toggle Mute on track 2, which puts a "Mute:" line into that pad's tooltip.
    bind (1, 60, MidiAction::toggleMute, 2);
    editor.updateTrackPads();
    ASSERT_TRUE (editor.trackPads[2].getTooltip().contains ("Mute:"));

    // Id 25 is the clear item for Toggle Mute, per trackLearnRows.
    choose (2, 0, 25);

    EXPECT_FALSE (editor.trackPads[2].getTooltip().contains ("Mute:"));
}

TEST_F (EditorTrackPadMenu, RandomiseItemsSetTheirNumberOfStepsWithAccentsOnlyOnSetSteps)
{
    // lowest and highest bound the number of set steps each randomise id may draw: 1-5, 6-10 and
    // 11-16 of 16 steps, and 0-16 for True Random.
    struct Case
    {
        int id;
        int lowest;
        int highest;
    };
    // A length of 4 shows that drawing still uses all sixteen steps and leaves the length alone.
    processor.setTrackLength (0, 5, 4);

    for (const auto& c : {Case{8, 1, 5}, Case{9, 6, 10}, Case{10, 11, 16}, Case{11, 0, 16}})
    {
        SCOPED_TRACE (c.id);
        // One slot for each possible count from 0 to 16.
        std::array<bool, 17> countsSeen{};
        auto beyondLength = false;
        // 400 draws make it very likely that every allowed count and at least one step past index
        // 3 turn up.
        for (int run = 0; run < 400; ++run)
        {
            choose (5, 0, c.id);
            const auto steps = processor.getStepMask (0, 5);
            const auto accents = processor.getAccentMask (0, 5);
            const auto count = std::popcount (steps);
            ASSERT_GE (count, c.lowest);
            ASSERT_LE (count, c.highest);
            // Accents may only sit on steps that are set.
            ASSERT_EQ (accents & ~steps, 0u) << "accent on a step that is off";
            // No bit above step 15 is ever set.
            ASSERT_EQ (steps & ~0xFFFFu, 0u);
            countsSeen[(size_t)count] = true;
            beyondLength = beyondLength || (steps & ~0xFu) != 0;
        }
        // True Random is skipped in the full coverage check because sixteen even draws rarely give
        // counts near 0 or 16.
        if (c.id != 11)
        {
            for (int n = c.lowest; n <= c.highest; ++n)
                EXPECT_TRUE (countsSeen[(size_t)n]) << "count " << n << " never drawn";
        }
        EXPECT_TRUE (beyondLength) << "steps are drawn among all sixteen";
        EXPECT_EQ (processor.getTrackLength (0, 5), 4);
    }
}

TEST_F (EditorTrackPadMenu, RandomiseDrawsInAFixedOrderFromTheSharedGenerator)
{
    // Count, then step indices until enough distinct ones, then one accent draw
    // per set step in ascending order; True Random draws sixteen booleans first.
    const auto expectedRow = [] (juce::Random random, int id)
    {
        // Takes the generator by value, so its draws replay exactly what the editor drew from a
        // generator with the same seed.
        uint32_t steps = 0;
        if (id == 11)
        {
            for (int s = 0; s < 16; ++s)
                if (random.nextBool())
                    steps |= 1u << s;
        }
        else
        {
            // Models only ids 8 and 11, the two the loop uses: a count of 1 to 5, then indices
            // drawn until that many distinct bits are set; repeated indices cost extra draws.
            const auto count = 1 + random.nextInt (5);
            while (std::popcount (steps) < count)
                steps |= 1u << random.nextInt (16);
        }
        // One nextFloat per set step, in ascending order, with an accent chance of 0.25 for id 8
        // and 0.5 for id 11.
        uint32_t accents = 0;
        for (int s = 0; s < 16; ++s)
            if ((steps >> s & 1u) != 0 && random.nextFloat() < (id == 8 ? 0.25f : 0.5f))
                accents |= 1u << s;
        return std::pair{steps, accents};
    };

    for (int id : {8, 11})
        for (juce::int64 seed : {1, 42, 12345})
        {
            SCOPED_TRACE (juce::String (id) + " seed " + juce::String (seed));
            // Seeds the shared system generator, which the editor draws from, so its sequence
            // matches a fresh Random with the same seed.
            juce::Random::getSystemRandom().setSeed (seed);
            choose (0, 0, id);
            const auto [steps, accents] = expectedRow (juce::Random (seed), id);
            EXPECT_EQ (processor.getStepMask (0, 0), steps);
            EXPECT_EQ (processor.getAccentMask (0, 0), accents);
        }
    // Reseeds randomly so later tests do not run on a fixed sequence.
    juce::Random::getSystemRandom().setSeedRandomly();
}

TEST_F (EditorTrackPadMenu, LearnItemsArmTheirActionForThisTrack)
{
    for (const auto& row : trackLearnRows)
    {
        SCOPED_TRACE (row.text);
        // Arms learning for the row's action on track 6; the next note-on becomes the binding.
        choose (6, 0, row.learnId);
        // Each row uses its own note number so a stale binding cannot pass for a new one.
        ASSERT_TRUE (learnFrom (noteOn (2, 50 + row.learnId)));

        MidiBinding learned;
        ASSERT_TRUE (processor.findBinding (static_cast<int> (row.action), 6, learned));
        EXPECT_EQ (learned.channel, 2);
        EXPECT_EQ (learned.number, 50 + row.learnId);
    }
}

TEST_F (EditorTrackPadMenu, ClearItemsRemoveOnlyTheirActionOnThisTrack)
{
    // Two tracks with Toggle Mute and a second action on track 2 show that clearing touches only
    // one action on one track.
    bind (1, 60, MidiAction::toggleMute, 2);
    bind (1, 61, MidiAction::toggleMute, 3);
    bind (1, 62, MidiAction::toggleSolo, 2);

    choose (2, 0, 25);

    EXPECT_FALSE (hasBinding (MidiAction::toggleMute, 2));
    EXPECT_TRUE (hasBinding (MidiAction::toggleMute, 3));
    EXPECT_TRUE (hasBinding (MidiAction::toggleSolo, 2));

    for (const auto& row : trackLearnRows)
    {
        SCOPED_TRACE (row.text);
        bind (4, 70, row.action, 7);
        choose (7, 0, row.clearId);
        EXPECT_FALSE (hasBinding (row.action, 7));
    }
}

TEST_F (EditorTrackPadMenu, DismissedOrUnknownIdsChangeNothing)
{
    setRow (0, 1, stepsOf ({1, 2}), stepsOf ({2}));
    bind (1, 60, MidiAction::toggleMute, 1);

    // 0 is a dismissed menu; 12, 20, 31 and -1 fall outside every id the menu assigns.
    for (int id : {0, 12, 20, 31, -1})
        choose (1, 0, id);

    EXPECT_EQ (processor.getStepMask (0, 1), stepsOf ({1, 2}));
    EXPECT_EQ (processor.getAccentMask (0, 1), stepsOf ({2}));
    EXPECT_TRUE (hasBinding (MidiAction::toggleMute, 1));
    // Nothing was copied and nothing was armed, so the clipboard stays empty and a note-on is not
    // learned.
    EXPECT_FALSE (editor.trackClipboard.filled);
    EXPECT_FALSE (learnFrom (noteOn (1, 99)));
}

//==============================================================================
TEST_F (EditorTrackPadMenu, ConfigurationMarksTheMapModifiedOnlyWhenSomethingChanges)
{
    struct Case
    {
        const char* name;
        juce::String newName;
        int newNote;
        bool modified;
        // storedNote is what the processor keeps; an out-of-range note of 200 is clamped to 127
        // and still counts as a change.
        int storedNote;
    };
    const auto name = processor.getTrackName (3);
    const auto note = processor.getTrackNote (3);
    const Case cases[]{
        {"unchanged", name, note, false, note},
        {"name only", "Cowbell", note, true, note},
        {"note only", name, note + 1, true, note + 1},
        {"note out of range", name, 200, true, 127},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reloading the map clears the modified flag and restores track 3's name and note, which
        // the "unchanged" and "note only" expectations rely on.
        processor.loadMidiMap ("Chromatic.xml");
        ASSERT_FALSE (processor.isMidiMapModified());

        editor.applyTrackConfig (3, c.newName, c.newNote);
        EXPECT_EQ (processor.isMidiMapModified(), c.modified);
        EXPECT_EQ (processor.getTrackName (3), c.newName);
        EXPECT_EQ (processor.getTrackNote (3), c.storedNote);
    }
}

TEST_F (EditorTrackPadMenu, ConfigureOpensACallOutOnTheEditorWhoseOkAppliesToTheTrack)
{
    processor.setTrackName (2, "Snare");
    // Id 1 is Configure, which opens the call-out instead of changing anything at once.
    choose (2, 0, 1);

    auto* box = findDescendant<juce::CallOutBox> (editor);
    ASSERT_NE (box, nullptr);
    // The box is placed on the editor itself, so it goes away with the editor.
    EXPECT_EQ (box->getParentComponent(), &editor);
    auto* popup = findDescendant<TrackConfigPopup> (*box);
    ASSERT_NE (popup, nullptr);

    auto* nameEditor = findDescendant<juce::TextEditor> (*popup);
    ASSERT_NE (nameEditor, nullptr);
    EXPECT_EQ (nameEditor->getText(), "Snare");
    // Padding with spaces shows that OK stores the name trimmed.
    nameEditor->setText ("  Rim  ");

    auto* ok = componentTesting::findButton (*popup, "OK");
    ASSERT_NE (ok, nullptr);
    // Calls the button's handler directly instead of simulating a mouse click.
    ok->onClick();

    EXPECT_EQ (processor.getTrackName (2), "Rim");

    // "OK" also closes the box, which then deletes itself and the popup.
    componentTesting::runPendingMessages();
    EXPECT_EQ (findDescendant<juce::CallOutBox> (editor), nullptr);
}

TEST_F (EditorTrackPadMenu, ACallOutLeftOpenAfterItsEditorIsGoneChangesNothing)
{
    // A second editor of its own, so destroying it leaves the fixture's editor untouched.
    auto otherEditor = std::make_unique<TamborixAudioProcessorEditor> (processor);
    otherEditor->handleTrackPadMenuResult (4, 0, 1);
    auto* box = findDescendant<juce::CallOutBox> (*otherEditor);
    ASSERT_NE (box, nullptr);
    auto* popup = findDescendant<TrackConfigPopup> (*box);
    findDescendant<juce::TextEditor> (*popup)->setText ("Gone");

    otherEditor.reset();
    // The popup outlives the editor here; pressing OK then must not rename track 4.
    componentTesting::findButton (*popup, "OK")->onClick();

    EXPECT_NE (processor.getTrackName (4), "Gone");
    // Runs the deferred cleanup of the box before the test ends.
    componentTesting::runPendingMessages();
}
