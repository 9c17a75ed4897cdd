#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <juce_core/juce_core.h>

/** Points HOME and XDG_CONFIG_HOME at a fresh empty folder for the life of the
    object, so that a test sees no settings file and no map files but its own,
    and never the real user's (ctest also runs test processes in parallel). */
class TemporaryHome
{
public:
    TemporaryHome()
        : folder (createUniqueFolder()), savedHome (readVariable ("HOME")),
          savedConfigHome (readVariable ("XDG_CONFIG_HOME"))
    {
        setVariable ("HOME", folder.getFullPathName().toStdString());
        setVariable ("XDG_CONFIG_HOME", configFolder().getFullPathName().toStdString());
    }

    ~TemporaryHome()
    {
        restoreVariable ("HOME", savedHome);
        restoreVariable ("XDG_CONFIG_HOME", savedConfigHome);
        folder.deleteRecursively();
    }

    juce::File home() const { return folder; }
    juce::File configFolder() const { return folder.getChildFile (".config"); }
    juce::File settingsFolder() const { return folder.getChildFile ("Tamborix"); }
    juce::File settingsFile() const { return settingsFolder().getChildFile ("Tamborix.settings"); }
    juce::File mapsFolder() const { return settingsFolder().getChildFile ("MidiMaps"); }

    /** Writes a settings file holding the given keys and values. */
    void writeSettings (const juce::StringPairArray& values) const
    {
        juce::XmlElement root ("PROPERTIES");
        for (int i = 0; i < values.size(); ++i)
        {
            auto* value = root.createNewChildElement ("VALUE");
            value->setAttribute ("name", values.getAllKeys()[i]);
            value->setAttribute ("val", values.getAllValues()[i]);
        }
        settingsFolder().createDirectory();
        root.writeTo (settingsFile());
    }

private:
    /** ctest runs test processes side by side, so the name must be claimed, not
        merely looked for: mkdir fails when another process got there first. */
    static juce::File createUniqueFolder()
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        juce::File candidate;
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            candidate =
                temp.getChildFile ("tamborix-home-" + juce::String (::getpid()) + "-" +
                                   juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0700) == 0)
                break;
        }
        return candidate;
    }

    static std::optional<std::string> readVariable (const char* name)
    {
        if (const auto* value = std::getenv (name))
            return std::string (value);
        return std::nullopt;
    }

    static void setVariable (const char* name, const std::string& value)
    {
        ::setenv (name, value.c_str(), 1);
    }

    static void restoreVariable (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setVariable (name, *value);
        else
            ::unsetenv (name);
    }

    juce::File folder;
    std::optional<std::string> savedHome;
    std::optional<std::string> savedConfigHome;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};
