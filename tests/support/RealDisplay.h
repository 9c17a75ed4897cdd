#pragma once

#include <cstdlib>

#include <juce_gui_basics/juce_gui_basics.h>

/** For tests whose components must go on the real desktop (menus and message
    boxes that are windows of their own): they skip where there is no display. */
namespace realDisplay
{
inline bool isAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** Whether an X display is named for the tests that drive it from outside
    (xdotool, screenshots). */
inline bool isNamed()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
}

/** Without a window manager some X atoms that JUCE names when it makes a
    window do not exist, and Xlib's default error handler ends the process over
    that. JUCE puts in a forgiving handler only for standalone apps, so the
    tests that make real windows put in the same kind, once. */
inline void forgiveXErrors()
{
    using ErrorHandler = int (*) (void* display, void* errorEvent);
    static const auto installed = []
    {
        static juce::DynamicLibrary x11;
        if (!x11.open ("libX11.so.6"))
            return false;
        using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
        auto* setErrorHandler = reinterpret_cast<SetErrorHandler> (x11.getFunction ("XSetErrorHandler"));
        if (setErrorHandler == nullptr)
            return false;
        setErrorHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (installed);
}
} // namespace realDisplay
