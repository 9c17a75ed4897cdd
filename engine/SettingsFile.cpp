#include "engine/SettingsFile.h"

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

/** JUCE reads a number's exponent into an int with no bound, so a run of ten
    or more exponent digits overflows it (undefined behaviour). Digits past
    the ninth significant one make no difference to the result (such a number
    is far beyond a double's range either way), so they are dropped before
    JUCE reads the text. */
juce::String withBoundedExponent (const juce::String& text)
{
    constexpr int maxExponentDigits = 9;

    // The mantissa as JUCE reads it: white space, a sign, digits and one point.
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;
    for (auto pointSeen = false; p.isDigit() || (!pointSeen && *p == '.'); ++p)
        pointSeen = pointSeen || *p == '.';

    if (*p != 'e' && *p != 'E')
        return text;

    ++p;
    if (*p == '-' || *p == '+')
        ++p;
    while (*p == '0')
        ++p;

    const auto digits = p;
    int numDigits = 0;
    for (; p.isDigit(); ++p)
        ++numDigits;

    if (numDigits <= maxExponentDigits)
        return text;

    return juce::String (text.getCharPointer(), digits + maxExponentDigits) + juce::String (p);
}

/** Whether the text reads as a non-zero int the way JUCE's String::getIntValue
    reads it (white space, an optional minus, digits wrapping around 2^32),
    without its negation of INT_MIN, which is undefined. Negating never makes
    a number zero or non-zero, so the sign can be left out. */
bool readsAsNonZeroInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-')
        ++p;

    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<uint32_t> (*p - '0');
    return value != 0;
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

    return withBoundedExponent (values.getValue (key)).getDoubleValue();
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
