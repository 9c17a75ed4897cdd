#pragma once

#include <memory>

#include <juce_data_structures/juce_data_structures.h>

#include "engine/io/SettingsFile.h"

/** The one description of the application settings file. Every handle on it
    is opened with these options so that all of them resolve to the same file. */
juce::PropertiesFile::Options getSettingsOptions();

/** Opens a handle on the settings file (the options' default file) and loads
    its current contents. */
std::unique_ptr<SettingsFile> openSettingsFile();

// Readers answer the key's default when it is absent; writers save at once.
bool getShowStepsOnTrackPads (const SettingsFile& settings);
void setShowStepsOnTrackPads (SettingsFile& settings, bool show);
bool getEnablePreviewDuringPlayback (const SettingsFile& settings);
void setEnablePreviewDuringPlayback (SettingsFile& settings, bool enable);
float getUiScale (const SettingsFile& settings);
void setUiScale (SettingsFile& settings, float scale);
juce::String getDefaultMidiMap (const SettingsFile& settings);
void setDefaultMidiMap (SettingsFile& settings, const juce::String& mapId);

/** Whether the map id, once stored as the default, reads back as the same id
    at the next start; a file name that is not valid UTF-8, for one, does not. */
bool canBeDefaultMidiMap (const juce::String& mapId);
