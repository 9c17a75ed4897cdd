#include "editor/AboutPopup.h"
#include "editor/MidiNoteNames.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/ComponentTesting.h"
#include "tests/support/MidiInput.h"
#include "tests/support/RealDisplay.h"

#include <cstdlib>
#include <thread>

using namespace componentTesting;

/** The editor in a real top-level window on an X display (scripts/check-editor-gui.sh
    gives it a virtual one), driven by the real pointer through xdotool, so the
    events take the whole road through the X server and JUCE's event loop.
    Without a display there is nothing to run. */
class EditorRealWindow : public EditorFixture
{
protected:
    void SetUp() override
    {
        if (!realDisplay::isNamed())
            GTEST_SKIP() << "no DISPLAY";

        auto& window = openEditor();
        window.setTopLeftPosition (40, 40);
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar |
                             juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        window.toFront (true);
        pumpFor (500);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    /** Runs JUCE's event loop, X events included, for a while. */
    static void pumpFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
        while (juce::Time::getMillisecondCounter() < end)
            if (!juce::detail::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    /** Runs xdotool while the event loop keeps going, then lets the window catch up. */
    static void xdotool (const juce::String& arguments)
    {
        juce::ChildProcess process;
        ASSERT_TRUE (process.start ("xdotool " + arguments)) << arguments;
        while (process.isRunning())
            pumpFor (5);
        EXPECT_EQ (process.getExitCode(), 0u) << arguments;
        pumpFor (150);
    }

    /** A point of the design space, on the screen. */
    juce::Point<int> onScreen (juce::Point<float> design) const
    {
        return editor->getScreenPosition() + (design * editor->uiScale).toInt();
    }

    static juce::String at (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); }

    void click (juce::Point<float> design)
    {
        xdotool ("mousemove --sync " + at (onScreen (design)));
        xdotool ("click 1");
    }

    /** One press, move and release in a single xdotool run: the server lets go
        of a button that xdotool holds when xdotool exits. */
    static void drag (juce::Point<int> from, juce::Point<int> to)
    {
        juce::String command = "mousemove --sync " + at (from) + " mousedown 1";
        for (int step = 1; step <= 6; ++step)
            command << " sleep 0.1 mousemove --sync " << at (from + (to - from) * step / 6);
        xdotool (command + " sleep 0.1 mouseup 1");
    }

    /** Grabs the whole virtual screen as the X server shows it. */
    static void screenshot (const juce::String& name)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("TAMBORIX_GUI_SHOT_DIR", {});
        if (folder.isEmpty())
            return;
        pumpFor (200);
        juce::File (folder).createDirectory();
        juce::ChildProcess process;
        if (process.start (
                juce::StringArray{"import", "-window", "root",
                                  juce::File (folder).getChildFile (name + ".png").getFullPathName()}))
            process.waitForProcessToFinish (10000);
    }
};

TEST_F (EditorRealWindow, ShowsFollowsClicksHoverAndResizeInARealWindow)
{
    auto& window = *editor;
    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_TRUE (window.isShowing());
    screenshot ("1-opened");

    // The running timer shows what changes behind the window's back.
    processor.setPatternTrackMasks (12, 0, 0x1111u, 0u);
    pumpFor (200);
    EXPECT_TRUE (window.patternButtons[12].hasContent);

    // Resting on a step button for 600 ms brings up its tooltip.
    xdotool ("mousemove --sync " + at (onScreen ({20 + 40 * 5 + 10 + 18, 250})));
    pumpFor (1200);
    ASSERT_NE (window.tooltips.getTooltipWindow(), nullptr);
    EXPECT_TRUE (window.tooltips.getTooltipWindow()->isVisible());
    screenshot ("2-step-tooltip");

    // Off the window, nothing keeps asking where the pointer is; back on it, the tooltips are back.
    xdotool ("mousemove --sync 0 0");
    EXPECT_EQ (window.tooltips.getTooltipWindow(), nullptr);
    xdotool ("mousemove --sync " + at (onScreen ({20 + 40 * 5 + 10 + 18, 250})));
    EXPECT_NE (window.tooltips.getTooltipWindow(), nullptr);

    // Pattern 11, then step 11 of the selected track.
    click ({690 + 108 + 24, 104 + 16});
    EXPECT_EQ (processor.getSelectedPattern(), 10);
    click ({20 + 400 + 20 + 18, 250});
    EXPECT_TRUE (processor.getStep (processor.getSelectedTrack(), 10));
    pumpFor (100);
    EXPECT_TRUE (window.patternButtons[10].isSelected);
    EXPECT_TRUE (window.stepButtons[10].getToggleState());
    screenshot ("3-pattern-and-step-clicked");

    // Showing the window stored no scale: nobody chose a size yet.
    EXPECT_EQ (storedSetting ("uiScale"), juce::String());

    // Dragging the resizer corner inwards scales the whole layout and stores the
    // scale. (On a bare X server a drag that leaves the window reaches no one.)
    const auto corner = window.getScreenBounds().getBottomRight() - juce::Point<int> (4, 4);
    drag (corner, corner - juce::Point<int> (150, 45));
    pumpFor (300);

    EXPECT_LT (window.getWidth(), 900);
    EXPECT_NEAR (window.getHeight(), window.getWidth() * 290.0 / 956.0, 1.5);
    EXPECT_FLOAT_EQ (window.uiScale, static_cast<float> (window.getWidth()) / 956.0f);
    EXPECT_EQ (storedSetting ("uiScale").getDoubleValue(), static_cast<double> (window.uiScale));
    EXPECT_NEAR (window.stepButtons[10].getBoundsInParent().getX(), 440.0f * window.uiScale, 1.0f);
    screenshot ("4-resized");
}

namespace
{
/** The popup menu JUCE has put on the desktop, if one is open. */
juce::Component* openPopupMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
            if (auto* handler = window->getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::popupMenu)
                return window;
    return nullptr;
}

/** Chooses the item of that text as a screen reader would; false when it cannot be chosen. */
bool chooseMenuItem (juce::Component& menu, const juce::String& text)
{
    for (auto* child : menu.getChildren())
    {
        if (auto* handler = child->getAccessibilityHandler();
            handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem &&
            handler->getTitle() == text)
            return handler->getActions().invoke (juce::AccessibilityActionType::press);
        if (chooseMenuItem (*child, text))
            return true;
    }
    return false;
}
} // namespace

TEST_F (EditorRealWindow, EachKnobsRightClickOpensTheLearnMenuOfItsOwnAction)
{
    auto& window = *editor;
    struct Case
    {
        const char* name;
        juce::Component& knob;
        MidiAction action;
    };
    const Case cases[] = {
        {"swing", window.swingKnob, MidiAction::setGlobalSwing},
        {"random", window.randomKnob, MidiAction::setGlobalRandomness},
        {"normal velocity", window.normalVelocityKnob, MidiAction::setNormalVelocity},
        {"accent velocity", window.accentVelocityKnob, MidiAction::setAccentVelocity},
        {"gate", window.gateKnob, MidiAction::setGateMs},
    };
    int controller = 20;
    for (const auto& c : cases)
        ASSERT_TRUE (processor.addBinding (controllerBinding (1, controller++, c.action)));

    const auto isBound = [this] (MidiAction action)
    {
        MidiBinding binding;
        return processor.findBinding (static_cast<int> (action), 0, binding);
    };

    // Each knob's "Clear MIDI Binding" removes its own action's binding and no other.
    for (size_t k = 0; k < std::size (cases); ++k)
    {
        const auto& c = cases[k];
        SCOPED_TRACE (c.name);
        const auto centre = c.knob.getBounds().getCentre().toFloat();
        xdotool ("mousemove --sync " + at (onScreen (centre)));
        xdotool ("click 3");

        auto* menu = openPopupMenu();
        ASSERT_NE (menu, nullptr);
        EXPECT_TRUE (chooseMenuItem (*menu, "Clear MIDI Binding"));
        pumpFor (200);
        ASSERT_EQ (openPopupMenu(), nullptr);

        for (size_t other = 0; other < std::size (cases); ++other)
            EXPECT_EQ (isBound (cases[other].action), other > k) << cases[other].name;
    }
}

/** The window as it opens for a user who chose a larger scale before. */
class AboutBoxInRealWindow : public EditorRealWindow
{
protected:
    void SetUp() override
    {
        juce::StringPairArray values;
        values.set ("uiScale", "1.2");
        home.writeSettings (values);
        EditorRealWindow::SetUp();
    }

    AboutPopup* openAboutBox()
    {
        click ({922, 36});
        auto* menu = openPopupMenu();
        if (menu == nullptr || !chooseMenuItem (*menu, "About..."))
            return nullptr;
        pumpFor (200);
        return findChild<AboutPopup> (*editor);
    }

    /** Where the box is on the screen: inside the window, in its middle, at the
        window's scale, with "OK" under the real pointer when it goes there. */
    void expectCentredAndScaled (AboutPopup& about, juce::TextButton& ok)
    {
        const auto window = editor->getScreenBounds().toFloat();
        // The layout follows the width of the design space, 956.
        expectAboutBoxCentredAndScaled (about.localAreaToGlobal (about.getLocalBounds().toFloat()), window,
                                        window.getWidth() / 956.0f);

        const auto button = ok.getScreenBounds();
        EXPECT_TRUE (window.toNearestInt().contains (button)) << button.toString();
        xdotool ("mousemove --sync " + at (button.getCentre()));
        EXPECT_TRUE (ok.isMouseOver());
    }

    /** A point well inside the 18-pixel resizer corner, so that a short move
        of the pointer stays on the window. */
    juce::Point<int> resizerGrip() const
    {
        return editor->getScreenBounds().getBottomRight() - juce::Point<int> (8, 8);
    }

    void shrinkByDraggingCorner (juce::Point<int> offset)
    {
        drag (resizerGrip(), resizerGrip() + offset);
        pumpFor (300);
    }

    /** Moves that leave the window reach no one on a bare X server, so the
        pointer grows it by a few pixels of height at a time, which the window
        follows before the next. Three across for each one down is less than
        the window's ratio: the height leads and the width keeps ahead of the
        pointer. */
    void growByDraggingCorner (int extraHeight)
    {
        const auto from = resizerGrip();
        juce::String command = "mousemove --sync " + at (from) + " mousedown 1";
        for (int down = 2; down <= extraHeight; down += 2)
            command << " sleep 0.03 mousemove " << at (from + juce::Point<int> (3 * down, down));
        xdotool (command + " sleep 0.1 mouseup 1");
        pumpFor (300);
    }
};

TEST_F (AboutBoxInRealWindow, FollowsTheWindowDownAndUpAndClosesFromItsOk)
{
    auto& window = *editor;
    ASSERT_FLOAT_EQ (window.uiScale, 1147.0f / 956.0f);

    const juce::Component::SafePointer<AboutPopup> about (openAboutBox());
    ASSERT_NE (about.getComponent(), nullptr);
    auto* ok = findButton (*about, "OK");
    ASSERT_NE (ok, nullptr);
    {
        SCOPED_TRACE ("opened");
        expectCentredAndScaled (*about, *ok);
    }
    screenshot ("5-about-opened");

    // Far past the smallest size: the window stops at the smallest height, 232,
    // and the width that keeps its ratio.
    shrinkByDraggingCorner ({-500, -160});
    EXPECT_EQ (window.getHeight(), 232);
    EXPECT_NEAR (window.getWidth(), 232.0 * 956.0 / 290.0, 1.0);
    {
        SCOPED_TRACE ("smallest");
        expectCentredAndScaled (*about, *ok);
    }
    screenshot ("6-about-at-smallest");

    growByDraggingCorner (135);
    EXPECT_GT (window.getWidth(), 1147);
    {
        SCOPED_TRACE ("grown again");
        expectCentredAndScaled (*about, *ok);
    }
    screenshot ("7-about-grown-again");

    // No --sync: the pointer may already be there, and xdotool would wait for a move.
    xdotool ("mousemove " + at (ok->getScreenBounds().getCentre()) + " click 1");
    EXPECT_EQ (about.getComponent(), nullptr);
    EXPECT_EQ (findChild<AboutPopup> (window), nullptr);
    screenshot ("8-about-closed");
}

namespace
{
/** The screen's pixels in that area, as the X server shows them. */
juce::Image grabScreen (juce::Rectangle<int> area)
{
    const juce::TemporaryFile file (".png");
    juce::ChildProcess process;
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" +
                      juce::String (area.getX()) + "+" + juce::String (area.getY());
    if (!process.start (juce::StringArray{"import", "-window", "root", "-crop", crop, "+repage",
                                          "png:" + file.getFile().getFullPathName()}))
        return {};
    process.waitForProcessToFinish (10000);
    return juce::ImageFileFormat::loadFrom (file.getFile());
}

/** Pixels of two pictures of one size that differ by more than rounding. The
    window paints an area in other pieces than a snapshot does, which shifts
    the shading of a rounded corner's edge by a few levels. */
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return a.getWidth() * a.getHeight() + b.getWidth() * b.getHeight();
    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y);
            const auto q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 8 || std::abs (p.getGreen() - q.getGreen()) > 8 ||
                std::abs (p.getBlue() - q.getBlue()) > 8)
                ++different;
        }
    return different;
}

/** The item of a shown popup menu with that text. */
juce::Component* findMenuItem (juce::Component& menu, const juce::String& text)
{
    for (auto* child : menu.getChildren())
    {
        if (auto* handler = child->getAccessibilityHandler();
            handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem &&
            handler->getTitle() == text)
            return child;
        if (auto* item = findMenuItem (*child, text))
            return item;
    }
    return nullptr;
}
} // namespace

/** The editor as the standalone app shows it, inside an opaque window of the
    app's own with a title bar; hosts, too, put it inside an opaque window of
    their own. Whatever covered part of such a window must be painted over by
    the window itself once it is gone. */
class EditorInAppWindow : public EditorRealWindow
{
protected:
    void SetUp() override
    {
        if (!realDisplay::isNamed())
            GTEST_SKIP() << "no DISPLAY";

        appWindow = std::make_unique<juce::DocumentWindow> ("Tamborix", juce::Colours::darkgrey, 0);
        appWindow->setUsingNativeTitleBar (false);
        appWindow->setContentNonOwned (&openEditor(), true);
        // In the middle of the screen, where message boxes open, so that they cover it too.
        if (const auto* screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            appWindow->setCentrePosition (screen->userArea.getCentre());
        appWindow->setVisible (true);
        appWindow->toFront (true);
        pumpFor (500);
    }

    void TearDown() override
    {
        if (appWindow != nullptr)
            appWindow->clearContentComponent();
        appWindow.reset();
        EditorRealWindow::TearDown();
    }

    /** Clicks there with the real pointer and returns as soon as that window
        is gone, so that what follows is timed from the moment it closed. */
    void clickToClose (juce::Point<int> where, juce::Component& window)
    {
        xdotool ("mousemove --sync " + at (where));
        const juce::Component::SafePointer<juce::Component> closing (&window);
        juce::ChildProcess click;
        ASSERT_TRUE (click.start ("xdotool click 1"));
        const auto giveUp = juce::Time::getMillisecondCounter() + 2000;
        while ((click.isRunning() || (closing != nullptr && closing->isVisible())) &&
               juce::Time::getMillisecondCounter() < giveUp)
            pumpFor (1);
        ASSERT_TRUE (closing == nullptr || !closing->isVisible());
    }

    /** Chooses the item of a shown menu with the real pointer. */
    void chooseWithPointer (juce::Component& menu, const juce::String& text)
    {
        auto* item = findMenuItem (menu, text);
        ASSERT_NE (item, nullptr) << text;
        clickToClose (item->getScreenBounds().getCentre(), menu);
    }

    /** Runs an action that closes a shown window of this process (a menu, a
        list, a box), then checks, a few frames later, that the app window
        shows there what it paints itself, not the closed window's picture.
        The closed window's picture is checked to differ first, so the
        comparison can tell the two apart. */
    void expectNothingLeftWhereItWas (juce::Component& window, const std::function<void()>& close,
                                      const juce::String& name)
    {
        const auto area = window.getScreenBounds().getIntersection (appWindow->getScreenBounds());
        ASSERT_FALSE (area.isEmpty());
        const auto ownPicture = [this, area]
        { return appWindow->createComponentSnapshot (appWindow->getLocalArea (nullptr, area)); };
        EXPECT_GT (countDifferentPixels (grabScreen (area), ownPicture()),
                   area.getWidth() * area.getHeight() / 4);
        screenshot (name + "-open");

        close();
        // Three frames at 60 Hz; the picture used to stay until the pointer moved.
        pumpFor (50);
        EXPECT_EQ (countDifferentPixels (grabScreen (area), ownPicture()), 0) << name;
        screenshot (name + "-closed");
    }

    std::unique_ptr<juce::DocumentWindow> appWindow;
};

TEST_F (EditorInAppWindow, AMenuChosenWithThePointerLeavesNoPictureBehind)
{
    processor.setPatternTrackMasks (1, 0, 0x1111u, 0u);
    pumpFor (100);
    xdotool ("mousemove --sync " + at (editor->patternButtons[1].getScreenBounds().getCentre()));
    xdotool ("click 3");
    auto* menu = openPopupMenu();
    ASSERT_NE (menu, nullptr);

    expectNothingLeftWhereItWas (
        *menu, [&] { chooseWithPointer (*menu, "Duplicate"); }, "menu-duplicate");
    EXPECT_TRUE (editor->patternButtons[2].hasContent);
}

TEST_F (EditorInAppWindow, TheNoteListChosenFromWithThePointerLeavesNoPictureBehind)
{
    xdotool ("mousemove --sync " + at (editor->trackPads[1].getScreenBounds().getCentre()));
    xdotool ("click 3");
    auto* menu = openPopupMenu();
    ASSERT_NE (menu, nullptr);
    chooseWithPointer (*menu, "Configure...");
    ASSERT_EQ (openPopupMenu(), nullptr);

    auto* noteBox = findDescendant<juce::ComboBox> (*editor);
    ASSERT_NE (noteBox, nullptr);
    xdotool ("mousemove --sync " + at (noteBox->getScreenBounds().getCentre()));
    xdotool ("click 1");
    auto* list = openPopupMenu();
    ASSERT_NE (list, nullptr);
    // The list opens at the track's own note; the next one down is in view.
    const auto chosen = midiNoteNameWithNumber (processor.getTrackNote (1) + 1);

    expectNothingLeftWhereItWas (
        *list, [&] { chooseWithPointer (*list, chosen); }, "note-list");
    EXPECT_EQ (noteBox->getText(), chosen);
}

TEST_F (EditorInAppWindow, AMessageBoxAnsweredWithThePointerLeavesNoPictureBehind)
{
    processor.setPatternTrackMasks (1, 0, 0x1111u, 0u);
    pumpFor (100);
    xdotool ("mousemove --sync " + at (editor->patternButtons[1].getScreenBounds().getCentre()));
    xdotool ("click 3");
    auto* menu = openPopupMenu();
    ASSERT_NE (menu, nullptr);
    chooseWithPointer (*menu, "Clear");
    pumpFor (200);

    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    auto* cancel = box->getButton ("Cancel");
    ASSERT_NE (cancel, nullptr);

    expectNothingLeftWhereItWas (
        *box, [&] { clickToClose (cancel->getScreenBounds().getCentre(), *box); }, "clear-box");
    EXPECT_FALSE (processor.isPatternEmpty (1));
}

TEST_F (EditorInAppWindow, TheSaveDialogCancelledWithThePointerLeavesNoPictureBehind)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own file dialog is another program's window";

    xdotool ("mousemove --sync " + at (editor->settingsButton.getScreenBounds().getCentre()));
    xdotool ("click 1");
    auto* menu = openPopupMenu();
    ASSERT_NE (menu, nullptr);
    auto* mapping = findMenuItem (*menu, "MIDI Mapping");
    ASSERT_NE (mapping, nullptr);
    xdotool ("mousemove --sync " + at (mapping->getScreenBounds().getCentre()));
    pumpFor (300);
    auto* mappingMenu = openPopupMenu();
    ASSERT_NE (mappingMenu, nullptr);
    ASSERT_NE (mappingMenu, menu);
    chooseWithPointer (*mappingMenu, "Save Current Mapping As...");
    pumpFor (300);

    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    auto* cancel = findDescendant<juce::TextButton> (*dialog, [] (juce::TextButton& button)
                                                     { return button.getButtonText() == "Cancel"; });
    ASSERT_NE (cancel, nullptr);

    expectNothingLeftWhereItWas (
        *dialog, [&] { clickToClose (cancel->getScreenBounds().getCentre(), *dialog); }, "save-dialog");
}
