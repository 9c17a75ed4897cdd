#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The form that edits a track's name and MIDI note, shown in a call-out box
    that owns it. "OK" reports the trimmed name and the chosen note, then closes
    the box; "Cancel" only closes it. */
class TrackConfigPopup : public juce::Component
{
public:
    using ConfirmCallback = std::function<void (const juce::String& name, int note)>;

    /** midiNote is clamped into 0..127 for the note list. */
    TrackConfigPopup (const juce::String& name, int midiNote, ConfirmCallback onConfirmCallback);
    ~TrackConfigPopup() override = default;

    void resized() override;

private:
    void handleOk();
    void handleCancel();
    void dismiss();

    juce::TextEditor nameEditor;
    juce::ComboBox noteBox;
    juce::TextButton okButton;
    juce::TextButton cancelButton;
    ConfirmCallback onConfirm;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackConfigPopup)
};
