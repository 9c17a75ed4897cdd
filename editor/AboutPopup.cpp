#include "editor/AboutPopup.h"

#include "themes/EmbeddedFont.h"
#include "themes/ThemeColours.h"

namespace
{
constexpr int popupWidth = 320;
constexpr int popupHeight = 230;
constexpr int okWidth = 80;
constexpr int okHeight = 26;

// The project has no web address of its own yet; its licence takes that line.
const char* const creditLine = "Made by the Tamborix Project";
const char* const webAddressLine = "Free software under the AGPL-3.0-or-later";

void drawLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.drawText (text, area, juce::Justification::centred, true);
}
} // namespace

AboutPopup::AboutPopup() : titleTypeface (createEmbeddedFontTypeface())
{
    setSize (popupWidth, popupHeight);

    addAndMakeVisible (okButton);
    okButton.setButtonText ("OK");
    okButton.onClick = [this] { handleOk(); };
}

void AboutPopup::handleOk()
{
    // Nobody else holds the box; deleting it also takes it out of the editor.
    // The button's click handling checks for its own deletion afterwards.
    delete this;
}

void AboutPopup::resized()
{
    okButton.setBounds ((getWidth() - okWidth) / 2, getHeight() - 40, okWidth, okHeight);
}

void AboutPopup::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::Background);
    g.setColour (ThemeColours::Text);

    // Without the embedded font the title would be in a stranger's typeface,
    // so it is left out, as the editor does with its own title.
    if (titleTypeface != nullptr)
    {
        g.setFont (juce::Font (juce::FontOptions (titleTypeface).withHeight (26.0f)));
        drawLine (g, "TAMBORIX", {20, 15, 280, 40});
    }

    g.setFont (juce::Font (juce::FontOptions (juce::String(), 13.0f, juce::Font::plain)));
    drawLine (g, "Version 1.0.0", {20, 65, 280, 20});
    drawLine (g, creditLine, {10, 105, 300, 20});
    drawLine (g, webAddressLine, {20, 135, 280, 20});
    drawLine (g, "Uses Gugi Regular font (Google Fonts)", {20, 165, 280, 20});
}
