#pragma once

#include <memory>
#include <string>

#include <unistd.h>

#include <juce_core/juce_core.h>

/** The settings writer program (tests/processes), started as a process of its
    own that shares the settings file with the test, as the standalone app and
    a plugin in a host share it. */
namespace settingsWriterProcess
{
/** The user a writer runs as where the test runs as root, so that a file only
    root may write stays unwritable to it; nobody, as on most systems. */
constexpr int otherUserId = 65534;

/** Starts the writer with these arguments; as otherUserId when asked to and
    the test runs as root (which nothing stops from writing). */
inline std::unique_ptr<juce::ChildProcess> startWriter (const juce::StringArray& arguments,
                                                        bool asOtherUser = false)
{
    juce::StringArray command;
    if (asOtherUser && ::geteuid() == 0)
        command.addArray ({"setpriv", "--reuid=" + juce::String (otherUserId),
                           "--regid=" + juce::String (otherUserId), "--clear-groups"});
    command.add (TAMBORIX_SETTINGS_WRITER);
    command.addArray (arguments);

    auto process = std::make_unique<juce::ChildProcess>();
    if (!process->start (command, juce::ChildProcess::wantStdOut))
        return nullptr;
    return process;
}

/** The first line the process writes, without its line end. */
inline std::string firstLineOf (juce::ChildProcess& process)
{
    std::string line;
    char c = 0;
    while (process.readProcessOutput (&c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

/** A writer holding the lock of this settings file until it is killed;
    nullptr when it never said that it held it. */
inline std::unique_ptr<juce::ChildProcess> startHolder (const juce::File& settingsFile,
                                                        bool asOtherUser = false)
{
    auto holder = startWriter ({"hold", settingsFile.getFullPathName(), "600000"}, asOtherUser);
    if (holder == nullptr || firstLineOf (*holder) != "held")
        return nullptr;
    return holder;
}
} // namespace settingsWriterProcess
