/*
 * Builds a form for a track's name and MIDI note, with OK and Cancel. OK hands the trimmed name
 * and chosen note to the confirm callback. Both buttons then close the enclosing CallOutBox, so
 * the popup must be shown inside one or the buttons leave it open.
 */
#include "editor/TrackConfigPopup.h"

#include "editor/MidiNoteNames.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr int popupWidth = 260;
constexpr int popupHeight = 130;
constexpr int margin = 12;
constexpr int rowHeight = 26;
constexpr int buttonWidth = 70;
constexpr int buttonGap = 6;
constexpr int lowestNote = 0;
constexpr int highestNote = 127;

// Combo box ids must not be 0, so item n holds note n - 1.
int itemIdForNote (int note)
{
    // Note 0 maps to id 1 and note 127 to id 128.
    return note + 1;
}

} // namespace

TrackConfigPopup::TrackConfigPopup (const juce::String& name, int midiNote, ConfirmCallback onConfirmCallback)
    : okButton ("OK"), cancelButton ("Cancel"), onConfirm (std::move (onConfirmCallback))
{
    nameEditor.setText (name);
    addAndMakeVisible (nameEditor);

    for (int note = lowestNote; note <= highestNote; ++note)
        noteBox.addItem (midiNoteNameWithNumber (note), itemIdForNote (note));

    // Out-of-range notes are clamped, so 200 shows note 127, and no change notification fires
    // during setup.
    noteBox.setSelectedId (itemIdForNote (juce::jlimit (lowestNote, highestNote, midiNote)),
                           juce::dontSendNotification);
    addAndMakeVisible (noteBox);

    okButton.onClick = [this] { handleOk(); };
    cancelButton.onClick = [this] { handleCancel(); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    setSize (popupWidth, popupHeight);
}

void TrackConfigPopup::resized()
{
    // 260x130 less a 12 px margin leaves 236x106; the rows take 26 + 8 + 26 + 10 + 26 = 96 of the
    // height.
    auto area = getLocalBounds().reduced (margin);

    nameEditor.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (8);
    noteBox.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (10);

    auto buttonRow = area.removeFromTop (rowHeight);
    // OK sits at the far right, with Cancel 6 px to its left.
    okButton.setBounds (buttonRow.removeFromRight (buttonWidth));
    buttonRow.removeFromRight (buttonGap);
    cancelButton.setBounds (buttonRow.removeFromRight (buttonWidth));
}

void TrackConfigPopup::handleOk()
{
    if (onConfirm)
        onConfirm (nameEditor.getText().trim(), noteBox.getSelectedId() - 1);

    // Runs after the callback, while the popup still exists.
    dismiss();
}

void TrackConfigPopup::handleCancel()
{
    dismiss();
}

void TrackConfigPopup::dismiss()
{
    // The box closes asynchronously and then deletes itself and this popup.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}
