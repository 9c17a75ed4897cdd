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

namespace messageLoop
{
/** Runs the message loop, timers included, until the condition holds or the
    time is up; whether it holds. */
template <typename Condition>
bool runUntil (Condition condition, int timeoutMs = 10'000)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= giveUpAt)
            return false;
        runPendingMessages();
        juce::Thread::sleep (5);
    }
    return true;
}
} // namespace messageLoop
