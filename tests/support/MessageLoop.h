#pragma once

#include <juce_events/juce_events.h>

// JUCE's own message pump; declared here because without modal loops JUCE
// offers no public way to run the queue for a moment.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace messageLoop
{
/** Delivers every message and event already waiting, such as an asynchronous
    dismiss or a descriptor that became readable. */
inline void runPendingMessages()
{
    for (int guard = 0; guard < 1000 && juce::detail::dispatchNextMessageOnSystemQueue (true); ++guard)
    {
    }
}
} // namespace messageLoop
