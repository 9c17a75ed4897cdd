#include "editor/HoverTooltips.h"

HoverTooltips::HoverTooltips (juce::Component& ownerToWatch, int delayMs)
    : owner (ownerToWatch), millisecondsBeforeTipAppears (delayMs)
{
    owner.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    owner.removeMouseListener (this);
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (&owner, millisecondsBeforeTipAppears);
}

void HoverTooltips::mouseExit (const juce::MouseEvent&)
{
    // JUCE names the component the pointer went to before it sends the exit, so
    // a move from one widget to the next still finds the pointer over the owner.
    if (!owner.isMouseOverOrDragging (true))
        tooltipWindow.reset();
}
