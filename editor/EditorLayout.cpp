/*
 * Lays out the editor's children in fixed design coordinates and scales them all by the window
 * width over designWidth, through component transforms rather than by moving them. resized stores
 * that factor in uiScale, which placeAboutPopup reads, and it writes the factor into the settings
 * only once settledOnScreen has been set. paint fills the background and draws the velocity
 * captions and meters under the same width-based scale. It then draws the title under a separate
 * scale that is the smaller of the height ratio and the width ratio.
 */
#include "editor/TamborixAudioProcessorEditor.h"

#include "editor/AboutPopup.h"
#include "engine/io/ApplicationSettings.h"
#include "themes/ThemeColours.h"

namespace
{
// The title keeps to the window a little differently from the rest.
constexpr float titleDesignWidth = 940.0f;

// Builds a font of the given height in the default typeface.
juce::Font plainFont (float height)
{
    return juce::Font (juce::FontOptions (height));
}

void drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification)
{
    // The last argument lets text that is too long for its area end in an ellipsis instead of
    // spilling outside it.
    g.drawText (text, area, justification, true);
}
} // namespace

void TamborixAudioProcessorEditor::resized()
{
    // Pads sit in a grid four wide on a 130 by 96 pitch; pad 5 is column 1, row 1, so its top-left
    // is (150, 116).
    for (size_t t = 0; t < trackPads.size(); ++t)
    {
        const auto column = static_cast<int> (t % 4);
        const auto row = static_cast<int> (t / 4);
        trackPads[t].setBounds (20 + 130 * column, 20 + 96 * row, 120, 86);
    }

    for (size_t s = 0; s < stepButtons.size(); ++s)
    {
        const auto step = static_cast<int> (s);
        // Buttons are 40 apart with an extra 10 before each group of four; step 5 lands at 20 +
        // 200 + 10 = 230.
        stepButtons[s].setBounds (20 + 40 * step + 10 * (step / 4), 230, 36, 40);
    }

    swingKnob.setBounds (550, 15, 60, 60);
    swingLabel.setBounds (545, 80, 70, 22);
    divisionKnob.setBounds (615, 15, 60, 60);
    divisionLabel.setBounds (610, 80, 70, 22);
    randomKnob.setBounds (550, 115, 60, 60);
    randomLabel.setBounds (545, 180, 70, 22);
    gateKnob.setBounds (615, 115, 60, 60);
    gateLabel.setBounds (610, 180, 70, 22);
    normalVelocityKnob.setBounds (690, 194, 44, 44);
    // A double-click puts the normal knob back at 100 and the accent knob back at 127.
    normalVelocityKnob.setDoubleClickReturnValue (true, 100.0);
    accentVelocityKnob.setBounds (750, 194, 44, 44);
    accentVelocityKnob.setDoubleClickReturnValue (true, 127.0);
    settingsButton.setBounds (908, 20, 28, 32);

    // The layout follows the width alone; the height plays no part in the scale.
    const auto scale = static_cast<float> (getWidth()) / designWidth;
    // Kept for placeAboutPopup, which scales the About box by the same factor as the other
    // children.
    uiScale = scale;

    // A wrapper re-applies the limits and the ratio to the size the constructor
    // chose; storing that would rewrite the user's scale at every start.
    if (settledOnScreen)
        setUiScale (*settings, scale);

    // Bounds above are design units; this one transform per child turns them into screen units, so
    // a scale of 0.5 shows the settings button at x 454.
    const auto transform = juce::AffineTransform::scale (scale);
    for (auto& pad : trackPads)
        pad.setTransform (transform);
    for (auto& button : stepButtons)
        button.setTransform (transform);
    for (auto* child : std::initializer_list<juce::Component*>{
             &swingKnob, &swingLabel, &randomKnob, &randomLabel, &normalVelocityKnob, &accentVelocityKnob,
             &divisionKnob, &divisionLabel, &gateKnob, &gateLabel, &settingsButton})
        child->setTransform (transform);
    for (auto& button : patternButtons)
        button.setTransform (transform);

    for (size_t p = 0; p < patternButtons.size(); ++p)
    {
        const auto column = static_cast<int> (p % 4);
        const auto row = static_cast<int> (p / 4);
        // Pattern buttons form a grid four wide; pattern 6 is column 2, row 1, at (798, 62).
        patternButtons[p].setBounds (690 + 54 * column, 20 + 42 * row, 48, 32);
    }

    // An open About box must follow too: left at its first place and size, a
    // smaller window would hide its "OK", the only way to close it.
    for (auto* child : getChildren())
        if (auto* about = dynamic_cast<AboutPopup*> (child))
            placeAboutPopup (*about);
}

void TamborixAudioProcessorEditor::placeAboutPopup (AboutPopup& about)
{
    // Uses the scale stored by the last resized, so it must not run before resized has.
    about.setTransform (juce::AffineTransform::scale (uiScale));
    // Its bounds are in design units, like every child's: centred in the window
    // as the design space sees it, the scaled box is centred on screen.
    const auto designCentre = getLocalBounds().toFloat().getCentre() / uiScale;
    about.setTopLeftPosition (
        about.getBounds().toFloat().withCentre (designCentre).getPosition().roundToInt());
}

void TamborixAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::Background);

    {
        const juce::Graphics::ScopedSaveState savedState (g);
        // Same factor as resized, so the captions at x 690 and 750 stay over the velocity knobs
        // placed there.
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (getWidth()) / designWidth));
        g.setColour (ThemeColours::Text);
        g.setFont (plainFont (10.0f));
        drawLabelText (g, "NORMAL", {690.0f, 184.0f, 44.0f, 12.0f}, juce::Justification::centred);
        drawLabelText (g, "ACCENT", {750.0f, 184.0f, 44.0f, 12.0f}, juce::Justification::centred);
        drawVelocityMeters (g);
    }

    // Without a title typeface the title is left out entirely.
    if (titleTypeface == nullptr)
        return;

    const juce::Graphics::ScopedSaveState savedState (g);
    // Taking the smaller ratio keeps the title inside both the window's height and its width.
    const auto titleScale = juce::jmin (static_cast<float> (getHeight()) / designHeight,
                                        static_cast<float> (getWidth()) / titleDesignWidth);
    g.addTransform (juce::AffineTransform::scale (titleScale));
    g.setColour (ThemeColours::Text);
    g.setFont (juce::Font (juce::FontOptions (titleTypeface).withHeight (22.0f)));
    drawLabelText (g, "TAMBORIX", {690.0f, 247.0f, 210.0f, 25.0f}, juce::Justification::bottomRight);
}

void TamborixAudioProcessorEditor::drawVelocityMeters (juce::Graphics& g)
{
    // Read at paint time, so the meters show the processor's current values rather than the knobs'
    // values.
    const auto normal = audioProcessor.getNormalVelocity();
    const auto accent = audioProcessor.getAccentVelocity();

    const auto drawVelocityBar = [&g] (float y, int value, juce::Colour colour)
    {
        constexpr float barX = 810.0f;
        constexpr float barWidth = 90.0f;
        constexpr float barHeight = 7.0f;
        constexpr float cornerSize = 2.0f;

        g.setColour (ThemeColours::Button);
        g.fillRoundedRectangle (barX, y, barWidth, barHeight, cornerSize);

        // Maps 0..127 onto the 90-unit bar; 127 fills it, 64 fills about 45.4. A zero value draws
        // only the empty track.
        const auto fillWidth = static_cast<float> (value) * barWidth / 127.0f;
        if (fillWidth > 0.0f)
        {
            g.setColour (colour);
            g.fillRoundedRectangle (barX, y, fillWidth, barHeight, cornerSize);
        }
    };

    g.setFont (plainFont (10.0f));
    g.setColour (ThemeColours::Text);
    drawLabelText (g, "Min Out", {810.0f, 190.0f, 50.0f, 12.0f}, juce::Justification::left);
    drawLabelText (g, juce::String (normal), {860.0f, 190.0f, 40.0f, 12.0f}, juce::Justification::right);
    drawVelocityBar (204.0f, normal, ThemeColours::Active);

    g.setColour (ThemeColours::Text);
    drawLabelText (g, "Max Out", {810.0f, 213.0f, 50.0f, 12.0f}, juce::Justification::left);
    drawLabelText (g, juce::String (accent), {860.0f, 213.0f, 40.0f, 12.0f}, juce::Justification::right);
    drawVelocityBar (227.0f, accent, ThemeColours::Accent);
}
