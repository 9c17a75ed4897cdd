/*
 * Opens the editor's popup menus the way its widgets do, as real desktop windows, and checks where
 * each one appears and what the chosen id does. In SetUp, MenusOnScreen puts the editor on the
 * desktop, and it skips the test when there is no display. openMenu runs a widget gesture and
 * returns the modal menu window it opened. choose then answers that window with an id, and
 * learnFrom completes an armed learn through one processed block. Further tests cover menus
 * answered after the editor is destroyed, where the Configure call-out box is placed, and saving a
 * MIDI map through JUCE's own file browser.
 */
#include "tests/editor/EditorMenuInspection.h"
#include "tests/editor/RecordingAlertLook.h"

#include "engine/io/MidiMap.h"
#include "tests/support/ComponentTesting.h"
#include "tests/support/RealDisplay.h"

#include <functional>

/** The menus as the widgets open them: a real popup window at the clicked
    widget, whose chosen id reaches the editor through the result callback.
    Popup menus are windows of their own, so these tests need a display. */
class MenusOnScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!realDisplay::isAvailable())
            GTEST_SKIP() << "a popup menu needs a display";
        realDisplay::forgiveXErrors();

        // The editor becomes a top-level window at a known screen position, so menu positions can
        // be compared with widget screen bounds.
        editor->setTopLeftPosition (40, 60);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        // Dismisses any menu left open by a failed assertion, then drains the message queue both
        // before and after the editor is destroyed, so callbacks posted by either step run while
        // the processor still exists.
        juce::PopupMenu::dismissAllActiveMenus();
        componentTesting::runPendingMessages();
        editor.reset();
        componentTesting::runPendingMessages();
    }

    /** Runs the widget gesture and returns the menu window it opened. */
    juce::Component* openMenu (const std::function<void()>& gesture)
    {
        gesture();
        // Index 0 is the front-most modal component; the name check keeps a modal that is not a
        // popup menu from passing as one.
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return modal != nullptr && modal->getName() == "menu" ? modal : nullptr;
    }

    /** Answers the open menu as a click on the item with this id would. */
    static void choose (juce::Component& menu, int id)
    {
        // exitModalState hands the id to the menu's callback through the message queue, so the
        // result only reaches the editor once pending messages have run.
        menu.exitModalState (id);
        componentTesting::runPendingMessages();
    }

    /** Sends one message through processBlock, then commits like the editor's timer. */
    bool learnFrom (const juce::MidiMessage& message)
    {
        juce::MidiBuffer input;
        input.addEvent (message, 0);
        // The message sits at sample 0 of a 64-sample block; commitMidiLearn returns false when no
        // learn was armed to take it.
        renderer.stopBlock (64, input);
        return processor.commitMidiLearn();
    }

    /** The menu hangs from the widget that was clicked: same left edge, just below it. */
    static void expectOpensAt (const juce::Component& menu, const juce::Component& widget)
    {
        // Screen bounds are used so the check does not depend on where the editor sits on the
        // desktop.
        const auto at = widget.getScreenBounds();
        EXPECT_EQ (menu.getScreenX(), at.getX());
        EXPECT_EQ (menu.getScreenY(), at.getBottom());
    }

    TemporaryHome home;
    TamborixAudioProcessor processor;
    BlockRenderer renderer{processor};
    // Held through a pointer so a test can destroy the editor while the processor and any open
    // menus live on.
    std::unique_ptr<TamborixAudioProcessorEditor> editor =
        std::make_unique<TamborixAudioProcessorEditor> (processor);
};

TEST_F (MenusOnScreen, EachLearnMenuOpensAtItsWidgetAndArmsItsOwnActionAndTarget)
{
    auto& e = *editor;
    struct Case
    {
        const char* name;
        std::function<void()> gesture;
        juce::Component& widget;
        int id;
        MidiAction action;
        int target;
    };
    // Each id is the learn item of that widget's menu: 22 on a pad, 10 on a pattern, 2 (Toggle
    // Accent) on a step and 1 on a knob. The target is the widget's index, or 0 for a knob.
    const Case cases[]{
        {"pad 2, Toggle Mute", [&] { e.trackPads[2].onRightClick(); }, e.trackPads[2], 22,
         MidiAction::toggleMute, 2},
        {"pattern 4", [&] { e.patternButtons[4].onRightClick (4); }, e.patternButtons[4], 10,
         MidiAction::selectPattern, 4},
        {"step 6, Toggle Accent", [&] { e.stepButtons[6].onStepMenu (6); }, e.stepButtons[6], 2,
         MidiAction::toggleAccent, 6},
        {"swing knob", [&] { e.swingKnob.onRightClick(); }, e.swingKnob, 1, MidiAction::setGlobalSwing, 0},
        {"random knob", [&] { e.randomKnob.onRightClick(); }, e.randomKnob, 1,
         MidiAction::setGlobalRandomness, 0},
        {"gate knob", [&] { e.gateKnob.onRightClick(); }, e.gateKnob, 1, MidiAction::setGateMs, 0},
        {"normal velocity knob", [&] { e.normalVelocityKnob.onRightClick(); }, e.normalVelocityKnob, 1,
         MidiAction::setNormalVelocity, 0},
        {"accent velocity knob", [&] { e.accentVelocityKnob.onRightClick(); }, e.accentVelocityKnob, 1,
         MidiAction::setAccentVelocity, 0},
    };

    // Each case learns from its own note, from 41 upward, so the binding's number proves it came
    // from this case and not an earlier one.
    int note = 40;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* menu = openMenu (c.gesture);
        ASSERT_NE (menu, nullptr);
        expectOpensAt (*menu, c.widget);

        choose (*menu, c.id);
        ASSERT_TRUE (learnFrom (noteOn (1, ++note)));
        MidiBinding learned;
        ASSERT_TRUE (processor.findBinding (static_cast<int> (c.action), c.target, learned));
        EXPECT_EQ (learned.number, note);
    }
}

TEST_F (MenusOnScreen, TrackPadMenuEditsThePatternSelectedWhenItOpened)
{
    // Patterns 3 and 5 get different masks on track 2, so it shows which pattern the Clear
    // reached.
    processor.setPatternTrackMasks (3, 2, 0x0F0Fu, 0x0101u);
    processor.setPatternTrackMasks (5, 2, 0x00F0u, 0x0010u);
    processor.selectPattern (3);

    auto* menu = openMenu ([&] { editor->trackPads[2].onRightClick(); });
    ASSERT_NE (menu, nullptr);
    expectOpensAt (*menu, editor->trackPads[2]);

    processor.selectPattern (5); // as a MIDI note could, while the menu is open
    choose (*menu, 6);           // "Clear"

    // Pattern 3 was selected when the menu opened, so it alone is cleared; pattern 5, selected
    // later, keeps its masks.
    EXPECT_EQ (processor.getStepMask (3, 2), 0u);
    EXPECT_EQ (processor.getAccentMask (3, 2), 0u);
    EXPECT_EQ (processor.getStepMask (5, 2), 0x00F0u);
    EXPECT_EQ (processor.getAccentMask (5, 2), 0x0010u);
}

TEST_F (MenusOnScreen, SettingsMenuOpensAtItsButtonAndKeepsTheFilesItShowed)
{
    // The settings button opens its menu on a plain click, not a right click.
    auto* menu = openMenu ([&] { editor->settingsButton.onClick(); });
    ASSERT_NE (menu, nullptr);
    expectOpensAt (*menu, editor->settingsButton);

    // A file that sorts first, added while the menu is open, must not shift the ids.
    ASSERT_TRUE (writeMidiMapFile (getMidiMapsFolder (*editor->settings).getChildFile ("a.xml"),
                                   makeWhiteKeysMidiMap()));
    // The rename changes the processor's state before the load, so the false isMidiMapModified
    // below shows that the loaded map replaced it.
    processor.setTrackName (0, "Changed");
    choose (*menu, 200);

    // Id 200 still names the map that was listed first when the menu opened, not the newly added
    // a.xml.
    EXPECT_EQ (processor.getMidiMapId(), "Chromatic.xml");
    EXPECT_FALSE (processor.isMidiMapModified());

    menu = openMenu ([&] { editor->settingsButton.onClick(); });
    ASSERT_NE (menu, nullptr);
    choose (*menu, 21); // "Next Beat"
    // Next Beat is stored as quantisation 1.
    EXPECT_EQ (processor.patternChangeQuantisation.load(), 1);
}

TEST_F (MenusOnScreen, AMenuAnsweredAfterItsEditorClosedChangesNothing)
{
    // Pad 1 of pattern 0 gets content that a pad Clear would remove.
    processor.setPatternTrackMasks (0, 1, 0x0F0Fu, 0x0101u);
    auto& e = *editor;
    struct Case
    {
        const char* name;
        std::function<void()> gesture;
        int id;
    };
    // All six menus are opened in turn and stay open together before any is answered.
    const Case cases[]{
        {"pad Clear", [&] { e.trackPads[1].onRightClick(); }, 6},
        {"pad learn", [&] { e.trackPads[1].onRightClick(); }, 21},
        {"pattern learn", [&] { e.patternButtons[0].onRightClick (0); }, 10},
        {"step learn", [&] { e.stepButtons[0].onStepMenu (0); }, 1},
        {"knob learn", [&] { e.gateKnob.onRightClick(); }, 1},
        {"settings Next Beat", [&] { e.settingsButton.onClick(); }, 21},
    };

    // SafePointers read as null for any menu deleted along with the editor, so only surviving
    // menus are answered.
    std::vector<juce::Component::SafePointer<juce::Component>> menus;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* menu = openMenu (c.gesture);
        ASSERT_NE (menu, nullptr);
        menus.emplace_back (menu);
    }

    // The editor goes first; every answer below arrives after it is gone.
    editor.reset();
    for (size_t i = 0; i < menus.size(); ++i)
        if (auto* menu = menus[i].getComponent())
            choose (*menu, cases[i].id);
    componentTesting::runPendingMessages();

    EXPECT_EQ (processor.getStepMask (0, 1), 0x0F0Fu);
    EXPECT_EQ (processor.getAccentMask (0, 1), 0x0101u);
    // 2 is the quantisation the fresh processor started with, so the settings menu's Next Beat
    // never took effect.
    EXPECT_EQ (processor.patternChangeQuantisation.load(), 2);
    EXPECT_FALSE (learnFrom (noteOn (1, 60))) << "nothing may have been armed";
}

TEST_F (MenusOnScreen, ConfigurePointsItsCallOutAtTheMouseNotAtThePad)
{
    const juce::Point<int> mouseInEditor (900, 270); // far right of pad 2
    juce::Desktop::setMousePosition (editor->localPointToGlobal (mouseInEditor));
    componentTesting::runPendingMessages();
    // The pointer may refuse to move on some systems; reading it back decides whether the test can
    // run.
    if (editor->getMouseXYRelative() != mouseInEditor)
        GTEST_SKIP() << "the pointer cannot be moved here";

    auto* menu = openMenu ([&] { editor->trackPads[2].onRightClick(); });
    ASSERT_NE (menu, nullptr);
    choose (*menu, 1); // "Configure..."

    juce::CallOutBox* box = nullptr;
    // The call-out box is added as a child of the editor, so it is found among the editor's
    // children.
    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<juce::CallOutBox*> (child))
            box = found;
    ASSERT_NE (box, nullptr);
    // The 2-pixel margin lets the pointer sit on the box's edge and still count.
    EXPECT_TRUE (box->getBounds().expanded (2).contains (mouseInEditor)) << box->getBounds().toString();
    // The pad's centre falls outside the box's horizontal span, which shows the box was not placed
    // at the pad.
    EXPECT_FALSE (
        box->getBounds().getHorizontalRange().contains (editor->trackPads[2].getBounds().getCentreX()));
    box->dismiss();
}

TEST_F (MenusOnScreen, SaveMappingAsInJucesOwnBrowserTakesOnlyAPlainNameInTheFolderShown)
{
    // The test drives JUCE's own browser component, so it only runs where no native dialog
    // replaces it.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own file dialog is used here";

    // As the default look and feel, it records the alert boxes the editor raises.
    BoxRecordingLookAndFeel boxLook;
    juce::LookAndFeel::setDefaultLookAndFeel (&boxLook);
    const auto mapsFolder = getMidiMapsFolder (*editor->settings);

    /** Saves through the browser the menu opens, with the name typed. */
    const auto saveAs = [&] (const juce::String& typed)
    {
        // 300 is Save Mapping As; the handler is called directly with empty further arguments.
        editor->handleSettingsMenuResult (300, {}, {});
        componentTesting::runPendingMessages();
        auto* box = dynamic_cast<juce::FileChooserDialogBox*> (
            juce::ModalComponentManager::getInstance()->getModalComponent (0));
        ASSERT_NE (box, nullptr);
        auto* browser = componentTesting::findDescendant<juce::FileBrowserComponent> (*box);
        ASSERT_NE (browser, nullptr);
        // The browser must open in the maps folder.
        EXPECT_EQ (browser->getRoot(), mapsFolder);

        browser->setFileName (typed);
        auto* save = componentTesting::findDescendant<juce::TextButton> (
            *box, [] (juce::TextButton& button) { return button.getButtonText() == "Save"; });
        ASSERT_NE (save, nullptr);
        save->triggerClick();
        componentTesting::runPendingMessages();
        // No modal component left means the dialog closed after Save.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    };

    // A name starting with "~" is refused with a Map Not Saved box, and no file appears in the
    // maps folder or the working directory.
    saveAs ("~x");
    ASSERT_EQ (boxLook.boxes.size(), 1u);
    EXPECT_EQ (boxLook.boxes.back().title, "Map Not Saved");
    EXPECT_FALSE (mapsFolder.getChildFile ("~x.xml").exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("~x.xml").exists());

    // A plain name saves Kit.xml with no further box, and the processor then reports it as its
    // current map.
    saveAs ("Kit");
    EXPECT_EQ (boxLook.boxes.size(), 1u);
    MidiMap saved;
    EXPECT_TRUE (readMidiMapFile (mapsFolder.getChildFile ("Kit.xml"), saved));
    EXPECT_EQ (processor.getMidiMapId(), "Kit.xml");

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
