/*
 * Keeps the settings file's name and location in one set of JUCE PropertiesFile options, and wraps
 * each setting in a typed getter and setter over a SettingsFile handle. openSettingsFile takes
 * only the options' default file and builds a SettingsFile on it. Getters read the handle's copy
 * and answer a per-key default when the key is absent. Setters all go through storeAndSave, so
 * each change is set and then saved at once.
 */
#include "engine/io/ApplicationSettings.h"

namespace
{
const juce::String applicationName{"Tamborix"};
const juce::String defaultMidiMapKey{"defaultMidiMap"};

// setValue refuses a value that would not read back unchanged. saveIfNeeded runs either way but
// writes only when the handle differs from what it last synced, so a refused value leaves the file
// as it was.
template <typename Value>
void storeAndSave (SettingsFile& settings, juce::StringRef key, const Value& value)
{
    settings.setValue (key, value);
    settings.saveIfNeeded();
}
} // namespace

juce::PropertiesFile::Options getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";
    options.folderName = applicationName;
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

std::unique_ptr<SettingsFile> openSettingsFile()
{
    return std::make_unique<SettingsFile> (getSettingsOptions().getDefaultFile());
}

//==============================================================================
bool getShowStepsOnTrackPads (const SettingsFile& settings)
{
    return settings.getBoolValue ("showStepsOnTrackPads", true);
}

void setShowStepsOnTrackPads (SettingsFile& settings, bool show)
{
    storeAndSave (settings, "showStepsOnTrackPads", show);
}

bool getEnablePreviewDuringPlayback (const SettingsFile& settings)
{
    return settings.getBoolValue ("enablePreviewDuringPlayback", false);
}

void setEnablePreviewDuringPlayback (SettingsFile& settings, bool enable)
{
    storeAndSave (settings, "enablePreviewDuringPlayback", enable);
}

float getUiScale (const SettingsFile& settings)
{
    // Stored as double text, so a hand-edited value is read as JUCE's String reads a double,
    // through readDoubleFromText.
    return static_cast<float> (settings.getDoubleValue ("uiScale", 1.0));
}

void setUiScale (SettingsFile& settings, float scale)
{
    storeAndSave (settings, "uiScale", static_cast<double> (scale));
}

juce::String getDefaultMidiMap (const SettingsFile& settings)
{
    return settings.getValue (defaultMidiMapKey, "Chromatic.xml");
}

void setDefaultMidiMap (SettingsFile& settings, const juce::String& mapId)
{
    storeAndSave (settings, defaultMidiMapKey, mapId);
}

// Asks about the very key setDefaultMidiMap stores under, so the answer matches what that setter's
// store would accept.
bool canBeDefaultMidiMap (const juce::String& mapId)
{
    return SettingsFile::canStore (defaultMidiMapKey, mapId);
}
