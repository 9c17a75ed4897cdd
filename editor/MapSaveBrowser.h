#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** JUCE's own file browser in a dialog, for saving a MIDI map where the
    system offers no file dialog of its own. It answers with the folder it
    shows and the name typed, kept apart: JUCE's own answer joins them as a
    path, taking a leading "~" for a home folder and "." or ".." for folders,
    which would write the map somewhere else than the folder shown. */
class MapSaveBrowser
{
public:
    /** Called once the user saves, not when the dialog is cancelled. */
    using OnSave = std::function<void (const juce::File& folderShown, const juce::String& typedName)>;

    /** Shows the dialog, starting at the file, and returns at once; the dialog
        looks after itself until it closes. */
    static void launch (const juce::String& title, const juce::File& startFile, OnSave onSave);

    /** The name typed into a browser's file name box, as it was typed. */
    static juce::String typedNameOf (const juce::FileBrowserComponent& browser);

    MapSaveBrowser (const juce::String& title, const juce::File& startFile);

private:
    juce::WildcardFileFilter filter{"*.xml", {}, "MIDI maps"};
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapSaveBrowser)
};
