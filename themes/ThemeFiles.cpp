/*
 * Keeps theme files in a "Themes" folder beside the settings file, copies the embedded themes into
 * it, reads a chosen theme into ThemeColours, and stores the chosen file name in the settings.
 * loadThemeFromFile validates the whole document before it touches any colour, then resets all
 * colours and applies the named attributes. The selected name is stored under one settings key and
 * is turned back into a file only through plainFileIn.
 */
#include "themes/ThemeFiles.h"

#include "engine/io/PlainFileName.h"
#include "engine/io/WholeFileWriter.h"
#include "engine/io/XmlDocumentCheck.h"
#include "themes/EmbeddedResources.h"
#include "themes/ThemeColourParser.h"
#include "themes/ThemeColours.h"

#include <span>

namespace
{
// The settings key that both storing and reading the selected theme name use.
const juce::String selectedThemeKey{"selectedTheme"};

// JUCE's own tag lookups ignore letter case; theme files are case-sensitive.
const juce::XmlElement* findFirstChildNamedExactly (const juce::XmlElement& parent, const juce::String& name)
{
    // Exact-case comparison, and the first match wins, so any later element with the same tag is
    // ignored.
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName() == name)
            return child;

    return nullptr;
}

void installEmbeddedTheme (const juce::File& themesFolder, const char* identifier)
{
    // Only resources whose identifier ends in "_xml" and whose file name ends in ".xml" are
    // treated as themes; all other resources are skipped.
    if (!juce::String (identifier).endsWith ("_xml"))
        return;

    int size = 0;
    const auto* data = getEmbeddedResource (identifier, size);
    const auto* fileName = getEmbeddedResourceFileName (identifier);

    if (data == nullptr || fileName == nullptr || !juce::String (fileName).endsWith (".xml"))
        return;

    // Only the part after the last path separator is kept, so every theme lands directly in the
    // folder, whatever path the resource name carries.
    const auto target = themesFolder.getChildFile (
        juce::String (fileName).fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false));

    // A folder of that name counts as missing too: an empty one gives way to the
    // file, any other makes the write fail quietly. A failed write leaves no
    // file, so the next install writes it again.
    if (!target.existsAsFile())
        replaceFileWhole (target, data, static_cast<size_t> (size));
}
} // namespace

bool loadThemeFromFile (const juce::File& file)
{
    const auto root = parseXmlFileSafely (file);

    // The root tag check is also exact case; a file that fails to parse yields null and is
    // rejected here.
    if (root == nullptr || root->getTagName() != "TamborixTheme")
        return false;

    const auto* colours = findFirstChildNamedExactly (*root, "Colours");

    if (colours == nullptr)
        return false;

    // The reset happens only after both checks pass, so a rejected file leaves the current colours
    // untouched.
    resetThemeColoursToDefaults();

    for (const auto& entry : themeColourTable())
        if (colours->hasAttribute (entry.name))
            *entry.colour = parseThemeColour (colours->getStringAttribute (entry.name));

    return true;
}

juce::File getThemesFolder (const SettingsFile& settings)
{
    const auto folder = settings.getFile().getParentDirectory().getChildFile ("Themes");

    if (folder.getFullPathName().isEmpty() || !folder.exists())
        folder.createDirectory();

    return folder;
}

void installBuiltInThemes (const juce::File& themesFolder)
{
    // createDirectory succeeds for a folder that already exists; if it fails, nothing is
    // installed.
    if (themesFolder.createDirectory().failed())
        return;

    for (const auto& entry :
         std::span (EmbeddedResources::entries, static_cast<size_t> (EmbeddedResources::entryCount)))
        installEmbeddedTheme (themesFolder, entry.identifier);
}

juce::String getSelectedThemeName (const SettingsFile& settings)
{
    // "Default.xml" is returned when no theme name has been stored yet.
    return settings.getValue (selectedThemeKey, "Default.xml");
}

void setSelectedThemeName (SettingsFile& settings, const juce::String& fileName)
{
    settings.setValue (selectedThemeKey, fileName);
    // Saves straight away, so the choice survives even if the program does not close normally.
    settings.saveIfNeeded();
}

juce::File getSelectedThemeFile (const SettingsFile& settings)
{
    return plainFileIn (getThemesFolder (settings), getSelectedThemeName (settings));
}

bool canBeSelectedTheme (const juce::String& fileName)
{
    // Storable first: that refuses invalid UTF-8 before JUCE decodes the name.
    return SettingsFile::canStore (selectedThemeKey, fileName) && isPlainFileName (fileName);
}
