#include "engine/SettingsFile.h"

#include "engine/NumberText.h"
#include "engine/XmlDocumentCheck.h"

#include <cstring>

namespace
{
const juce::String fileTag{"PROPERTIES"};
const juce::String valueTag{"VALUE"};
const juce::String nameAttribute{"name"};
const juce::String valueAttribute{"val"};

juce::XmlElement::TextFormat singleLineWithoutHeader()
{
    return juce::XmlElement::TextFormat().singleLine().withoutHeader();
}

/** The bytes JUCE's writer puts out for one attribute: a space, the name, an
    equals sign and the escaped value in quotes. */
int writtenLength (const juce::String& name, const juce::String& value)
{
    juce::XmlElement element ("x");
    element.setAttribute (name, value);
    return element.toString (singleLineWithoutHeader()).getNumBytesAsUTF8() -
           static_cast<int> (std::strlen ("<x/>"));
}

/** Whether JUCE's one-line writer would stream its null line end (strlen on a
    null pointer) while writing this element at this indentation, -1 meaning
    none. It indents an element that follows text; an indented element then
    writes a line end to wrap its attributes past the line length, before an
    element child that follows no text, and after a last child that is an
    element. */
bool oneLineWriterWouldCrash (const juce::XmlElement& element, int indentation)
{
    if (indentation >= 0)
    {
        const auto wrapLength = singleLineWithoutHeader().lineWrapLength;
        int lineLength = 0;
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            if (lineLength > wrapLength)
                return true;
            lineLength += writtenLength (element.getAttributeName (i), element.getAttributeValue (i));
        }
    }

    bool lastWasText = false;
    for (const auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            lastWasText = true;
            continue;
        }

        if (indentation >= 0 && !lastWasText)
            return true;

        const auto childIndentation = lastWasText ? 0 : (indentation >= 0 ? indentation + 2 : -1);
        if (oneLineWriterWouldCrash (*child, childIndentation))
            return true;

        lastWasText = false;
    }

    return indentation >= 0 && element.getFirstChildElement() != nullptr && !lastWasText;
}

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

        // A value held as XML is taken as JUCE writes it on one line, which
        // crashes JUCE on some mixed content: a file JUCE could not read.
        const auto* child = element->getFirstChildElement();
        if (child != nullptr && oneLineWriterWouldCrash (*child, -1))
            return juce::StringPairArray{false};

        settings.set (name, child != nullptr ? child->toString (singleLineWithoutHeader())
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
    if (!values.containsKey (key))
        return defaultValue;

    return readsAsNonZeroInt (values.getValue (key));
}

double SettingsFile::getDoubleValue (juce::StringRef key, double defaultValue) const
{
    if (!values.containsKey (key))
        return defaultValue;

    return readDoubleFromText (values.getValue (key));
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

        // As JUCE stores a value that is itself XML: as a child element, unless
        // reading it back would take the one-line writer that crashes on it.
        auto child = parseXmlSafely (properties.getAllValues()[i]);
        if (child != nullptr && !oneLineWriterWouldCrash (*child, -1))
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, properties.getAllValues()[i]);
    }

    return document.writeTo (file, {});
}
