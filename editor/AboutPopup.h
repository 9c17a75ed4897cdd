#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The About box: title, version, credits and font notice. It is added to the
    editor as a child that nobody else keeps, and deletes itself from "OK". */
class AboutPopup : public juce::Component
{
public:
    AboutPopup();
    ~AboutPopup() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void handleOk();

    juce::Typeface::Ptr titleTypeface;
    juce::TextButton okButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPopup)
};
