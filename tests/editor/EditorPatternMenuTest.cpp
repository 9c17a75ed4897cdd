/*
 * Tests the pattern button's context menu: which items it lists and enables, and what Copy, Paste,
 * Duplicate, Clear, MIDI Learn and Clear MIDI Binding do once their ids reach
 * handlePatternMenuResult. PatternMenu installs a BoxRecordingLookAndFeel so confirmation boxes
 * are recorded rather than shown. answerPendingBox runs the message queue to let a requested box
 * appear, and the tests then call the editor's confirm handlers with a button index directly.
 * PatternMenuOnScreen turns the boxes into real windows and answers them with keys, button clicks
 * and window closing. Patterns are compared as whole PatternContent snapshots of steps, accents,
 * lengths and division.
 */
#include "tests/editor/RecordingAlertLook.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/ComponentTesting.h"
#include "tests/support/MidiInput.h"
#include "tests/support/RealDisplay.h"
#include "tests/support/TemporaryHome.h"

#include "editor/TamborixAudioProcessorEditor.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace componentTesting;

namespace
{
/** One entry of a popup menu as the user sees it. */
struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
    bool separator;

    // The defaulted comparison covers every field, including id and enabled state, so a whole menu
    // compares as one vector.
    bool operator== (const MenuEntry&) const = default;

    // gtest calls PrintTo to show entries readably in failure messages.
    friend void PrintTo (const MenuEntry& e, std::ostream* os)
    {
        if (e.separator)
            *os << "separator";
        else
            *os << e.id << " \"" << e.text << "\"" << (e.enabled ? "" : " disabled")
                << (e.ticked ? " ticked" : "");
    }
};

std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators get id 0 and enabled true, so they equal the separator constant below;
        // submenus are not followed.
        if (item.isSeparator)
            entries.push_back ({0, {}, true, false, true});
        else
            entries.push_back ({item.itemID, item.text, item.isEnabled, item.isTicked, false});
    }
    return entries;
}

/** A processor with an editor on it, in a private home, with every pattern
    empty to start with (the processor writes a demo pattern into pattern 0). */
class PatternMenu : public ThemeRestoringTest
{
protected:
    void SetUp() override
    {
        processor.clearPattern (0);
        // Confirmation boxes the editor requests go through this look and feel and are recorded.
        juce::LookAndFeel::setDefaultLookAndFeel (&boxLook);
    }

    void TearDown() override
    {
        // Pending boxes and callbacks run while the editor still exists; the editor is destroyed
        // before the default look and feel is cleared.
        runPendingMessages();
        editor.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        ThemeRestoringTest::TearDown();
    }

    /** Gives every track of the pattern its own masks and length, and the
        pattern a division, all different from an empty pattern's. */
    void fillPattern (int pattern)
    {
        for (int t = 0; t < 8; ++t)
        {
            // Shift binds tighter than |. Example for pattern 6, track 2: steps are 0x0404 | 6 =
            // 0x0406 and accents 0x8000 >> 2 = 0x2000.
            processor.setPatternTrackMasks (pattern, t, 0x0101u << t | static_cast<uint32_t> (pattern),
                                            0x8000u >> t);
            // The length is 9 + t minus 0 to 2, so it stays within 7 to 16; for pattern 6, track 2
            // it is 11.
            processor.setTrackLength (pattern, t, 9 + t - pattern % 3);
        }
        // Divisions cycle 1 to 4 by pattern, so pattern 6 gets 3.
        processor.setPatternDivision (pattern, 1 + pattern % 4);
    }

    struct PatternContent
    {
        std::array<uint32_t, 8> steps{};
        std::array<uint32_t, 8> accents{};
        std::array<int, 8> lengths{};
        int division = 0;
        bool operator== (const PatternContent&) const = default;
    };

    PatternContent contentOf (int pattern) const
    {
        PatternContent content;
        for (int t = 0; t < 8; ++t)
        {
            const auto i = static_cast<size_t> (t);
            content.steps[i] = processor.getStepMask (pattern, t);
            content.accents[i] = processor.getAccentMask (pattern, t);
            content.lengths[i] = processor.getTrackLength (pattern, t);
        }
        content.division = processor.getPatternDivision (pattern);
        return content;
    }

    std::vector<PatternContent> bankContent() const
    {
        std::vector<PatternContent> bank;
        for (int p = 0; p < 16; ++p)
            bank.push_back (contentOf (p));
        return bank;
    }

    // Matches what these tests expect of an empty pattern: no steps or accents, length 16 on every
    // track and division 2.
    static PatternContent emptyContent()
    {
        PatternContent content;
        content.lengths.fill (16);
        content.division = 2;
        return content;
    }

    /** Lets the confirmation box that the last result asked for come up and
        answer; returns what it showed. */
    std::optional<RecordedBox> answerPendingBox()
    {
        // Counting the recorded boxes before and after keeps an earlier box from passing as the
        // new one.
        const auto before = boxLook.boxes.size();
        runPendingMessages();
        if (boxLook.boxes.size() == before)
            return std::nullopt;
        return boxLook.boxes.back();
    }

    void bindNoteToSelectPattern (int pattern, int note)
    {
        ASSERT_TRUE (processor.addBinding (noteBinding (1, note, MidiAction::selectPattern, pattern)));
    }

    bool hasSelectBinding (int pattern) const
    {
        MidiBinding unused;
        return processor.findBinding (static_cast<int> (MidiAction::selectPattern), pattern, unused);
    }

    BoxRecordingLookAndFeel boxLook;
    TemporaryHome home;
    TamborixAudioProcessor processor;
    std::unique_ptr<TamborixAudioProcessorEditor> editor =
        std::make_unique<TamborixAudioProcessorEditor> (processor);
};

MenuEntry item (int id, const char* text, bool enabled)
{
    return {id, text, enabled, false, false};
}

const MenuEntry separator{0, {}, true, false, true};
} // namespace

//==============================================================================
// The menu's items

TEST_F (PatternMenu, OnAnEmptyPatternWithNothingCopiedOnlyLearnIsEnabled)
{
    // Pattern 4 is empty and nothing has been copied.
    EXPECT_EQ (
        entriesOf (editor->buildPatternMenu (4)),
        (std::vector<MenuEntry>{item (1, "Copy", false), item (2, "Paste", false),
                                item (3, "Duplicate", false), separator, item (4, "Clear", false), separator,
                                item (10, "MIDI Learn", true), item (11, "Clear MIDI Binding", false)}));
}

TEST_F (PatternMenu, EnableStatesFollowThePatternTheClipboardAndTheBindings)
{
    // The binding on pattern 9 shows that the Clear MIDI Binding item counts only the menu's own
    // pattern.
    fillPattern (6);
    editor->copyPatternToClipboard (6);
    bindNoteToSelectPattern (6, 60);
    bindNoteToSelectPattern (9, 61);

    EXPECT_EQ (
        entriesOf (editor->buildPatternMenu (6)),
        (std::vector<MenuEntry>{item (1, "Copy", true), item (2, "Paste", true), item (3, "Duplicate", true),
                                separator, item (4, "Clear", true), separator, item (10, "MIDI Learn", true),
                                item (11, "Clear MIDI Binding", true)}));

    // Another pattern: empty, but the clipboard is filled; its binding is its own.
    EXPECT_EQ (
        entriesOf (editor->buildPatternMenu (7)),
        (std::vector<MenuEntry>{item (1, "Copy", false), item (2, "Paste", true),
                                item (3, "Duplicate", false), separator, item (4, "Clear", false), separator,
                                item (10, "MIDI Learn", true), item (11, "Clear MIDI Binding", false)}));
}

TEST_F (PatternMenu, AccentsWithoutStepsCountAsEmpty)
{
    // Track 5 has every accent set, no steps and length 3, yet Copy, Duplicate and Clear stay
    // disabled.
    processor.setPatternTrackMasks (2, 5, 0, 0xFFFF);
    processor.setTrackLength (2, 5, 3);

    const auto entries = entriesOf (editor->buildPatternMenu (2));
    for (const auto id : {1, 3, 4})
    {
        const auto found =
            std::find_if (entries.begin(), entries.end(), [id] (auto& e) { return e.id == id; });
        ASSERT_NE (found, entries.end());
        EXPECT_FALSE (found->enabled) << "item " << id;
    }
}

TEST_F (PatternMenu, DuplicateIsDisabledOnlyWhenEveryOtherPatternHoldsSteps)
{
    // Every pattern except 11 holds steps, so pattern 11 is the only free place for a duplicate.
    for (int p = 0; p < 16; ++p)
        if (p != 11)
            fillPattern (p);
    // Index 2 is Duplicate.
    EXPECT_TRUE (entriesOf (editor->buildPatternMenu (3))[2].enabled); // pattern 11 is free

    fillPattern (11);
    const auto entries = entriesOf (editor->buildPatternMenu (3));
    EXPECT_EQ (entries[2], item (3, "Duplicate", false));
    // Copy and Clear stay enabled when only Duplicate has nowhere to go.
    EXPECT_TRUE (entries[0].enabled);
    EXPECT_TRUE (entries[4].enabled);
}

//==============================================================================
// Copy and paste

TEST_F (PatternMenu, CopyThenPasteIntoAnEmptyPatternWritesEverythingAtOnce)
{
    fillPattern (0);
    const auto copied = contentOf (0);

    // Id 1 copies pattern 0.
    editor->handlePatternMenuResult (0, 1);
    fillPattern (1);
    processor.clearPattern (0); // the clipboard keeps what was copied

    // Id 2 pastes into empty pattern 5, which needs no box.
    editor->handlePatternMenuResult (5, 2);

    EXPECT_EQ (contentOf (5), copied);
    EXPECT_FALSE (answerPendingBox().has_value());
}

TEST_F (PatternMenu, CopyTakesTheLengthsAndDivisionOfAPatternWithoutSteps)
{
    // Pattern 8 has no steps, but length 5 on track 3 and division 0, which copying must still
    // carry.
    processor.setTrackLength (8, 3, 5);
    processor.setPatternDivision (8, 0);
    fillPattern (9);

    // Direct calls skip the menu and any confirmation box, so paste overwrites filled pattern 9 at
    // once.
    editor->copyPatternToClipboard (8);
    editor->pastePatternFromClipboard (9);

    auto expected = emptyContent();
    expected.lengths[3] = 5;
    expected.division = 0;
    EXPECT_EQ (contentOf (9), expected);
}

TEST_F (PatternMenu, PasteIntoTheSelectedPatternShowsItsStepsAndDivisionAtOnce)
{
    fillPattern (0);
    processor.setPatternDivision (0, 4);
    editor->copyPatternToClipboard (0);
    // Track 3 and pattern 5 are selected and the widgets refreshed, so they show the empty pattern
    // before the paste.
    processor.setSelectedTrack (3);
    processor.selectPattern (5);
    editor->updateStepButtons();
    editor->updateDivisionLabel();
    editor->updatePatternButtons();

    editor->handlePatternMenuResult (5, 2); // pattern 5 is empty: no box

    // Pattern 5 now equals pattern 0, so pattern 0's track 3 gives the expected buttons.
    const auto steps = processor.getStepMask (0, 3);
    const auto length = processor.getTrackLength (0, 3);
    for (int s = 0; s < 16; ++s)
    {
        SCOPED_TRACE (s);
        const auto& button = editor->stepButtons[static_cast<size_t> (s)];
        EXPECT_EQ (button.getToggleState(), ((steps >> s) & 1u) != 0);
        EXPECT_EQ (button.isActive, s < length);
    }
    // Division 4 is shown as 1/32.
    EXPECT_EQ (editor->divisionLabel.getText(), "DIV 1/32");
    EXPECT_TRUE (editor->patternButtons[5].hasContent);
}

TEST_F (PatternMenu, ClearConfirmedOnTheSelectedPatternEmptiesTheStepButtons)
{
    fillPattern (2);
    processor.setSelectedTrack (1);
    processor.selectPattern (2);
    editor->updateStepButtons();
    editor->updatePatternButtons();
    ASSERT_TRUE (editor->patternButtons[2].hasContent);

    // Button index 0 is Clear.
    editor->onClearPatternConfirmed (2, 0);

    for (const auto& button : editor->stepButtons)
    {
        EXPECT_FALSE (button.getToggleState());
        EXPECT_FALSE (button.isAccented);
        // Every button stays active because a cleared track has length 16.
        EXPECT_TRUE (button.isActive);
    }
    EXPECT_FALSE (editor->patternButtons[2].hasContent);
}

TEST_F (PatternMenu, PasteWithNothingCopiedChangesNothing)
{
    fillPattern (5);
    const auto bank = bankContent();

    // Two direct pastes and one through menu id 2, all with an empty clipboard.
    editor->pastePatternFromClipboard (5);
    editor->pastePatternFromClipboard (6);
    editor->handlePatternMenuResult (6, 2);

    EXPECT_EQ (bankContent(), bank);
}

TEST_F (PatternMenu, PasteOverStepsAsksFirstAndWritesOnlyOnPaste)
{
    fillPattern (0);
    editor->copyPatternToClipboard (0);
    fillPattern (1);
    const auto target = contentOf (1);

    // Pattern 1 holds steps, so the paste asks first.
    editor->handlePatternMenuResult (1, 2);
    EXPECT_EQ (contentOf (1), target) << "nothing is written before the box answers";

    const auto box = answerPendingBox();
    ASSERT_TRUE (box.has_value());
    EXPECT_EQ (box->title, "Overwrite Pattern?");
    // Patterns are numbered from 1 in the box, so index 1 reads as Pattern 2.
    EXPECT_EQ (box->message, "Replace the contents of Pattern 2?");
    EXPECT_EQ (box->buttons, juce::StringArray ({"Cancel", "Paste"}));
    EXPECT_EQ (box->icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (box->associatedComponent, nullptr);
    EXPECT_EQ (contentOf (1), target) << "a box that could not be shown never pastes";

    editor->onOverwritePatternConfirmed (1, 0); // "Paste"
    EXPECT_EQ (contentOf (1), contentOf (0));
}

TEST_F (PatternMenu, OverwriteAnswersOtherThanPasteLeaveThePattern)
{
    fillPattern (0);
    editor->copyPatternToClipboard (0);
    fillPattern (1);
    const auto target = contentOf (1);

    editor->onOverwritePatternConfirmed (1, 1); // "Cancel"
    // 2 is neither button.
    editor->onOverwritePatternConfirmed (1, 2);
    EXPECT_EQ (contentOf (1), target);

    editor->onOverwritePatternConfirmed (1, 0);
    EXPECT_EQ (contentOf (1), contentOf (0));
}

TEST_F (PatternMenu, OverwritePastesTheClipboardAsItIsWhenTheBoxAnswers)
{
    fillPattern (0);
    editor->copyPatternToClipboard (0);
    fillPattern (1);
    editor->handlePatternMenuResult (1, 2);

    // The clipboard changes after the box was requested but before it is answered.
    fillPattern (2);
    editor->copyPatternToClipboard (2);
    ASSERT_TRUE (answerPendingBox().has_value());
    editor->onOverwritePatternConfirmed (1, 0); // "Paste"

    // The paste takes the clipboard as it is at confirmation, not when the box was requested.
    EXPECT_EQ (contentOf (1), contentOf (2));
}

//==============================================================================
// Duplicate and clear

TEST_F (PatternMenu, DuplicateFillsTheNextEmptyPatternAndKeepsTheSelection)
{
    struct Case
    {
        std::vector<int> filled;
        int source;
        int expectedTarget;
    };
    // Next-empty search from the source: {15} wraps from 15 to 0; with {0,1,2,3} and source 2,
    // pattern 3 is full so 4 is chosen; with {13,14,15,0} and source 13, it wraps past 0 to 1.
    for (const auto& c : {Case{{15}, 15, 0}, Case{{0, 1, 2, 3}, 2, 4}, Case{{13, 14, 15, 0}, 13, 1}})
    {
        for (int p = 0; p < 16; ++p)
            processor.clearPattern (p);
        for (const auto p : c.filled)
            fillPattern (p);
        // Pattern 7 is selected and must remain both selected and playing after the duplicate.
        processor.selectPattern (7);
        const auto source = contentOf (c.source);

        editor->handlePatternMenuResult (c.source, 3);

        EXPECT_EQ (contentOf (c.expectedTarget), source) << "duplicate of " << c.source;
        for (int p = 0; p < 16; ++p)
        {
            // Any pattern that was neither filled nor the target must still be empty.
            const auto untouched =
                p != c.expectedTarget && std::find (c.filled.begin(), c.filled.end(), p) == c.filled.end();
            if (untouched)
            {
                EXPECT_EQ (contentOf (p), emptyContent()) << "pattern " << p;
            }
        }
        EXPECT_EQ (processor.getSelectedPattern(), 7);
        EXPECT_EQ (processor.getPlayingPattern(), 7);
    }
}

TEST_F (PatternMenu, DuplicateOverwritesAnAccentOnlyPattern)
{
    fillPattern (4);
    // Pattern 5 holds only accents, counts as empty, and so becomes the next target after 4.
    processor.setPatternTrackMasks (5, 0, 0, 0x00F0);

    editor->handlePatternMenuResult (4, 3);

    EXPECT_EQ (contentOf (5), contentOf (4));
}

TEST_F (PatternMenu, ClearAsksFirstAndEmptiesThePatternOnClear)
{
    fillPattern (15);
    fillPattern (14);

    // Id 4 asks to clear pattern 15; pattern 14 is filled to show that only 15 is cleared.
    editor->handlePatternMenuResult (15, 4);
    EXPECT_NE (contentOf (15), emptyContent()) << "nothing is cleared before the box answers";

    const auto box = answerPendingBox();
    ASSERT_TRUE (box.has_value());
    EXPECT_EQ (box->title, "Clear Pattern?");
    // Index 15 reads as Pattern 16.
    EXPECT_EQ (box->message, "Remove all steps and accents from Pattern 16?");
    EXPECT_EQ (box->buttons, juce::StringArray ({"Cancel", "Clear"}));
    EXPECT_EQ (box->icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (box->associatedComponent, nullptr);
    EXPECT_NE (contentOf (15), emptyContent()) << "a box that could not be shown never clears";

    editor->onClearPatternConfirmed (15, 0); // "Clear"
    EXPECT_EQ (contentOf (15), emptyContent());
    EXPECT_NE (contentOf (14), emptyContent());
}

TEST_F (PatternMenu, ClearIsAskedEvenForAnEmptyPattern)
{
    // Pattern 0 is empty, yet the box still comes up.
    editor->handlePatternMenuResult (0, 4);

    const auto box = answerPendingBox();
    ASSERT_TRUE (box.has_value());
    EXPECT_EQ (box->message, "Remove all steps and accents from Pattern 1?");
}

TEST_F (PatternMenu, ClearAnswersOtherThanClearLeaveThePattern)
{
    fillPattern (3);
    const auto before = contentOf (3);

    editor->onClearPatternConfirmed (3, 1);
    editor->onClearPatternConfirmed (3, -1);
    EXPECT_EQ (contentOf (3), before);

    editor->onClearPatternConfirmed (3, 0);
    EXPECT_EQ (contentOf (3), emptyContent());
}

TEST_F (PatternMenu, ABoxAnsweredAfterTheEditorClosedChangesNothing)
{
    fillPattern (0);
    fillPattern (1);
    editor->copyPatternToClipboard (0);
    // The clipboard holds pattern 0's content while pattern 0 itself is cleared, then paste and
    // clear each request a box for filled pattern 1.
    processor.clearPattern (0);
    editor->handlePatternMenuResult (1, 2);
    editor->handlePatternMenuResult (1, 4);
    const auto bank = bankContent();

    // Once the editor is gone, both boxes still come up when the queue runs, yet neither changes
    // any pattern.
    editor.reset();
    runPendingMessages();

    EXPECT_EQ (boxLook.boxes.size(), 2u);
    EXPECT_EQ (bankContent(), bank);
}

//==============================================================================
// The confirmation boxes on screen

/** The pattern menu with its confirmation boxes made as real windows, which
    JUCE puts on the desktop: skipped where there is no display. Pattern 1
    holds steps and the clipboard holds pattern 0, so both boxes can act on 1. */
class PatternMenuOnScreen : public PatternMenu
{
protected:
    // The pattern-menu ids of Paste and Clear.
    static constexpr int pasteId = 2;
    static constexpr int clearId = 4;

    void SetUp() override
    {
        PatternMenu::SetUp();
        if (!realDisplay::isAvailable())
            GTEST_SKIP() << "a real box needs a display";

        realDisplay::forgiveXErrors();
        // Boxes become real windows, which are tracked in boxLook.windows.
        boxLook.makesRealWindows = true;
        fillPattern (0);
        editor->copyPatternToClipboard (0);
        fillPattern (1);
    }

    void TearDown() override
    {
        // Any box still open is answered with Cancel before the base TearDown drains messages and
        // destroys the editor.
        for (auto& window : boxLook.windows)
            if (window != nullptr)
                window->exitModalState (1); // "Cancel"
        PatternMenu::TearDown();
    }

    /** Chooses the menu id on pattern 1 and returns the box that came up. */
    juce::AlertWindow* openBox (int menuId)
    {
        const auto before = boxLook.windows.size();
        editor->handlePatternMenuResult (1, menuId);
        runPendingMessages();
        // Returns null when the id raised no new window.
        return boxLook.windows.size() == before + 1 ? boxLook.windows.back().getComponent() : nullptr;
    }

    /** Pattern 1 as it is after the box's action. */
    PatternContent contentAfterAction (int menuId) const
    {
        // Paste makes pattern 1 equal to pattern 0; Clear empties it.
        return menuId == pasteId ? contentOf (0) : emptyContent();
    }

    /** Delivers a key press to the box's window as the keyboard would. */
    static void press (juce::AlertWindow& box, const juce::KeyPress& key)
    {
        // The key goes to the box's peer, the way a real keyboard event reaches it.
        ASSERT_NE (box.getPeer(), nullptr);
        box.getPeer()->handleKeyPress (key);
        runPendingMessages();
    }
};

TEST_F (PatternMenuOnScreen, EscapeAndReturnBelongToCancelNotToTheAction)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress enter (juce::KeyPress::returnKey);
    struct Case
    {
        int menuId;
        const char* action;
        juce::juce_wchar actionLetter; // 0: the action shares Cancel's letter and gets none
    };
    // Paste gets 'p'; Clear would share 'c' with Cancel, so only Cancel keeps that letter.
    for (const auto& c : {Case{pasteId, "Paste", 'p'}, Case{clearId, "Clear", 0}})
    {
        auto* box = openBox (c.menuId);
        ASSERT_NE (box, nullptr) << c.action;
        EXPECT_TRUE (box->isOnDesktop());
        // The box is a top-level window with no parent component.
        EXPECT_EQ (box->getParentComponent(), nullptr);
        EXPECT_TRUE (box->isCurrentlyModal());

        auto* cancel = box->getButton (0);
        // getButton(0) is Cancel and getButton(1) the action, while the confirm handlers receive 1
        // for Cancel and 0 for the action.
        auto* action = box->getButton (1);
        ASSERT_NE (cancel, nullptr);
        ASSERT_NE (action, nullptr);
        EXPECT_EQ (cancel->getName(), "Cancel");
        EXPECT_EQ (action->getName(), c.action);
        EXPECT_EQ (cancel->getCommandID(), 1);
        EXPECT_NE (action->getCommandID(), 0) << "0 is what closing the window answers";

        EXPECT_TRUE (cancel->isRegisteredForShortcut (escape)) << c.action;
        EXPECT_TRUE (cancel->isRegisteredForShortcut (enter)) << c.action;
        EXPECT_TRUE (cancel->isRegisteredForShortcut (juce::KeyPress ('c'))) << c.action;
        EXPECT_FALSE (action->isRegisteredForShortcut (escape)) << c.action;
        EXPECT_FALSE (action->isRegisteredForShortcut (enter)) << c.action;
        EXPECT_FALSE (action->isRegisteredForShortcut (juce::KeyPress ('c'))) << c.action;
        if (c.actionLetter != 0)
        {
            EXPECT_TRUE (
                action->isRegisteredForShortcut (juce::KeyPress (static_cast<int> (c.actionLetter))));
        }

        // Answers Cancel so the next case starts with no box open.
        box->exitModalState (1);
        runPendingMessages();
    }
}

TEST_F (PatternMenuOnScreen, KeysAnswerTheBoxAsTheirButtonsWould)
{
    struct Case
    {
        int menuId;
        juce::KeyPress key;
        bool acts;
    };
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const juce::KeyPress enter (juce::KeyPress::returnKey);
    // Only 'p' on the paste box acts; Escape, Return and 'c' all cancel on both boxes.
    for (const auto& c : {Case{pasteId, escape, false}, Case{pasteId, enter, false},
                          Case{pasteId, juce::KeyPress ('c'), false},
                          Case{pasteId, juce::KeyPress ('p'), true}, Case{clearId, escape, false},
                          Case{clearId, enter, false}, Case{clearId, juce::KeyPress ('c'), false}})
    {
        // Pattern 1 is refilled because an earlier case may have pasted or cleared it.
        fillPattern (1);
        const auto expected = c.acts ? contentAfterAction (c.menuId) : contentOf (1);
        const auto what =
            "menu id " + std::to_string (c.menuId) + ", key " + c.key.getTextDescription().toStdString();

        // The SafePointer reads null once the key has closed and deleted the box.
        juce::Component::SafePointer<juce::AlertWindow> box (openBox (c.menuId));
        ASSERT_NE (box, nullptr) << what;
        press (*box, c.key);

        EXPECT_EQ (box, nullptr) << what << ": the key closes the box";
        EXPECT_EQ (contentOf (1), expected) << what;
    }
}

TEST_F (PatternMenuOnScreen, ClickingAButtonAnswersAsItsLabelSays)
{
    for (const auto menuId : {pasteId, clearId})
    {
        for (const auto acts : {false, true})
        {
            fillPattern (1);
            const auto expected = acts ? contentAfterAction (menuId) : contentOf (1);

            auto* box = openBox (menuId);
            ASSERT_NE (box, nullptr);
            // Button 1 performs the action and button 0 cancels.
            box->getButton (acts ? 1 : 0)->triggerClick();
            runPendingMessages();

            EXPECT_EQ (contentOf (1), expected) << "menu id " << menuId << (acts ? ", action" : ", Cancel");
        }
    }
}

TEST_F (PatternMenuOnScreen, ClosingTheBoxFromTheWindowManagerCancels)
{
    for (const auto menuId : {pasteId, clearId})
    {
        fillPattern (1);
        const auto before = contentOf (1);

        juce::Component::SafePointer<juce::AlertWindow> box (openBox (menuId));
        ASSERT_NE (box, nullptr);
        ASSERT_NE (box->getPeer(), nullptr);
        // A close request from the window system must end the box without acting.
        box->getPeer()->handleUserClosingWindow();
        runPendingMessages();

        EXPECT_EQ (box, nullptr) << "menu id " << menuId << ": the box closes";
        EXPECT_EQ (contentOf (1), before) << "menu id " << menuId;
    }
}

TEST_F (PatternMenuOnScreen, TheActionChosenAfterTheEditorClosedChangesNothing)
{
    // Pattern 0 is cleared after the fixture copied it, so a paste would change pattern 1.
    processor.clearPattern (0);
    auto* pasteBox = openBox (pasteId);
    // Both boxes are open on pattern 1 at the same time.
    auto* clearBox = openBox (clearId);
    ASSERT_NE (pasteBox, nullptr);
    ASSERT_NE (clearBox, nullptr);
    const auto bank = bankContent();

    editor.reset();
    // Clear is clicked and 'p' is pressed only after the editor has been destroyed.
    clearBox->getButton ("Clear")->triggerClick();
    runPendingMessages();
    press (*pasteBox, juce::KeyPress ('p'));

    EXPECT_EQ (bankContent(), bank);
    // Every box window must have been deleted.
    EXPECT_TRUE (std::all_of (boxLook.windows.begin(), boxLook.windows.end(),
                              [] (auto& window) { return window == nullptr; }));
}

//==============================================================================
// MIDI learn

TEST_F (PatternMenu, MidiLearnArmsSelectionOfThePattern)
{
    BlockRenderer renderer (processor);

    editor->handlePatternMenuResult (12, 10);
    // A note-on on channel 3, note 70, at sample 10 of a 256-sample block.
    renderer.stopBlock (256, midiBufferOf ({{noteOn (3, 70), 10}}));
    ASSERT_TRUE (processor.commitMidiLearn());

    MidiBinding learned;
    ASSERT_TRUE (processor.findBinding (static_cast<int> (MidiAction::selectPattern), 12, learned));
    // Type 0 marks a note binding.
    EXPECT_EQ (learned.type, 0);
    EXPECT_EQ (learned.channel, 3);
    EXPECT_EQ (learned.number, 70);
}

TEST_F (PatternMenu, ClearMidiBindingRemovesEveryBindingThatSelectsThePattern)
{
    // Pattern 6 has two bindings and both must be removed; pattern 7's binding stays.
    bindNoteToSelectPattern (6, 60);
    bindNoteToSelectPattern (6, 62);
    bindNoteToSelectPattern (7, 61);
    // Refreshes the tooltips so pattern 6 shows as learned before the clear.
    editor->updatePatternTooltips();
    ASSERT_TRUE (editor->patternButtons[6].getTooltip().contains ("[Learned]"));

    editor->handlePatternMenuResult (6, 11);

    EXPECT_FALSE (hasSelectBinding (6));
    EXPECT_TRUE (hasSelectBinding (7));
    // The last item is Clear MIDI Binding, which turns off once pattern 6 has no binding left.
    EXPECT_FALSE (entriesOf (editor->buildPatternMenu (6)).back().enabled);

    // The tooltip falls back at once to the fixed channel-16 note of pattern 7: 12 + 6.
    EXPECT_FALSE (editor->patternButtons[6].getTooltip().contains ("[Learned]"));
    EXPECT_TRUE (editor->patternButtons[6].getTooltip().endsWith ("MIDI Ch 16 : F#0 (18)"));
    EXPECT_TRUE (editor->patternButtons[7].getTooltip().contains ("[Learned]"));
}

//==============================================================================
// Ids that mean nothing

TEST_F (PatternMenu, DismissalAndUnknownIdsDoNothing)
{
    fillPattern (2);
    fillPattern (3);
    editor->copyPatternToClipboard (3);
    bindNoteToSelectPattern (2, 60);
    const auto bank = bankContent();

    // 0 is dismissal; 5 to 9 fall between Clear (4) and MIDI Learn (10), while 12, -1 and 100 lie
    // outside all item ids.
    for (const auto id : {0, 5, 6, 7, 8, 9, 12, -1, 100})
        editor->handlePatternMenuResult (2, id);

    EXPECT_EQ (bankContent(), bank);
    EXPECT_TRUE (hasSelectBinding (2));
    EXPECT_FALSE (answerPendingBox().has_value());
    EXPECT_FALSE (processor.commitMidiLearn()) << "no learn was armed";
}
