#include "tests/editor/EditorFixture.h"
#include "tests/support/ComponentTesting.h"
#include "tests/support/HeadlessWindow.h"

using namespace componentTesting;

class EditorLayout : public EditorFixture
{
protected:
    /** Gives the colours the editor paints with values unlike each other. */
    void SetUp() override
    {
        ThemeColours::Background = juce::Colour (0xff204060);
        ThemeColours::Text = juce::Colour (0xfff0e010);
        ThemeColours::Button = juce::Colour (0xff604020);
        ThemeColours::Active = juce::Colour (0xff20c040);
        ThemeColours::Accent = juce::Colour (0xffe02080);
    }

    TamborixAudioProcessorEditor& openThemedEditor()
    {
        auto& window = openEditor();
        // The editor loads the default theme file: put the probe colours back.
        SetUp();
        return window;
    }
};

TEST_F (EditorLayout, PlacesEveryChildAtItsDesignBoundsAtScaleOne)
{
    auto& editor = openEditor();

    struct Case
    {
        const char* name;
        juce::Component& child;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        {"pad 0", editor.trackPads[0], {20, 20, 120, 86}},
        {"pad 3", editor.trackPads[3], {410, 20, 120, 86}},
        {"pad 5", editor.trackPads[5], {150, 116, 120, 86}},
        {"pad 7", editor.trackPads[7], {410, 116, 120, 86}},
        {"swing knob", editor.swingKnob, {550, 15, 60, 60}},
        {"swing label", editor.swingLabel, {545, 80, 70, 22}},
        {"division knob", editor.divisionKnob, {615, 15, 60, 60}},
        {"division label", editor.divisionLabel, {610, 80, 70, 22}},
        {"random knob", editor.randomKnob, {550, 115, 60, 60}},
        {"random label", editor.randomLabel, {545, 180, 70, 22}},
        {"gate knob", editor.gateKnob, {615, 115, 60, 60}},
        {"gate label", editor.gateLabel, {610, 180, 70, 22}},
        {"normal velocity knob", editor.normalVelocityKnob, {690, 194, 44, 44}},
        {"accent velocity knob", editor.accentVelocityKnob, {750, 194, 44, 44}},
        {"settings button", editor.settingsButton, {908, 20, 28, 32}},
        {"pattern 1", editor.patternButtons[0], {690, 20, 48, 32}},
        {"pattern 6", editor.patternButtons[5], {744, 62, 48, 32}},
        {"pattern 16", editor.patternButtons[15], {852, 146, 48, 32}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.child.getBounds(), c.bounds);
        EXPECT_EQ (c.child.getBoundsInParent(), c.bounds);
    }

    // Four groups of four with a wider gap between groups.
    const int stepLefts[] = {20, 60, 100, 140, 190, 230, 270, 310, 360, 400, 440, 480, 530, 570, 610, 650};
    for (size_t s = 0; s < 16; ++s)
        EXPECT_EQ (editor.stepButtons[s].getBounds(), juce::Rectangle<int> (stepLefts[s], 230, 36, 40)) << s;
}

TEST_F (EditorLayout, ScalesEveryChildUniformlyWithTheWidth)
{
    juce::StringPairArray values;
    values.set ("uiScale", "1.5");
    home.writeSettings (values);
    auto& editor = openEditor();
    ASSERT_EQ (editor.getWidth(), 1434);

    // Children keep their design bounds; the transform places them.
    for (auto* child : std::initializer_list<juce::Component*>{
             &editor.trackPads[5], &editor.stepButtons[4], &editor.gateLabel, &editor.settingsButton,
             &editor.patternButtons[15], &editor.accentVelocityKnob})
    {
        EXPECT_EQ (child->getTransform(), juce::AffineTransform::scale (1.5f));
        EXPECT_EQ (child->getBoundsInParent(), (child->getBounds().toFloat() * 1.5f).toNearestInt());
    }
    EXPECT_EQ (editor.stepButtons[4].getBoundsInParent(), juce::Rectangle<int> (285, 345, 54, 60));
}

TEST_F (EditorLayout, StoresTheScaleAtEachResizeOnceATickFoundItOnScreen)
{
    auto& editor = openEditor();
    HeadlessWindow window ({0, 0, 956, 290});
    window.fillWith (editor);
    tick (editor);
    ASSERT_FALSE (home.settingsFile().existsAsFile());

    editor.setSize (752, 232);

    EXPECT_FLOAT_EQ (editor.uiScale, 752.0f / 956.0f);
    EXPECT_EQ (storedSetting ("uiScale").getDoubleValue(), static_cast<double> (752.0f / 956.0f));

    // The height plays no part in the scale.
    editor.setSize (1434, 300);
    EXPECT_FLOAT_EQ (editor.uiScale, 1.5f);
    EXPECT_EQ (storedSetting ("uiScale").getDoubleValue(), 1.5);
}

TEST_F (EditorLayout, FittingTheWindowAroundTheEditorStoresNoScale)
{
    // A stored 0.5 asks for less than the smallest size, 2.0 for more than the
    // largest: the limits bring either to a size off the window's ratio.
    for (const auto* storedScale : {"0.5", "2.0"})
    {
        SCOPED_TRACE (storedScale);
        juce::StringPairArray values;
        values.set ("uiScale", storedScale);
        home.writeSettings (values);
        const auto before = home.settingsFile().loadFileAsString();
        auto& editor = openEditor();
        const auto opened = editor.getBounds();

        // As the standalone wrapper does before it shows its window, also after
        // ticks of a window that is not shown yet: limits and ratio once more.
        tick (editor);
        editor.setBoundsConstrained (editor.getBounds());
        ASSERT_NE (editor.getBounds(), opened);
        EXPECT_EQ (home.settingsFile().loadFileAsString(), before);

        // A host fitting its frame around the editor as the window appears.
        HeadlessWindow window (editor.getBounds());
        window.fillWith (editor);
        editor.setSize (900, 273);
        EXPECT_EQ (home.settingsFile().loadFileAsString(), before);

        // Once a tick has seen it on screen, a resize is the user's.
        tick (editor);
        editor.setSize (1000, 303);
        EXPECT_FLOAT_EQ (static_cast<float> (storedSetting ("uiScale").getDoubleValue()), 1000.0f / 956.0f);

        this->editor.reset();
    }
}

TEST_F (EditorLayout, PaintsBackgroundCaptionsVelocityMetersAndTitle)
{
    processor.setNormalVelocity (63);
    processor.setAccentVelocity (127);
    auto& editor = openThemedEditor();

    constexpr float zoom = 2.0f;
    const auto image = render (editor, zoom);
    keepImage (image, "editor-paint");

    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 8.0f, 8.0f), ThemeColours::Background));
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 540.0f, 215.0f), ThemeColours::Background));

    // 63 of 127 fills 44.65 of the 90-unit track.
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 812.0f, 207.5f), ThemeColours::Active));
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 854.0f, 207.5f), ThemeColours::Active));
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 855.5f, 207.5f), ThemeColours::Button));
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 898.0f, 207.5f), ThemeColours::Button));
    // 127 fills the whole accent track.
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 812.0f, 230.5f), ThemeColours::Accent));
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 898.0f, 230.5f), ThemeColours::Accent));

    const auto textIn = [&image] (juce::Rectangle<float> box)
    {
        return boundsOfPixels (image, (box * zoom).toNearestInt(),
                               [] (juce::Colour c) { return near (c, ThemeColours::Text, 40); });
    };
    // Captions, meter labels and right-aligned values.
    EXPECT_FALSE (textIn ({690, 184, 44, 12}).isEmpty());
    EXPECT_FALSE (textIn ({750, 184, 44, 12}).isEmpty());
    EXPECT_FALSE (textIn ({810, 190, 50, 12}).isEmpty());
    const auto normalValue = textIn ({860, 190, 40, 12});
    ASSERT_FALSE (normalValue.isEmpty());
    EXPECT_GE (normalValue.getX(), juce::roundToInt (880 * zoom)); // two digits, pushed right
    EXPECT_GE (normalValue.getRight(), juce::roundToInt (896 * zoom));

    // The title fills the lower right, ending at its box's right edge.
    const auto title = textIn ({690, 247, 210, 25});
    ASSERT_FALSE (title.isEmpty());
    EXPECT_GE (title.getRight(), juce::roundToInt (895 * zoom));
    EXPECT_LT (title.getX(), juce::roundToInt (800 * zoom));

    editor.titleTypeface = nullptr;
    const auto withoutTitle = render (editor, zoom);
    EXPECT_TRUE (boundsOfPixels (withoutTitle,
                                 (juce::Rectangle<float> (690, 247, 210, 25) * zoom).toNearestInt(),
                                 [] (juce::Colour c) { return !near (c, ThemeColours::Background, 2); })
                     .isEmpty());
}

TEST_F (EditorLayout, AZeroVelocityDrawsOnlyTheTrack)
{
    auto& editor = openThemedEditor();
    // A host may set the parameter below the engine's own range.
    juce::RangedAudioParameter* normal = nullptr;
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->getParameterID() == "normalVelocity")
                normal = ranged;
    ASSERT_NE (normal, nullptr);
    normal->setValueNotifyingHost (normal->convertTo0to1 (0.0f));
    ASSERT_EQ (processor.getNormalVelocity(), 0);

    constexpr float zoom = 2.0f;
    const auto image = render (editor, zoom);
    EXPECT_TRUE (colourNear (pixelAt (image, zoom, 812.0f, 207.5f), ThemeColours::Button));
}

TEST_F (EditorLayout, TheTitleFollowsTheSmallerOfItsTwoScales)
{
    auto& editor = openThemedEditor();
    constexpr float zoom = 1.0f;

    const auto titleRight = [&]
    {
        // The title's pixels are those that change when it is left out.
        const auto typeface = editor.titleTypeface;
        const auto withTitle = render (editor, zoom);
        editor.titleTypeface = nullptr;
        const auto without = render (editor, zoom);
        editor.titleTypeface = typeface;

        int right = 0;
        for (int y = 0; y < withTitle.getHeight(); ++y)
            for (int x = 0; x < withTitle.getWidth(); ++x)
                if (channelDistance (withTitle.getPixelAt (x, y), without.getPixelAt (x, y)) > 40)
                    right = std::max (right, x + 1);
        return right;
    };

    // Wider than the design ratio: the height decides, so the title moves in from the right.
    editor.setBounds (0, 0, 1434, 435);
    const auto atRatio = titleRight();
    editor.setBounds (0, 0, 1880, 435);
    const auto wide = titleRight();
    EXPECT_NEAR (atRatio, 900 * 1.5, 6);
    EXPECT_NEAR (wide, 900 * 1.5, 6);
}
