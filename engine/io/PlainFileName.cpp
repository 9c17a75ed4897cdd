#include "engine/io/PlainFileName.h"

bool isPlainFileName (const juce::String& fileName)
{
    return fileName.isNotEmpty() && fileName != "." && fileName != ".." && !fileName.containsChar ('/') &&
           !fileName.containsChar (juce::File::getSeparatorChar());
}

juce::File plainFileIn (const juce::File& folder, const juce::String& fileName)
{
    if (!isPlainFileName (fileName))
        return {};

    // Joined as text: File::getChildFile would take a name starting with "~"
    // for a home folder and leave the folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    return file.getParentDirectory() == folder ? file : juce::File();
}
