#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What a message or confirmation box would have shown. */
struct RecordedBox
{
    juce::String title;
    juce::String message;
    juce::StringArray buttons;
    juce::MessageBoxIconType icon;
    juce::Component* associatedComponent;
};

/** Stands in as JUCE's default look for the window's boxes, which have no
    associated component: it records what the box would show and, unless told
    to make real windows (which needs a display), makes none, so the box can
    never be answered. */
class BoxRecordingLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType icon,
                                          int numButtons, juce::Component* associatedComponent) override
    {
        juce::StringArray buttons;
        for (const auto& text : {button1, button2, button3})
            if (buttons.size() < numButtons)
                buttons.add (text);
        boxes.push_back ({title, message, buttons, icon, associatedComponent});
        if (!makesRealWindows)
            return nullptr;

        auto* window = LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon,
                                                          numButtons, associatedComponent);
        windows.emplace_back (window);
        return window;
    }

    std::vector<RecordedBox> boxes;
    bool makesRealWindows = false;
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> windows;
};
