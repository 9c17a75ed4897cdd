#include "engine/SettingsFile.h"

#include "engine/XmlDocumentCheck.h"

namespace
{
const juce::String fileTag{"PROPERTIES"};
const juce::String valueTag{"VALUE"};
const juce::String nameAttribute{"name"};
const juce::String valueAttribute{"val"};

/** The keys and values of a settings file, read as JUCE's PropertiesFile reads
    its XML; empty for a missing, damaged or unsafe file. */
juce::StringPairArray readSettings (const juce::File& file)
{
    juce::StringPairArray settings{false};
    const auto xml = parseXmlFileSafely (file);
    if (xml == nullptr || !xml->hasTagName (fileTag))
        return settings;

    for (const auto* element : xml->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;

        const auto* child = element->getFirstChildElement();
        settings.set (name,
                      child != nullptr
                          ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                          : element->getStringAttribute (valueAttribute));
    }
    return settings;
}

/** What this handle changed since it last read or wrote the file. */
juce::StringPairArray changesSince (const juce::StringPairArray& synced, const juce::StringPairArray& current)
{
    juce::StringPairArray changes{false};
    for (int i = 0; i < current.size(); ++i)
    {
        const auto& key = current.getAllKeys()[i];
        const auto& value = current.getAllValues()[i];
        if (!synced.containsKey (key) || synced[key] != value)
            changes.set (key, value);
    }
    return changes;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& fileToUse) : file (fileToUse)
{
    lastSynced = readSettings (file);
    values.getAllProperties() = lastSynced;
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

juce::String SettingsFile::getValue (juce::StringRef key, const juce::String& defaultValue) const
{
    return values.getValue (key, defaultValue);
}

bool SettingsFile::getBoolValue (juce::StringRef key, bool defaultValue) const
{
    return values.getBoolValue (key, defaultValue);
}

double SettingsFile::getDoubleValue (juce::StringRef key, double defaultValue) const
{
    return values.getDoubleValue (key, defaultValue);
}

bool SettingsFile::containsKey (juce::StringRef key) const
{
    return values.containsKey (key);
}

void SettingsFile::setValue (juce::StringRef key, const juce::var& value)
{
    // Compared with the file, not with this handle's copy: another handle may
    // have stored something else since, and a value equal to the stale copy
    // would otherwise never reach the file.
    takeInFileContents();
    values.setValue (key, value);
}

bool SettingsFile::needsToBeSaved() const
{
    return values.getAllProperties() != lastSynced;
}

bool SettingsFile::saveIfNeeded()
{
    if (!needsToBeSaved())
        return true;

    takeInFileContents();
    if (!needsToBeSaved())
        return true;

    if (!writeFile())
        return false;

    lastSynced = values.getAllProperties();
    return true;
}

/** The file's values for every key, this handle's own unsaved changes on top. */
void SettingsFile::takeInFileContents()
{
    const auto mine = changesSince (lastSynced, values.getAllProperties());
    lastSynced = readSettings (file);

    auto merged = lastSynced;
    merged.addArray (mine);
    values.getAllProperties() = merged;
}

bool SettingsFile::writeFile() const
{
    if (file.isDirectory() || !file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement document (fileTag);
    const auto& properties = values.getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, properties.getAllKeys()[i]);

        // As JUCE stores a value that is itself XML: as a child element.
        if (auto child = parseXmlSafely (properties.getAllValues()[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, properties.getAllValues()[i]);
    }

    return document.writeTo (file, {});
}
