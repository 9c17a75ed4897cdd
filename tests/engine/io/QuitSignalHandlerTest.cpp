/*
 * Checks that QuitSignalHandler turns SIGTERM, SIGINT and SIGHUP into calls of its callback on the
 * message thread. Signals that arrive before the loop runs are handled together as one call. When
 * the handler is destroyed, the handler that was installed before it comes back.
 * ScopedPreviousHandler installs a test handler with sigaction and restores the saved action when
 * destroyed. QuitRequests counts the callback's runs and notes whether each one ran on the message
 * thread.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "engine/io/QuitSignalHandler.h"
#include "tests/support/MessageLoop.h"

namespace
{
/** What the handler asked for, and on which thread. */
struct QuitRequests
{
    int count = 0;
    bool allOnTheMessageThread = true;

    std::function<void()> recorder()
    {
        return [this]
        {
            ++count;
            // Once any call comes from another thread, this stays false for good.
            allOnTheMessageThread = allOnTheMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        };
    }
};

// A handler of the test's own, standing for whatever was there before.
volatile std::sig_atomic_t previousHandlerRan = 0;

void previousHandler (int)
{
    previousHandlerRan = 1;
}

struct ScopedPreviousHandler
{
    explicit ScopedPreviousHandler (int signalToHandle) : signal (signalToHandle)
    {
        // The action found here is saved, so the destructor can put the process's earlier handling
        // of the signal back after each case.
        struct sigaction action = {};
        action.sa_handler = previousHandler;
        sigemptyset (&action.sa_mask);
        sigaction (signal, &action, &saved);
        // Cleared after installing, so a run left over from an earlier case cannot count.
        previousHandlerRan = 0;
    }

    ~ScopedPreviousHandler() { sigaction (signal, &saved, nullptr); }

    int signal;
    struct sigaction saved = {};
};
} // namespace

TEST (QuitSignalHandler, EachSignalOfTheSystemAsksToQuitOnceOnTheMessageThread)
{
    const std::pair<const char*, int> signals[]{{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const auto& [name, signal] : signals)
    {
        SCOPED_TRACE (name);
        const ScopedPreviousHandler previous (signal);
        QuitRequests requests;
        {
            const QuitSignalHandler handler (requests.recorder());

            // Sent twice before the loop runs, from this thread and another.
            ASSERT_EQ (std::raise (signal), 0);
            // The signal is raised from a second thread and joined, so both raises are done before
            // the message loop runs.
            std::thread ([signal = signal] { std::raise (signal); }).join();
            EXPECT_EQ (requests.count, 0) << "nothing happens inside the handler";

            messageLoop::runPendingMessages();
            EXPECT_EQ (requests.count, 1);
            EXPECT_TRUE (requests.allOnTheMessageThread);

            ASSERT_EQ (std::raise (signal), 0);
            messageLoop::runPendingMessages();
            EXPECT_EQ (requests.count, 2);
            // While the handler lives, the earlier handler must not be called as well.
            EXPECT_EQ (previousHandlerRan, 0);
        }

        // The handler that was there before is back.
        ASSERT_EQ (std::raise (signal), 0);
        messageLoop::runPendingMessages();
        EXPECT_EQ (previousHandlerRan, 1);
        EXPECT_EQ (requests.count, 2);
    }
}

// A second handler made while the first one is active takes no signals. Destroying it does not
// remove the first, so SIGTERM still reaches only the first callback.
TEST (QuitSignalHandler, OneMadeWhileAnotherHandlesDoesNothing)
{
    const ScopedPreviousHandler previous (SIGTERM);
    QuitRequests first, second;
    const QuitSignalHandler handling (first.recorder());
    {
        const QuitSignalHandler another (second.recorder());
    }

    ASSERT_EQ (std::raise (SIGTERM), 0);
    messageLoop::runPendingMessages();
    EXPECT_EQ (first.count, 1);
    EXPECT_EQ (second.count, 0);
    EXPECT_EQ (previousHandlerRan, 0);
}
