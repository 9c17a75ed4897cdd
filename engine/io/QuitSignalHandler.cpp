#include "engine/io/QuitSignalHandler.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

namespace
{
constexpr std::array<int, 3> quitSignals{SIGTERM, SIGINT, SIGHUP};

/** The pipe from the handler to the message loop. It is made once and never
    closed: a handler running on another thread as a handler object goes must
    never write into a descriptor that was closed and given to another file. */
struct SignalPipe
{
    int readEnd = -1;
    int writeEnd = -1;
};

SignalPipe makeSignalPipe()
{
    // Neither end blocks: a full pipe already holds a request, and the loop
    // reads until it is empty.
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return {};
    return {ends[0], ends[1]};
}

const SignalPipe& signalPipe()
{
    static const SignalPipe pipe = makeSignalPipe();
    return pipe;
}

// Read by the handler on whichever thread the signal lands.
std::atomic<int> handlerWriteEnd{-1};
static_assert (std::atomic<int>::is_always_lock_free, "a signal handler may use only lock-free atomics");

void writeQuitRequest (int)
{
    const auto savedErrno = errno;
    if (const auto writeEnd = handlerWriteEnd.load (std::memory_order_relaxed); writeEnd >= 0)
    {
        const char request = 1;
        [[maybe_unused]] const auto written = ::write (writeEnd, &request, 1);
    }
    errno = savedErrno;
}

// Handlers and the pipe's reader belong to one object at a time.
bool anObjectHandles = false;
} // namespace

QuitSignalHandler::QuitSignalHandler (std::function<void()> onQuitRequested)
    : onQuit (std::move (onQuitRequested))
{
    const auto& pipe = signalPipe();
    if (anObjectHandles || pipe.readEnd < 0)
        return;

    handlerWriteEnd.store (pipe.writeEnd, std::memory_order_relaxed);
    juce::LinuxEventLoop::registerFdCallback (pipe.readEnd,
                                              [this] (int readEnd) { handleQuitRequest (readEnd); });

    struct sigaction action = {};
    action.sa_handler = writeQuitRequest;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    for (size_t i = 0; i < quitSignals.size(); ++i)
        sigaction (quitSignals[i], &action, &previousActions[i]);

    installed = true;
    anObjectHandles = true;
}

QuitSignalHandler::~QuitSignalHandler()
{
    if (!installed)
        return;

    for (size_t i = 0; i < quitSignals.size(); ++i)
        sigaction (quitSignals[i], &previousActions[i], nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (signalPipe().readEnd);
    anObjectHandles = false;
}

void QuitSignalHandler::handleQuitRequest (int pipeReadEnd)
{
    // Several signals, or one sent twice, ask once.
    char requests[64];
    while (::read (pipeReadEnd, requests, sizeof (requests)) > 0)
    {
    }

    onQuit();
}
