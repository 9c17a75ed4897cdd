#pragma once

#include <array>
#include <functional>

#include <signal.h>

/** Turns the signals with which the system asks a program to quit (SIGTERM
    from a logout, a shutdown or a process manager, SIGINT from Ctrl+C in its
    terminal, SIGHUP from its terminal closing) into one call on the message
    thread, where the program can save and quit as its window's close button
    would. Without it, SIGTERM and SIGHUP end the program on the spot, and
    JUCE's own SIGINT handler stops its message loop without the save.

    The handler does no more than write a byte into a pipe, as little as a
    signal handler may safely do; JUCE's message loop watches the pipe's other
    end and makes the call. While the object lives its handler replaces the
    ones there before, which come back when it goes. Only one object handles
    the signals at a time: one made while another lives does nothing. Linux
    only, message thread only. */
class QuitSignalHandler
{
public:
    explicit QuitSignalHandler (std::function<void()> onQuitRequested);
    ~QuitSignalHandler();

private:
    void handleQuitRequest (int pipeReadEnd);

    std::function<void()> onQuit;
    std::array<struct sigaction, 3> previousActions{};
    bool installed = false;

    QuitSignalHandler (const QuitSignalHandler&) = delete;
    QuitSignalHandler& operator= (const QuitSignalHandler&) = delete;
};
