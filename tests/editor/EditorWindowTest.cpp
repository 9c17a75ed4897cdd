/*
 * Tests how the plugin editor window is built and torn down against the fixture's temporary home
 * folder. It covers the opening size from the stored uiScale and the resize limits, the setup of
 * knobs, labels, step and pattern buttons and their callbacks, theme loading from the Themes
 * folder, and settings written on close. Most tests write settings through home.writeSettings,
 * open an editor with openEditor, and reset the fixture's editor to exercise destruction. The
 * design size is 956 by 290, limited to between 752 by 232 and 1880 by 580.
 */
#include "editor/AboutPopup.h"
#include "tests/editor/EditorFixture.h"
#include "tests/support/ComponentTesting.h"

#include <cmath>

using namespace componentTesting;

namespace
{
// Used for the rotary start and end angles of the knobs.
constexpr double pi = juce::MathConstants<double>::pi;
} // namespace

// Adds nothing; home, processor, openEditor and storedSetting all come from EditorFixture.
class EditorWindow : public EditorFixture
{
};

TEST_F (EditorWindow, OpensAtTheDesignSizeWithoutASettingsFileAndWritesNone)
{
    // Precondition: the temporary home holds no settings file yet.
    ASSERT_FALSE (home.settingsFile().existsAsFile());

    auto& editor = openEditor();

    EXPECT_EQ (editor.getWidth(), 956);
    EXPECT_EQ (editor.getHeight(), 290);
    EXPECT_FLOAT_EQ (editor.uiScale, 1.0f);
    EXPECT_FALSE (editor.settledOnScreen); // no window has shown it yet
    // Opening an editor writes no settings file.
    EXPECT_FALSE (home.settingsFile().existsAsFile());
    // The built-in themes come with the first window.
    EXPECT_TRUE (home.settingsFolder().getChildFile ("Themes").getChildFile ("Default.xml").existsAsFile());
}

TEST_F (EditorWindow, TakesItsSizeFromTheStoredScaleWithinTheLimits)
{
    struct Case
    {
        const char* storedScale;
        int width;
        int height;
        float scale;
    };
    // Too small and too large sizes are clamped; the scale then follows the width.
    const Case cases[] = {
        {"1.5", 1434, 435, 1.5f},
        {"0.5", 752, 232, 752.0f / 956.0f},
        {"2.0", 1880, 580, 1880.0f / 956.0f},
        {"1.0", 956, 290, 1.0f},
        // Not rejected either: JUCE treats a negative size as 0, and the limits apply.
        {"0", 752, 232, 752.0f / 956.0f},
        {"-1", 752, 232, 752.0f / 956.0f},
        {"1000", 1880, 580, 1880.0f / 956.0f},
        // So huge that 290 times it no longer fits an int: still the largest size.
        {"1e7", 1880, 580, 1880.0f / 956.0f},
        {"1e30", 1880, 580, 1880.0f / 956.0f},
        {"inf", 1880, 580, 1880.0f / 956.0f},
        {"nan", 752, 232, 752.0f / 956.0f},
    };

    // Each case stores one uiScale string, opens a fresh editor, checks its size and scale, and
    // closes it again.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.storedScale);
        juce::StringPairArray values;
        values.set ("uiScale", c.storedScale);
        home.writeSettings (values);
        // Kept to show that opening, even with a clamped value, leaves the stored setting
        // untouched.
        const auto before = home.settingsFile().loadFileAsString();

        auto& editor = openEditor();

        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);
        EXPECT_FLOAT_EQ (editor.uiScale, c.scale);
        EXPECT_EQ (home.settingsFile().loadFileAsString(), before);
        // Closes this case's editor; the local reference is not used after this.
        this->editor.reset();
    }
}

TEST_F (EditorWindow, LaterResizesKeepTheAspectRatioWithinTheLimits)
{
    auto& editor = openEditor();
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // Later resizes keep the design ratio of 956 to 290.
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 956.0 / 290.0, 1e-9);
    EXPECT_EQ (constrainer->getMinimumWidth(), 752);
    EXPECT_EQ (constrainer->getMinimumHeight(), 232);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1880);
    EXPECT_EQ (constrainer->getMaximumHeight(), 580);
    EXPECT_TRUE (editor.isResizable());
}

TEST_F (EditorWindow, SetsUpEveryKnob)
{
    auto& editor = openEditor();

    struct Case
    {
        const char* name;
        // Holds a reference to the editor's own slider, so the checks read the live widget.
        juce::Slider& knob;
        double minimum, maximum, doubleClickValue, value;
        const char* suffix;
        const char* tooltip;
    };
    const Case cases[] = {
        {"swing", editor.swingKnob, 50, 75, 50, 50, "%",
         "Swing amount (50% = straight, 75% = maxiumum swing)"},
        {"random", editor.randomKnob, 0, 100, 0, 0, "%",
         "Randomly alter step activation (0% = original pattern, 100% = fully random)"},
        {"normal velocity", editor.normalVelocityKnob, 1, 126, 100, 100, "", "Normal step MIDI velocity"},
        {"accent velocity", editor.accentVelocityKnob, 2, 127, 127, 127, "", "Accented step MIDI velocity"},
        {"division", editor.divisionKnob, 0, 4, 2, 2, "", "Step division for the selected pattern"},
        {"gate", editor.gateKnob, 1, 500, 25, 25, "", "MIDI note gate duration (1-500 ms)"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (c.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        const auto rotary = c.knob.getRotaryParameters();
        // The rotary arc runs from 1.25 pi to 2.75 pi, a sweep of 1.5 pi, and stops at both ends.
        EXPECT_NEAR (rotary.startAngleRadians, 1.25 * pi, 1e-5);
        EXPECT_NEAR (rotary.endAngleRadians, 2.75 * pi, 1e-5);
        EXPECT_TRUE (rotary.stopAtEnd);
        EXPECT_EQ (c.knob.getMinimum(), c.minimum);
        EXPECT_EQ (c.knob.getMaximum(), c.maximum);
        // An interval of 1 makes every knob step in whole numbers.
        EXPECT_EQ (c.knob.getInterval(), 1.0);
        EXPECT_TRUE (c.knob.isDoubleClickReturnEnabled());
        EXPECT_EQ (c.knob.getDoubleClickReturnValue(), c.doubleClickValue);
        EXPECT_EQ (c.knob.getValue(), c.value);
        EXPECT_EQ (c.knob.getTextValueSuffix(), c.suffix);
        EXPECT_EQ (c.knob.getTooltip(), c.tooltip);
        EXPECT_EQ (c.knob.getParentComponent(), &editor);
        EXPECT_TRUE (c.knob.isVisible());
    }
    // The gate knob's skew factor of 1 keeps its 1 to 500 ms range linear.
    EXPECT_EQ (editor.gateKnob.getSkewFactor(), 1.0);
}

TEST_F (EditorWindow, ADoubleClickOrAnAltClickOnAKnobSetsItsReturnValue)
{
    auto& editor = openEditor();

    struct Case
    {
        const char* name;
        juce::Slider& knob;
        double elsewhere, returnValue;
    };
    // The velocity knobs get their return values from the layout, not the constructor.
    const Case cases[] = {
        {"swing", editor.swingKnob, 70, 50},
        {"random", editor.randomKnob, 40, 0},
        {"normal velocity", editor.normalVelocityKnob, 60, 100},
        {"accent velocity", editor.accentVelocityKnob, 90, 127},
        {"division", editor.divisionKnob, 4, 2},
        {"gate", editor.gateKnob, 300, 25},
    };
    // A point inside the knob, in its own coordinates, used for both the press and the release.
    const juce::Point<float> centre{22.0f, 22.0f};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int changes = 0;
        // Counts change notifications; setValue with dontSendNotification does not add to it, so
        // each gesture must add exactly one.
        c.knob.onValueChange = [&changes] { ++changes; };

        c.knob.setValue (c.elsewhere, juce::dontSendNotification);
        // A double click (click count 2) restores the return value.
        c.knob.mouseDoubleClick (mouseEvent (c.knob, leftButton, centre, centre, 2));
        EXPECT_EQ (c.knob.getValue(), c.returnValue);
        EXPECT_EQ (changes, 1);

        c.knob.setValue (c.elsewhere, juce::dontSendNotification);
        // A left press held with alt, then released with alt, restores the same value and sends
        // one more notification.
        c.knob.mouseDown (mouseEvent (c.knob, leftButton | alt, centre, centre));
        c.knob.mouseUp (mouseEvent (c.knob, alt, centre, centre));
        EXPECT_EQ (c.knob.getValue(), c.returnValue);
        EXPECT_EQ (changes, 2);
    }
}

TEST_F (EditorWindow, ShowsTheValueLabelsAndLetsClicksThrough)
{
    auto& editor = openEditor();

    struct Case
    {
        juce::Label& label;
        const char* text;
    };
    // The gate label keeps the constructor's spaced form until the first tick.
    const Case cases[] = {
        {editor.swingLabel, "SWING 50%"},
        {editor.randomLabel, "RANDOM 0%"},
        {editor.divisionLabel, "DIV 1/16"},
        {editor.gateLabel, "GATE 25 ms"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (c.label.getText(), c.text);
        EXPECT_EQ (c.label.getJustificationType(), juce::Justification::centred);
        EXPECT_FLOAT_EQ (c.label.getFont().getHeight(), 11.0f);
        // Both flags start true so that false readings prove the getter wrote them.
        bool clicksSelf = true, clicksChildren = true;
        c.label.getInterceptsMouseClicks (clicksSelf, clicksChildren);
        EXPECT_FALSE (clicksSelf);
        EXPECT_FALSE (clicksChildren);
        EXPECT_TRUE (c.label.isVisible());
    }
}

TEST_F (EditorWindow, NumbersAndDescribesTheStepAndPatternButtons)
{
    auto& editor = openEditor();

    for (int s = 0; s < 16; ++s)
    {
        auto& button = editor.stepButtons[(size_t)s];
        EXPECT_EQ (button.stepIndex, s);
        // The buttons do not toggle themselves on click; their state comes from the row.
        EXPECT_FALSE (button.getClickingTogglesState());
        EXPECT_TRUE (button.getButtonText().isEmpty());
        // Tooltips number steps from 1, so button 0 reads "Step 1".
        EXPECT_TRUE (button.getTooltip().startsWith ("Step " + juce::String (s + 1) + "\n\n"));
    }
    EXPECT_EQ (
        editor.stepButtons[11].getTooltip(),
        "Step 12\n\nLeft-click to toggle step\n\nRight-click to toggle accent\n\nMiddle-click: Set last step"
        "\n\nLeft - click + drag to paint steps\n\nRight - click + drag to paint accents");

    for (int p = 0; p < 16; ++p)
        EXPECT_EQ (editor.patternButtons[(size_t)p].patternIndex, p);

    EXPECT_EQ (editor.settingsButton.getButtonText(), juce::String::fromUTF8 ("\xe2\x98\xb0"));
    EXPECT_EQ (editor.settingsButton.getTooltip(), "Settings");
    // The settings button uses the flat look while the editor and the pads share the editor's main
    // look and feel.
    EXPECT_EQ (&editor.settingsButton.getLookAndFeel(), &editor.flatButtonLookAndFeel);
    EXPECT_EQ (&editor.getLookAndFeel(), &editor.lookAndFeel);
    EXPECT_EQ (&editor.trackPads[3].getLookAndFeel(), &editor.lookAndFeel);
    // The pointer has not been over the window: no tooltip window asks where it is.
    EXPECT_EQ (editor.tooltips.getTooltipWindow(), nullptr);
}

TEST_F (EditorWindow, InstallsEveryWidgetCallback)
{
    auto& editor = openEditor();

    for (auto& pad : editor.trackPads)
    {
        // Every pad gets all eight callbacks, including the exclusive mute and solo variants.
        EXPECT_TRUE (pad.onClick && pad.onMuteClick && pad.onExclusiveMuteClick && pad.onSoloClick &&
                     pad.onExclusiveSoloClick && pad.onRightClick && pad.onSwingClick && pad.onRandomClick);
    }
    for (auto& button : editor.stepButtons)
        EXPECT_TRUE (button.onStepMenu && button.onStepMouseDown && button.onStepDrag &&
                     button.onStepMouseUp && button.onSetLastStep);
    // The division knob is left out here because only its value callback is checked.
    for (auto* knob : {&editor.swingKnob, &editor.randomKnob, &editor.normalVelocityKnob,
                       &editor.accentVelocityKnob, &editor.gateKnob})
        EXPECT_TRUE (knob->onRightClick && knob->onValueChange);
    EXPECT_TRUE (editor.divisionKnob.onValueChange);
    for (auto& button : editor.patternButtons)
        EXPECT_TRUE (button.onClick && button.onRightClick);
    EXPECT_TRUE (editor.settingsButton.onClick);
}

TEST_F (EditorWindow, LoadsTheSelectedThemeAndRewritesADeletedBuiltInTheme)
{
    const auto themes = home.settingsFolder().getChildFile ("Themes");
    themes.createDirectory();
    // A user theme that sets only the background colour.
    themes.getChildFile ("Mine.xml")
        .replaceWithText (
            "<?xml version=\"1.0\"?>\n<TamborixTheme><Colours Background=\"#123456\"/></TamborixTheme>\n");
    juce::StringPairArray values;
    values.set ("selectedTheme", "Mine.xml");
    home.writeSettings (values);

    openEditor();

    EXPECT_EQ (ThemeColours::Background, juce::Colour (0xff123456));
    // The built-in themes are written on opening even when a user theme is selected.
    EXPECT_TRUE (themes.getChildFile ("Dark.xml").existsAsFile());
    this->editor.reset();

    // Deleting a built-in theme and reopening writes it again.
    ASSERT_TRUE (themes.getChildFile ("Dark.xml").deleteFile());
    openEditor();
    EXPECT_TRUE (themes.getChildFile ("Dark.xml").existsAsFile());
}

TEST_F (EditorWindow, AMissingThemeKeepsTheColoursHeldAndAnEditedBuiltInThemeSurvives)
{
    const auto themes = home.settingsFolder().getChildFile ("Themes");
    themes.createDirectory();
    const juce::String edited =
        "<?xml version=\"1.0\"?>\n<TamborixTheme><Colours Button=\"#010203\"/></TamborixTheme>\n";
    themes.getChildFile ("Dark.xml").replaceWithText (edited);
    const auto editedOnDisk = themes.getChildFile ("Dark.xml").loadFileAsString();
    juce::StringPairArray values;
    values.set ("selectedTheme", "Gone.xml");
    home.writeSettings (values);
    // As if an earlier window of this process had loaded a theme.
    ThemeColours::Button = juce::Colour (0xff0a0b0c);

    auto& editor = openEditor();

    // No fallback to another theme: the colours held are applied as they are.
    EXPECT_EQ (ThemeColours::Button, juce::Colour (0xff0a0b0c));
    EXPECT_EQ (editor.lookAndFeel.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff0a0b0c));
    // An existing built-in file whose content differs is not overwritten.
    EXPECT_EQ (themes.getChildFile ("Dark.xml").loadFileAsString(), editedOnDisk);
    // A missing built-in theme is still written.
    EXPECT_TRUE (themes.getChildFile ("Default.xml").existsAsFile());
}

TEST_F (EditorWindow, ReadsWhetherThePadsShowTheirSteps)
{
    juce::StringPairArray values;
    // Stored as "0", read as false; every pad then copies the setting.
    values.set ("showStepsOnTrackPads", "0");
    home.writeSettings (values);

    auto& editor = openEditor();

    EXPECT_FALSE (editor.showStepsOnTrackPads);
    for (auto& pad : editor.trackPads)
        EXPECT_FALSE (pad.showSteps);
}

TEST_F (EditorWindow, ClosingTheWindowWritesPendingSettings)
{
    auto& editor = openEditor();
    // Changes the setting only in memory; the check after destruction shows that closing the
    // editor writes it out.
    editor.settings->setValue ("selectedTheme", "Dark.xml");
    this->editor.reset();

    EXPECT_EQ (storedSetting ("selectedTheme"), "Dark.xml");
}

TEST_F (EditorWindow, TheProcessorOpensThisEditor)
{
    // The processor returns an owned editor, which the unique_ptr deletes at the end.
    const std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    EXPECT_NE (dynamic_cast<TamborixAudioProcessorEditor*> (created.get()), nullptr);
}

TEST_F (EditorWindow, AnAboutBoxStillOpenGoesWithTheWindow)
{
    auto& editor = openEditor();
    // A raw pointer added as a child; the SafePointer becomes null once the component is deleted,
    // showing that closing the editor deletes the popup.
    auto* about = new AboutPopup();
    editor.addAndMakeVisible (about);
    const juce::Component::SafePointer<AboutPopup> watch (about);

    this->editor.reset();

    EXPECT_EQ (watch.getComponent(), nullptr);
}

TEST_F (EditorWindow, AStoredThemeNameIsTakenOnlyAsAFileInTheThemesFolder)
{
    const auto themes = home.settingsFolder().getChildFile ("Themes");
    ASSERT_TRUE (themes.createDirectory().wasOk());
    const juce::String theme =
        "<?xml version=\"1.0\"?>\n<TamborixTheme><Colours Background=\"#123456\"/></TamborixTheme>\n";
    // Theme files outside the folder, which a path as the stored name could reach.
    ASSERT_TRUE (home.settingsFolder().getChildFile ("Escape.xml").replaceWithText (theme));
    ASSERT_TRUE (home.home().getChildFile ("Home.xml").replaceWithText (theme));
    // Writes Themes/~Mine.xml by joining the path as text, so the leading "~" is part of the file
    // name.
    ASSERT_TRUE (juce::File (themes.getFullPathName() + "/~Mine.xml").replaceWithText (theme));

    struct Case
    {
        juce::String stored;
        bool loads;
    };
    // Only a plain file name inside Themes loads; relative parent paths, an absolute path and a
    // "~/" path are all refused.
    const Case cases[]{
        {"~Mine.xml", true},
        {"../Escape.xml", false},
        {home.settingsFolder().getChildFile ("Escape.xml").getFullPathName(), false},
        {"~/Home.xml", false},
        {"../../Home.xml", false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        juce::StringPairArray values;
        values.set ("selectedTheme", c.stored);
        home.writeSettings (values);
        // Resets the colours before each case, so a refused name leaves the default background in
        // place.
        resetThemeColoursToDefaults();

        openEditor();

        EXPECT_EQ (ThemeColours::Background, c.loads ? juce::Colour (0xff123456) : juce::Colour (0xffddd5ce));
        // Here editor is the fixture's member, since this test keeps no local reference.
        editor.reset();
    }
}
