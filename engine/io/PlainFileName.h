#pragma once

#include <juce_core/juce_core.h>

/** Whether the text names a file directly inside a folder: not empty, not "."
    or "..", and without a path separator. A backslash (elsewhere than on
    Windows) or a leading "~" is an ordinary character of such a name. */
bool isPlainFileName (const juce::String& fileName);

/** The file of that name directly inside the folder when the name is a plain
    file name, never a path that would lead out of it; no file at all (File())
    for anything else. Names stored in settings files and plugin states come
    back through here, so a stored name finds the same file a folder listing
    showed. */
juce::File plainFileIn (const juce::File& folder, const juce::String& fileName);
