#pragma once

#include <memory>

#include <juce_data_structures/juce_data_structures.h>

/** The one description of the application settings file. Every handle on it
    is opened with these options so that all of them resolve to the same file. */
juce::PropertiesFile::Options getSettingsOptions();

/** Opens a handle on the settings file and loads its current contents. A
    handle keeps itself in step with the file: whenever a value is changed
    through it, it first takes in what other handles have saved since, so a
    later save never writes back a stale value for a key it did not change. */
std::unique_ptr<juce::PropertiesFile> openSettingsFile();

// Readers answer the key's default when it is absent; writers save at once.
bool getShowStepsOnTrackPads (const juce::PropertiesFile& settings);
void setShowStepsOnTrackPads (juce::PropertiesFile& settings, bool show);
bool getEnablePreviewDuringPlayback (const juce::PropertiesFile& settings);
void setEnablePreviewDuringPlayback (juce::PropertiesFile& settings, bool enable);
float getUiScale (const juce::PropertiesFile& settings);
void setUiScale (juce::PropertiesFile& settings, float scale);
juce::String getDefaultMidiMap (const juce::PropertiesFile& settings);
void setDefaultMidiMap (juce::PropertiesFile& settings, const juce::String& mapId);
