#pragma once

#include "tests/support/ComponentTesting.h"

/** A scratch folder per test, and the process-wide theme colours put back to
    their defaults afterwards so no test sees another's theme. */
class ThemeTestFixture : public componentTesting::ThemeRestoringTest
{
protected:
    void SetUp() override
    {
        // ctest runs the tests in parallel processes: each needs a name of its own.
        scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tamborix-themes-test-" + juce::Uuid().toString());
        ASSERT_TRUE (scratch.createDirectory().wasOk());
    }

    void TearDown() override
    {
        scratch.deleteRecursively();
        ThemeRestoringTest::TearDown();
    }

    /** Gives every theme colour a value of its own, unlike any default, so a
        colour that is reset, swapped or left alone shows. */
    static void setDistinctColours()
    {
        for (size_t i = 0; i < themeColourTable().size(); ++i)
            *themeColourTable()[i].colour = distinctColour (i);
    }

    static juce::Colour distinctColour (size_t index)
    {
        return juce::Colour (
            static_cast<juce::uint32> (0xff102030u + 0x00050709u * static_cast<juce::uint32> (index)));
    }

    juce::File writeFile (const juce::String& name, const juce::String& text) const
    {
        const auto file = scratch.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    juce::File scratch;
};
