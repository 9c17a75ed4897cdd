/*
 * Paints a button's background in the theme's Button colour, read afresh on each paint, so a newly
 * loaded theme shows on the next repaint. The colour JUCE passes in is ignored.
 */
#include "themes/FlatButtonLookAndFeel.h"

#include "themes/ThemeColours.h"

void FlatButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                  const juce::Colour&, bool shouldDrawButtonAsHighlighted,
                                                  bool shouldDrawButtonAsDown)
{
    auto fill = ThemeColours::Button;

    if (shouldDrawButtonAsDown)
        fill = fill.brighter (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.brighter (0.1f);

    g.setColour (fill);
    // Inset by one pixel on each side, with 3-pixel corners. std::max keeps the size at zero
    // rather than negative for buttons under 2 pixels wide or high.
    g.fillRoundedRectangle (1.0f, 1.0f, static_cast<float> (std::max (button.getWidth() - 2, 0)),
                            static_cast<float> (std::max (button.getHeight() - 2, 0)), 3.0f);
}
