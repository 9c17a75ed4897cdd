#pragma once

#include <cstddef>

/** Whether the bytes start with one complete value tree in JUCE's binary
    stream format: every string terminated, every count and size read to the
    value JUCE's reader reads and within the data, every value's size what its
    kind holds, nesting no deeper than a state needs.

    JUCE's reader trusts its input: a truncated stream reads as a valid but
    partial tree, and a corrupt count can make it reserve gigabytes. Restoring
    a state checks the bytes with this first and refuses anything else whole. */
bool isCompleteValueTreeStream (const void* data, size_t sizeInBytes);
