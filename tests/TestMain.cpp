#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// JUCE objects (strings, message manager, parameters) need JUCE initialised;
// the GUI initialiser works without a display for everything but windows.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
