/*
 * Tests the MIDI-learn menus of step buttons and knobs without putting them on screen. Each test
 * either builds a menu through the editor and flattens it with entriesOf into nested MenuEntry
 * records, then checks texts, ids, enable and tick states, or it calls the editor's result handler
 * with an id as a click would. To check learning, the test arms through the handler, passes one
 * message through learnFrom, which runs a block and then commits, and looks the binding up on the
 * processor by action and target. Every test gets a fresh processor and editor from the fixture.
 */
#include "tests/editor/EditorMenuInspection.h"

using EditorLearnMenus = EditorMenuFixture;

//==============================================================================
TEST_F (EditorLearnMenus, StepMenuHoldsTwoSubmenusWithLearnItemsEnabledAndClearItemsOff)
{
    // Step 5 has no bindings in the fresh processor, so both clear items are expected off.
    const auto entries = entriesOf (editor.buildStepMenu (5));

    ASSERT_EQ (textsOf (entries), juce::StringArray ({"MIDI Learn", "Clear MIDI Binding"}));
    for (const auto& entry : entries)
        EXPECT_TRUE (entry.hasSubMenu);

    const auto& learn = entries[0].subMenu;
    const auto& clear = entries[1].subMenu;
    ASSERT_EQ (textsOf (learn), juce::StringArray ({"Toggle Step", "Toggle Accent"}));
    ASSERT_EQ (textsOf (clear), juce::StringArray ({"Toggle Step", "Toggle Accent"}));

    // The ids run flat across both submenus: 1 and 2 arm learning, 3 and 4 clear. The step handler
    // therefore tells items apart by id alone.
    const std::vector<std::tuple<const MenuEntry*, int, bool>> expected{
        {&learn[0], 1, true}, {&learn[1], 2, true}, {&clear[0], 3, false}, {&clear[1], 4, false}};
    for (const auto& [entry, id, enabled] : expected)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (entry->id, id);
        EXPECT_EQ (entry->enabled, enabled);
        EXPECT_FALSE (entry->ticked);
    }
}

TEST_F (EditorLearnMenus, StepMenuClearItemsFollowOnlyThisStepsBindings)
{
    // Both bindings are on channel 1 and differ only in note; targets 3 and 4 are step indexes.
    bind (1, 60, MidiAction::toggleStep, 3);
    bind (1, 61, MidiAction::toggleAccent, 4);

    struct Case
    {
        int step;
        bool stepClearEnabled;
        bool accentClearEnabled;
    };
    // Step 2 has no binding, step 3 only a toggle-step one and step 4 only an accent one, so each
    // clear item follows its own action on its own step.
    for (const auto& c : {Case{2, false, false}, Case{3, true, false}, Case{4, false, true}})
    {
        SCOPED_TRACE (c.step);
        const auto clear =
            findSubMenu (entriesOf (editor.buildStepMenu (c.step)), "Clear MIDI Binding")->subMenu;
        EXPECT_EQ (clear[0].enabled, c.stepClearEnabled);
        EXPECT_EQ (clear[1].enabled, c.accentClearEnabled);
    }
}

TEST_F (EditorLearnMenus, StepClearItemsRemoveOnlyTheirActionForThisStep)
{
    // Toggle step on step 3 is bound twice, on channels 1 and 2, so id 3 must remove both while
    // the same action on step 4 and the accent on step 3 survive.
    bind (1, 60, MidiAction::toggleStep, 3);
    bind (2, 60, MidiAction::toggleStep, 3);
    bind (1, 61, MidiAction::toggleStep, 4);
    bind (1, 62, MidiAction::toggleAccent, 3);

    // Step 3 with id 3 means Clear MIDI Binding, then Toggle Step.
    editor.handleStepMenuResult (3, 3);

    EXPECT_FALSE (hasBinding (MidiAction::toggleStep, 3));
    EXPECT_TRUE (hasBinding (MidiAction::toggleStep, 4));
    EXPECT_TRUE (hasBinding (MidiAction::toggleAccent, 3));

    // Id 4 clears the accent binding of step 3 only.
    editor.handleStepMenuResult (3, 4);
    EXPECT_FALSE (hasBinding (MidiAction::toggleAccent, 3));
    EXPECT_TRUE (hasBinding (MidiAction::toggleStep, 4));
}

TEST_F (EditorLearnMenus, StepLearnItemsBindTheNextSourceToThatStep)
{
    struct Case
    {
        int id;
        MidiAction action;
        juce::MidiMessage message;
    };
    // One note-on and one controller cover both binding types: type 1 with the controller number
    // for a controller, type 0 with the note number for a note.
    const Case cases[]{{1, MidiAction::toggleStep, noteOn (4, 70)},
                       {2, MidiAction::toggleAccent, controller (2, 21, 0)}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Arms learning for step 9; the binding only exists once learnFrom has run a block and
        // committed.
        editor.handleStepMenuResult (9, c.id);
        ASSERT_TRUE (learnFrom (c.message));

        MidiBinding learned;
        ASSERT_TRUE (processor.findBinding (static_cast<int> (c.action), 9, learned));
        EXPECT_EQ (learned.type, c.message.isController() ? 1 : 0);
        EXPECT_EQ (learned.channel, c.message.getChannel());
        EXPECT_EQ (learned.number,
                   c.message.isController() ? c.message.getControllerNumber() : c.message.getNoteNumber());
    }
}

TEST_F (EditorLearnMenus, ALaterLearnItemReplacesAPendingOne)
{
    // Swing learn is armed with knob id 1, then accent learn on step 6 with id 2, before any
    // message arrives.
    editor.handleControlMidiLearnMenuResult (static_cast<int> (MidiAction::setGlobalSwing), 1);
    editor.handleStepMenuResult (6, 2);

    // The single note is taken by the later arming alone.
    ASSERT_TRUE (learnFrom (noteOn (1, 50)));

    EXPECT_TRUE (hasBinding (MidiAction::toggleAccent, 6));
    EXPECT_FALSE (hasBinding (MidiAction::setGlobalSwing, 0));
}

TEST_F (EditorLearnMenus, KnobMenuClearItemLooksOnlyAtTargetZero)
{
    // The loop covers action numbers 9 to 13, each used as a knob's action.
    for (int action = 9; action <= 13; ++action)
    {
        SCOPED_TRACE (action);
        // The stray binding uses notes 49 to 53 and target 5, and the real one below uses notes 69
        // to 73, so the two never collide on channel 3.
        const auto stray = noteBinding (3, 40 + action, static_cast<MidiAction> (action), 5);
        ASSERT_TRUE (processor.addBinding (stray));

        auto entries = entriesOf (editor.buildControlMidiLearnMenu (action));
        ASSERT_EQ (textsOf (entries), juce::StringArray ({"MIDI Learn", "Clear MIDI Binding"}));
        EXPECT_EQ (entries[0].id, 1);
        EXPECT_EQ (entries[1].id, 2);
        EXPECT_TRUE (entries[0].enabled);
        EXPECT_FALSE (entries[1].enabled) << "a binding with another target must not count";
        EXPECT_FALSE (entries[0].ticked || entries[1].ticked);

        bind (3, 60 + action, static_cast<MidiAction> (action), 0);
        entries = entriesOf (editor.buildControlMidiLearnMenu (action));
        EXPECT_TRUE (entries[1].enabled);

        // Id 2 removes only the target-0 binding; the target-5 stray must stay.
        editor.handleControlMidiLearnMenuResult (action, 2);
        EXPECT_FALSE (hasBinding (static_cast<MidiAction> (action), 0));
        EXPECT_TRUE (hasBinding (static_cast<MidiAction> (action), 5));
    }
}

TEST_F (EditorLearnMenus, KnobLearnItemBindsTheKnobActionWithTargetZero)
{
    for (int action = 9; action <= 13; ++action)
    {
        SCOPED_TRACE (action);
        // Id 1 arms learning; the controller numbers run 19 to 23 with value 64.
        editor.handleControlMidiLearnMenuResult (action, 1);
        ASSERT_TRUE (learnFrom (controller (1, 10 + action, 64)));

        MidiBinding learned;
        ASSERT_TRUE (processor.findBinding (action, 0, learned));
        EXPECT_EQ (learned.type, 1);
        EXPECT_EQ (learned.number, 10 + action);
    }
}

TEST_F (EditorLearnMenus, DismissedOrUnknownIdsChangeNothing)
{
    bind (1, 60, MidiAction::toggleStep, 2);
    bind (1, 61, MidiAction::setGateMs, 0);

    // 0 is what a dismissed menu returns; 5, -1 and 300 lie outside both the step ids 1 to 4 and
    // the knob ids 1 and 2.
    for (int id : {0, 5, -1, 300})
    {
        SCOPED_TRACE (id);
        editor.handleStepMenuResult (2, id);
        editor.handleControlMidiLearnMenuResult (static_cast<int> (MidiAction::setGateMs), id);
    }

    EXPECT_TRUE (hasBinding (MidiAction::toggleStep, 2));
    EXPECT_TRUE (hasBinding (MidiAction::setGateMs, 0));
    EXPECT_FALSE (learnFrom (noteOn (1, 99))) << "nothing may have been armed";
}
