#include "engine/ApplicationSettings.h"

namespace
{
const juce::String applicationName{"Tamborix"};

/** A settings handle that merges the file's newer contents into itself before
    each change made through it. Several handles stay open at once (the
    editor's for its whole life, fresh ones for single settings); without the
    merge, a save through an older handle would undo what a newer one stored. */
class ReconcilingPropertiesFile final : public juce::PropertiesFile
{
public:
    explicit ReconcilingPropertiesFile (const Options& options)
        : juce::PropertiesFile (options), lastSynced (getAllProperties())
    {
    }

protected:
    void propertyChanged() override
    {
        const juce::ScopedLock lock (getLock());

        const auto mine = getAllProperties();
        reload();
        reapplyLocalChanges (mine);
        lastSynced = getAllProperties();

        juce::PropertiesFile::propertyChanged();
    }

private:
    /** Local changes are the differences between what this handle holds now and
        what it held after its last load or change; the file's value stands for
        every other key. */
    void reapplyLocalChanges (const juce::StringPairArray& mine)
    {
        auto& properties = getAllProperties();

        for (int i = 0; i < mine.size(); ++i)
        {
            const auto& key = mine.getAllKeys()[i];
            const auto& value = mine.getAllValues()[i];
            if (!lastSynced.containsKey (key) || lastSynced[key] != value)
                properties.set (key, value);
        }

        for (const auto& key : lastSynced.getAllKeys())
            if (!mine.containsKey (key))
                properties.remove (juce::StringRef (key));
    }

    juce::StringPairArray lastSynced;
};

template <typename Value>
void storeAndSave (juce::PropertiesFile& settings, juce::StringRef key, const Value& value)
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

std::unique_ptr<juce::PropertiesFile> openSettingsFile()
{
    return std::make_unique<ReconcilingPropertiesFile> (getSettingsOptions());
}

//==============================================================================
bool getShowStepsOnTrackPads (const juce::PropertiesFile& settings)
{
    return settings.getBoolValue ("showStepsOnTrackPads", true);
}

void setShowStepsOnTrackPads (juce::PropertiesFile& settings, bool show)
{
    storeAndSave (settings, "showStepsOnTrackPads", show);
}

bool getEnablePreviewDuringPlayback (const juce::PropertiesFile& settings)
{
    return settings.getBoolValue ("enablePreviewDuringPlayback", false);
}

void setEnablePreviewDuringPlayback (juce::PropertiesFile& settings, bool enable)
{
    storeAndSave (settings, "enablePreviewDuringPlayback", enable);
}

float getUiScale (const juce::PropertiesFile& settings)
{
    return static_cast<float> (settings.getDoubleValue ("uiScale", 1.0));
}

void setUiScale (juce::PropertiesFile& settings, float scale)
{
    storeAndSave (settings, "uiScale", static_cast<double> (scale));
}

juce::String getDefaultMidiMap (const juce::PropertiesFile& settings)
{
    return settings.getValue ("defaultMidiMap", "Chromatic.xml");
}

void setDefaultMidiMap (juce::PropertiesFile& settings, const juce::String& mapId)
{
    storeAndSave (settings, "defaultMidiMap", mapId);
}
