#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Shows the tooltips of a component and everything in it, through a
    juce::TooltipWindow that exists only while the pointer is over the component.
    A tooltip window, once made, asks the system where the pointer is some
    eighteen times a second (its own timer, and the desktop's timer for global
    mouse listeners), wherever the pointer is: an idle window with the pointer
    elsewhere would wake up for nothing. */
class HoverTooltips : private juce::MouseListener
{
public:
    HoverTooltips (juce::Component& owner, int millisecondsBeforeTipAppears);
    ~HoverTooltips() override;

    /** The tooltip window, a child of the owner, while the pointer is over the owner; else nullptr. */
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

private:
    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    juce::Component& owner;
    const int millisecondsBeforeTipAppears;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTooltips)
};
