#include "engine/io/SettingsFile.h"

#include "engine/io/NumberText.h"
#include "engine/io/SettingsFileLock.h"
#include "engine/io/Utf8Text.h"
#include "engine/io/WholeFileWriter.h"
#include "engine/io/XmlDocumentCheck.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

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

/** The keys and values of a settings document, read as JUCE's
    PropertiesFile reads its XML; nothing for a document that is missing,
    damaged, unsafe or not one of settings. */
std::optional<juce::StringPairArray> settingsFrom (const juce::XmlElement* xml)
{
    if (xml == nullptr || !xml->hasTagName (fileTag))
        return std::nullopt;

    juce::StringPairArray settings{false};
    for (const auto* element : xml->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;

        // A value held as XML is taken as JUCE writes it on one line, which
        // crashes JUCE on some mixed content: a file JUCE could not read.
        const auto* child = element->getFirstChildElement();
        if (child != nullptr && oneLineWriterWouldCrash (*child, -1))
            return std::nullopt;

        settings.set (name, child != nullptr ? child->toString (singleLineWithoutHeader())
                                             : element->getStringAttribute (valueAttribute));
    }
    return settings;
}

/** What a settings file holds: no keys where there is no file (or an empty
    one, which holds nothing to lose), nothing where a file cannot be read. */
std::optional<juce::StringPairArray> readSettings (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() == 0)
        return juce::StringPairArray{false};

    const auto xml = parseXmlFileSafely (file);
    return settingsFrom (xml.get());
}

/** The bytes of a settings file holding these keys, as JUCE's PropertiesFile
    writes them. */
juce::MemoryBlock settingsDocument (const juce::StringPairArray& properties)
{
    juce::XmlElement document (fileTag);
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, properties.getAllKeys()[i]);

        // As JUCE stores a value that is itself XML: as a child element, where
        // that reads back as the very same text (its one-line form), and the
        // one-line writer does not crash on it; as text otherwise.
        const auto& value = properties.getAllValues()[i];
        auto child = parseXmlSafely (value);
        if (child != nullptr && !oneLineWriterWouldCrash (*child, -1) &&
            isSameText (child->toString (singleLineWithoutHeader()), value))
            element->addChildElement (child.release());
        else
            element->setAttribute (valueAttribute, value);
    }

    juce::MemoryOutputStream bytes;
    document.writeTo (bytes, {});
    return bytes.getMemoryBlock();
}

/** A file that cannot be read is kept for its owner to mend: beside it, under
    a name that says so and that nothing else has. File() when every such name
    is taken. */
juce::File unreadableFileName (const juce::File& file)
{
    constexpr int maxNumbered = 1000;
    for (int number = 1; number <= maxNumbered; ++number)
    {
        const auto name =
            file.getFileName() + ".unreadable" + (number > 1 ? "-" + juce::String (number) : "");
        const auto candidate = file.getSiblingFile (name);
        if (!candidate.exists() && !candidate.isSymbolicLink())
            return candidate;
    }
    return {};
}

/** How often a change waiting for another process's lock tries again. */
constexpr int retryMs = 50;

/** Handles whose change still waited for another process's lock when their
    owner closed them (a window closed, a menu's store done). They write it
    as soon as they can; what still waits as the program ends is written then. */
class StoresAfterClose final : private juce::DeletedAtShutdown
{
public:
    static StoresAfterClose& get()
    {
        // Owned by JUCE, which deletes it as the program ends.
        if (instance == nullptr)
            instance = new StoresAfterClose();
        return *instance;
    }

    /** The kept handle with a change for this file still to write, if any. */
    SettingsFile* find (const juce::File& file)
    {
        std::erase_if (handles, [] (const auto& each) { return !each->needsToBeSaved(); });
        for (const auto& each : handles)
            if (each->getFile() == file)
                return each.get();
        return nullptr;
    }

    void keep (std::unique_ptr<SettingsFile> handle) { handles.push_back (std::move (handle)); }

private:
    StoresAfterClose() = default;
    ~StoresAfterClose() override { instance = nullptr; }

    inline static StoresAfterClose* instance = nullptr;
    std::vector<std::unique_ptr<SettingsFile>> handles;
};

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
    takeInFileContents();
}

SettingsFile::~SettingsFile()
{
    // The program ends: what still waits is written now, after a last wait,
    // with the lock or, as a stopped process may never let go, without it.
    if (handedOn)
    {
        save (SettingsFileLock::lastWaitMs, true);
        return;
    }

    if (!saveIfNeeded() && waitingForLock)
        handOn();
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

bool SettingsFile::setValue (juce::StringRef key, const juce::var& value)
{
    if (!canStore (key.text, value.toString()))
        return false;

    // Compared with the file, not with this handle's copy: another handle may
    // have stored something else since, and a value equal to the stale copy
    // would otherwise never reach the file.
    takeInFileContents();
    values.setValue (key, value);
    return true;
}

bool SettingsFile::canStore (const juce::String& key, const juce::String& value)
{
    // Text that is not valid UTF-8 cannot read back as it is. The rest is
    // written as a file of its own and read back, as a save and the next read
    // would treat it.
    if (!isValidUtf8 (key) || !isValidUtf8 (value))
        return false;

    juce::StringPairArray single{false};
    single.set (key, value);
    const auto xml = parseXmlBytesSafely (settingsDocument (single));
    const auto readBack = settingsFrom (xml.get());

    return readBack.has_value() && readBack->size() == 1 && isSameText (readBack->getAllKeys()[0], key) &&
           isSameText (readBack->getAllValues()[0], value);
}

bool SettingsFile::needsToBeSaved() const
{
    return values.getAllProperties() != lastSynced;
}

bool SettingsFile::saveIfNeeded()
{
    return save (SettingsFileLock::briefWaitMs, false);
}

bool SettingsFile::save (int lockWaitMs, bool evenWithoutLock)
{
    waitingForLock = false;
    if (!needsToBeSaved())
        return true;

    // Another process storing at the same moment must not read the file
    // between this read and this write, nor write between them.
    const SettingsFileLock lock (file, lockWaitMs);
    if (!lock.canStore() && !evenWithoutLock)
    {
        waitingForLock = true;
        retryLater();
        return false;
    }

    takeInFileContents();
    if (!needsToBeSaved())
        return true;

    if (!writeFile())
        return false;

    lastSynced = values.getAllProperties();
    return true;
}

/** Tries again soon, where there is a message loop to try on. */
void SettingsFile::retryLater()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;

    if (retryTimer == nullptr)
        retryTimer = std::make_unique<juce::TimedCallback> ([this] { retry(); });
    if (!retryTimer->isTimerRunning())
        retryTimer->startTimer (retryMs);
}

void SettingsFile::retry()
{
    save (SettingsFileLock::briefWaitMs, false);
    if (!waitingForLock)
        retryTimer->stopTimer();
}

/** A copy of this handle's change that outlives it, kept until it is written;
    where there is no message loop to try again on, it is written now. */
void SettingsFile::handOn()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        save (SettingsFileLock::lastWaitMs, true);
        return;
    }

    // One kept handle a file, so that a later choice is never written before
    // an earlier one of the same key.
    auto& stores = StoresAfterClose::get();
    if (auto* earlier = stores.find (file))
    {
        earlier->values.getAllProperties().addArray (changesSince (lastSynced, values.getAllProperties()));
        earlier->retryLater();
        return;
    }

    auto kept = std::make_unique<SettingsFile> (file);
    kept->values = values;
    kept->lastSynced = lastSynced;
    kept->fileIsUnreadable = fileIsUnreadable;
    kept->handedOn = true;
    kept->waitingForLock = true;
    kept->retryLater();
    stores.keep (std::move (kept));
}

/** The file's values for every key, this handle's own unsaved changes on top. */
void SettingsFile::takeInFileContents()
{
    const auto mine = changesSince (lastSynced, values.getAllProperties());
    const auto onDisk = readSettings (file);
    fileIsUnreadable = !onDisk.has_value();
    lastSynced = onDisk.value_or (juce::StringPairArray{false});

    auto merged = lastSynced;
    merged.addArray (mine);
    values.getAllProperties() = merged;
}

bool SettingsFile::writeFile() const
{
    // Through a symbolic link, its target is what gets replaced.
    const auto target = resolveWriteTarget (file);
    if (target == juce::File() || target.isDirectory() || !target.getParentDirectory().createDirectory())
        return false;

    const auto document = settingsDocument (values.getAllProperties());
    if (!fileIsUnreadable)
        return replaceFileWhole (target, document);

    // A file that could not be read would be lost by writing over it. The new
    // one is as private as the one it takes the place of.
    const auto movedAside = unreadableFileName (target);
    return renameInOneStep (target, movedAside) && replaceFileWhole (target, document, movedAside);
}
