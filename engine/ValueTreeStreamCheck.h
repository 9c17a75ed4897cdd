#pragma once

#include <cstddef>

/** Whether the bytes start with one complete value tree in JUCE's binary
    stream format: every string terminated, every count and size read to the
    value JUCE's reader reads and within the data, every value's size what its
    kind holds, nesting no deeper than a state needs.

    JUCE's reader trusts its input: a truncated stream reads as a valid but
    partial tree, and a corrupt count can make it reserve gigabytes. */
bool isCompleteValueTreeStream (const void* data, size_t sizeInBytes);

/** Whether the bytes start with a complete value tree (as above) that has the
    shape of the plugin's saved state: every node of a kind the state uses, in
    its place ("TamborixState" at the root holding "Track", "Pattern" and
    "MidiBindings", "PatternTrack" in "Pattern", "Binding" in "MidiBindings"),
    each property name one its kind uses and given once, no more children
    than twice what this version writes for that kind, and no list values.

    JUCE's reader turns every type and property name into an Identifier, which
    lives in a pool shared by the whole process, matched by a comparison that
    takes some byte sequences that are not valid UTF-8 for the end of the
    text: a state naming its root "TamborixState" and one stray byte would
    leave that name in the pool for every later save of any instance. The
    reader also compares a repeated name's values in ways that are undefined
    for some of them, and its time grows with the square of the properties on
    one node. Restoring a state checks the bytes with this first and refuses
    anything else whole, so JUCE never reads it. */
bool isPluginStateStream (const void* data, size_t sizeInBytes);
