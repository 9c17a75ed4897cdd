// Reads arbitrary bytes as the settings file. Reading never writes; a handle
// opened before another one stored a setting never undoes it; a stored value
// reads back exactly as stored; a file that cannot be read is kept beside the
// new one, byte for byte.
#include "engine/io/ApplicationSettings.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

namespace
{
/** A setting's text made from the input's last bytes, drawn from characters
    that XML gives meaning to, so values that look like XML come up often. */
juce::String valueFrom (const uint8_t* data, size_t size)
{
    static const char alphabet[] = "<>&;\"'/=?!-[] aAx#1.\\~";
    juce::String value;
    for (size_t i = size > 24 ? size - 24 : 0; i < size; ++i)
        value << juce::String::charToString (alphabet[data[i] % (sizeof (alphabet) - 1)]);
    return value;
}

/** Whether the file holds exactly these bytes. (JUCE's MemoryBlock comparison
    hands memcmp a null pointer for an empty block.) */
bool holdsBytes (const juce::File& file, const uint8_t* data, size_t size)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes.getSize() == size && (size == 0 || std::memcmp (bytes.getData(), data, size) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto settingsFile = getSettingsOptions().getDefaultFile();
    FUZZ_CHECK (settingsFile.getParentDirectory().createDirectory().wasOk());
    FUZZ_CHECK (settingsFile.replaceWithData (data, size));

    {
        const auto reader = openSettingsFile();
        getShowStepsOnTrackPads (*reader);
        getEnablePreviewDuringPlayback (*reader);
        getUiScale (*reader);
        getDefaultMidiMap (*reader);
    }
    FUZZ_CHECK (holdsBytes (settingsFile, data, size));

    const auto older = openSettingsFile();
    const auto newer = openSettingsFile();
    setUiScale (*newer, 1.5f);
    const auto value = valueFrom (data, size);
    setDefaultMidiMap (*older, value);

    const auto stored = getDefaultMidiMap (*openSettingsFile());
    FUZZ_CHECK (getUiScale (*openSettingsFile()) == 1.5f);
    FUZZ_CHECK (stored == value);

    setDefaultMidiMap (*openSettingsFile(), stored);
    FUZZ_CHECK (getDefaultMidiMap (*openSettingsFile()) == stored);
    FUZZ_CHECK (getUiScale (*openSettingsFile()) == 1.5f);

    // Only the input itself can have been unreadable; the next input starts
    // without it.
    const auto keptAside = settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable");
    if (keptAside.exists())
    {
        FUZZ_CHECK (holdsBytes (keptAside, data, size));
        FUZZ_CHECK (keptAside.deleteFile());
    }
    FUZZ_CHECK (!settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable-2").exists());
    return 0;
}
