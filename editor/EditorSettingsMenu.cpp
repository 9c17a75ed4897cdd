/*
 * Builds the editor's settings popup menu, turns the chosen item id back into an action, and
 * carries out that action: loading or saving MIDI maps, choosing a theme, switching options, or
 * showing the About popup. buildSettingsMenu lists the map and theme files and hands those lists
 * back to the caller. showSettingsMenu captures them by value in the menu callback, so
 * handleSettingsMenuResult maps an id to the same file its item was built from. A save goes
 * through the platform file chooser or, where there is none, through MapSaveBrowser, and both
 * paths end in saveMidiMapToFile. Settings that last are written to the settings store as well as
 * to the processor or editor.
 */
#include "editor/TamborixAudioProcessorEditor.h"

#include "editor/AboutPopup.h"
#include "editor/MapSaveBrowser.h"
#include "engine/io/ApplicationSettings.h"
#include "engine/io/MidiMap.h"
#include "engine/io/PlainFileName.h"
#include "themes/ThemeFiles.h"

#include <filesystem>

namespace
{
// Theme items take ids 100 + index and map items 200 + index, so the third map file is item 202.
// handleSettingsMenuResult checks the map range before the theme range.
constexpr int firstThemeId = 100;
constexpr int firstMapId = 200;
constexpr int saveMappingAsId = 300;

// Fixed items keep ids below 100, outside the file ranges. The three pattern-change ids are
// consecutive, so subtracting immediateId gives the quantisation values 0, 1 and 2.
enum SettingsMenuId
{
    setAsDefaultId = 4,
    previewDuringPlaybackId = 5,
    aboutId = 6,
    showStepsId = 7,
    immediateId = 20,
    nextBeatId = 21,
    nextPatternId = 22
};

/** The "*.xml" files directly inside a folder, ordered by path ignoring case. */
juce::Array<juce::File> listXmlFiles (const juce::File& folder)
{
    // The search is not recursive. The sort fixes the order that menu indices are taken from, so
    // index i names the same file in the menu and in the result handler.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

/** Whether two paths lead to the same file, through links or not. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    // This overload of equivalent does not throw. It returns false when either path cannot be
    // checked, for instance when a file does not exist, so a failed check counts as a different
    // file.
    std::error_code error;
    return std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                        error);
}

// Half-open range: firstId 200 with count 3 accepts 200, 201 and 202. A count of 0 accepts
// nothing, so an empty folder's range never matches.
bool isInRange (int id, int firstId, int count)
{
    return id >= firstId && id < firstId + count;
}

/** Tells why a typed map name was not taken, in a box of its own made by the
    default look, as every box of this window is. */
void showMapNotSaved (const juce::String& typedName)
{
    // The last argument to enterModalState makes the box delete itself when dismissed, so nothing
    // here keeps it.
    auto* box = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        "Map Not Saved",
        "\"" + typedName +
            "\" is not a file name. Type a name without a slash, not starting with ~, and other than . "
            "or ..; the map is saved in the folder shown.",
        "OK", {}, {}, juce::MessageBoxIconType::WarningIcon, 1, nullptr);
    if (box != nullptr)
        box->enterModalState (true, nullptr, true);
}
} // namespace

//==============================================================================
juce::PopupMenu TamborixAudioProcessorEditor::buildSettingsMenu (juce::Array<juce::File>& themeFiles,
                                                                 juce::Array<juce::File>& mapFiles)
{
    juce::PopupMenu menu;
    juce::PopupMenu mappingMenu;
    juce::PopupMenu patternChangeMenu;
    juce::PopupMenu themesMenu;
    for (auto* each : {&menu, &mappingMenu, &patternChangeMenu, &themesMenu})
        each->setLookAndFeel (&lookAndFeel);

    // The map id is compared with file names below, so it is the loaded map's file name.
    const auto mapId = audioProcessor.getMidiMapId();
    // A modified map no longer matches its file, so no file is ticked while it is modified.
    const auto mapModified = audioProcessor.isMidiMapModified();

    const auto mapsFolder = getMidiMapsFolder (*settings);
    // This runs before the folder is listed, so whatever it places there appears in the menu.
    ensureBuiltInMidiMaps (mapsFolder);
    // mapFiles is handed back to the caller; item firstMapId + i stands for mapFiles[i].
    mapFiles = listXmlFiles (mapsFolder);
    for (int i = 0; i < mapFiles.size(); ++i)
    {
        const auto& file = mapFiles.getReference (i);
        mappingMenu.addItem (firstMapId + i, file.getFileNameWithoutExtension(), true,
                             !mapModified && file.getFileName() == mapId);
    }
    mappingMenu.addSeparator();
    mappingMenu.addItem (saveMappingAsId, "Save Current Mapping As...", true, false);
    // A map whose name would not read back at the next start is not offered.
    mappingMenu.addItem (setAsDefaultId, "Set as Default", canBeDefaultMidiMap (mapId), false);
    menu.addSubMenu ("MIDI Mapping", mappingMenu);

    menu.addItem (previewDuringPlaybackId, "Allow track preview during playback", true,
                  audioProcessor.enablePreviewDuringPlayback.load (std::memory_order_relaxed));
    menu.addItem (showStepsId, "Show steps on track pads", true, showStepsOnTrackPads);

    // The stored values 0, 1 and 2 match immediateId, nextBeatId and nextPatternId minus
    // immediateId.
    const auto quantisation = audioProcessor.patternChangeQuantisation.load (std::memory_order_relaxed);
    patternChangeMenu.addItem (immediateId, "Immediate", true, quantisation == 0);
    patternChangeMenu.addItem (nextBeatId, "Next Beat", true, quantisation == 1);
    patternChangeMenu.addItem (nextPatternId, "Next Pattern", true, quantisation == 2);
    menu.addSubMenu ("Pattern Change", patternChangeMenu);

    // Listed like the maps; themeFiles[i] backs item firstThemeId + i.
    themeFiles = listXmlFiles (getThemesFolder (*settings));
    const auto selectedTheme = getSelectedThemeName (*settings);
    for (int i = 0; i < themeFiles.size(); ++i)
    {
        const auto& file = themeFiles.getReference (i);
        // Choosing a theme stores its name; one that would not read back at the
        // next opening is shown but cannot be chosen.
        themesMenu.addItem (firstThemeId + i, file.getFileNameWithoutExtension(),
                            canBeSelectedTheme (file.getFileName()), file.getFileName() == selectedTheme);
    }
    menu.addSubMenu ("Themes", themesMenu);

    menu.addSeparator();
    menu.addItem (aboutId, "About...", true, false);
    return menu;
}

void TamborixAudioProcessorEditor::showSettingsMenu()
{
    juce::Array<juce::File> themeFiles;
    juce::Array<juce::File> mapFiles;
    // buildSettingsMenu fills both arrays. The callback below keeps its own copies, so the ids
    // stay tied to these lists however long the menu is open.
    auto menu = buildSettingsMenu (themeFiles, mapFiles);

    showMenuAt (menu, settingsButton,
                [themeFiles, mapFiles] (TamborixAudioProcessorEditor& editor, int id)
                { editor.handleSettingsMenuResult (id, themeFiles, mapFiles); });
}

//==============================================================================
void TamborixAudioProcessorEditor::handleSettingsMenuResult (int id,
                                                             const juce::Array<juce::File>& themeFiles,
                                                             const juce::Array<juce::File>& mapFiles)
{
    // A map load can change names and notes, so the pads and step buttons are redrawn from the new
    // map.
    if (isInRange (id, firstMapId, mapFiles.size()))
    {
        audioProcessor.loadMidiMap (mapFiles.getReference (id - firstMapId).getFileName());
        updateTrackPads();
        updateStepButtons();
        return;
    }

    if (isInRange (id, firstThemeId, themeFiles.size()))
    {
        chooseTheme (themeFiles.getReference (id - firstThemeId));
        return;
    }

    // Any id outside the file ranges and these cases, such as 0, does nothing.
    switch (id)
    {
        case saveMappingAsId:
            launchSaveMidiMapDialog();
            break;
        case setAsDefaultId:
            setDefaultMidiMap (*settings, audioProcessor.getMidiMapId());
            break;
        case previewDuringPlaybackId:
            togglePreviewDuringPlayback();
            break;
        case aboutId:
            showAboutPopup();
            break;
        case showStepsId:
            toggleShowStepsOnTrackPads();
            break;
        case immediateId:
        case nextBeatId:
        case nextPatternId:
            // For example, nextPatternId 22 minus immediateId 20 stores 2.
            audioProcessor.patternChangeQuantisation.store (id - immediateId, std::memory_order_relaxed);
            break;
        default:
            break;
    }
}

void TamborixAudioProcessorEditor::chooseTheme (const juce::File& themeFile)
{
    // The check is repeated because disabled menu items are not the only way here. If the load
    // fails, the current colours and the stored name stay as they were.
    if (!canBeSelectedTheme (themeFile.getFileName()) || !loadThemeFromFile (themeFile))
        return;

    setSelectedThemeName (*settings, themeFile.getFileName());

    // The colours go into the shared look-and-feel first. sendLookAndFeelChange then tells the
    // children, and each child is repainted to show them.
    applyThemeColours (lookAndFeel);
    sendLookAndFeelChange();
    for (auto* child : getChildren())
        child->repaint();
}

void TamborixAudioProcessorEditor::togglePreviewDuringPlayback()
{
    const auto wasEnabled = audioProcessor.enablePreviewDuringPlayback.load (std::memory_order_relaxed);
    // exchange returns the value it replaced, so the setting written next is the value the
    // processor now holds.
    const auto previous = audioProcessor.enablePreviewDuringPlayback.exchange (!wasEnabled);
    setEnablePreviewDuringPlayback (*settings, !previous);
}

void TamborixAudioProcessorEditor::toggleShowStepsOnTrackPads()
{
    // The editor flag, every pad's copy of it and the stored setting are kept equal.
    showStepsOnTrackPads = !showStepsOnTrackPads;
    for (auto& pad : trackPads)
    {
        pad.showSteps = showStepsOnTrackPads;
        pad.repaint();
    }
    setShowStepsOnTrackPads (*settings, showStepsOnTrackPads);
}

void TamborixAudioProcessorEditor::showAboutPopup()
{
    // The popup deletes itself from its "OK" button; the editor keeps no pointer.
    auto* about = new AboutPopup();
    // The editor shows the popup but does not own it.
    addAndMakeVisible (about);
    placeAboutPopup (*about);
    // Passing true also gives the popup keyboard focus.
    about->toFront (true);
}

//==============================================================================
void TamborixAudioProcessorEditor::launchSaveMidiMapDialog()
{
    // Offered as the starting name inside the maps folder.
    const auto startFile = getMidiMapsFolder (*settings).getChildFile ("My Mapping.xml");
    // Without a platform dialog, MapSaveBrowser hands back the folder and the typed name
    // separately, and saveMidiMapTyped checks them.
    if (!juce::FileChooser::isPlatformDialogAvailable())
    {
        MapSaveBrowser::launch ("Save MIDI Mapping", startFile,
                                [safeThis = juce::Component::SafePointer<TamborixAudioProcessorEditor> (
                                     this)] (const juce::File& folderShown, const juce::String& typedName)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->saveMidiMapTyped (folderShown, typedName);
                                });
        return;
    }

    // The shared pointer is captured by the callback, which keeps the chooser alive until
    // launchAsync's callback has run; launchAsync returns at once.
    auto chooser = std::make_shared<juce::FileChooser> ("Save MIDI Mapping", startFile, "*.xml");

    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                       juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (flags,
                          [safeThis = juce::Component::SafePointer<TamborixAudioProcessorEditor> (this),
                           chooser] (const juce::FileChooser& finished)
                          {
                              if (safeThis != nullptr)
                                  safeThis->saveMidiMapAs (finished);
                          });
}

// A cancelled chooser returns an empty File, which saveMidiMapToFile ignores.
void TamborixAudioProcessorEditor::saveMidiMapAs (const juce::FileChooser& chooser)
{
    saveMidiMapToFile (chooser.getResult());
}

void TamborixAudioProcessorEditor::saveMidiMapTyped (const juce::File& folderShown,
                                                     const juce::String& typedName)
{
    // JUCE's own browser would have taken these for paths out of the folder
    // shown; to the user they looked like names in it.
    if (!isPlainFileName (typedName) || typedName.startsWithChar ('~'))
    {
        showMapNotSaved (typedName);
        return;
    }

    // The name is joined onto the folder shown, never read as a path.
    saveMidiMapToFile (plainFileIn (folderShown, typedName));
}

void TamborixAudioProcessorEditor::saveMidiMapToFile (const juce::File& chosenFile)
{
    // An empty File means the dialog was cancelled.
    if (chosenFile == juce::File())
        return;

    // Joined by name, as File::withFileExtension would send a name starting
    // with "~" to the home folder instead.
    const auto file =
        plainFileIn (chosenFile.getParentDirectory(), chosenFile.getFileNameWithoutExtension() + ".xml");
    // plainFileIn gave no file, so there is nothing to write.
    if (file == juce::File())
        return;

    auto map = audioProcessor.exportMidiMap();
    // The stored map name is taken from the file: "/x/Beats.mid" becomes "/x/Beats.xml", named
    // "Beats".
    map.name = file.getFileNameWithoutExtension();

    // If writing fails, nothing is loaded and the current map stays.
    if (!writeMidiMapFile (file, map))
        return;

    // Only a save into "MidiMaps" becomes the loaded map. Elsewhere the name
    // may match another, older map in "MidiMaps", and loading that would
    // put back names and notes the user has changed since.
    // The map is found again by its name in that folder, as every load finds it.
    const auto inMidiMaps = plainFileIn (getMidiMapsFolder (*settings), file.getFileName());
    if (inMidiMaps == juce::File() || !isSameFile (file, inMidiMaps))
        return;

    // Loaded by file name, the same id the map menu compares against its files.
    audioProcessor.loadMidiMap (file.getFileName());
    updateTrackPads();
}
