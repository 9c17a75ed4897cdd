#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "editor/TamborixAudioProcessorEditor.h"
#include "engine/TamborixAudioProcessor.h"
#include "tests/support/TemporaryHome.h"
#include "themes/ThemeColours.h"

/** A processor and its editor in a private home, so settings and theme files
    land in a temporary folder; the theme colours are put back afterwards. */
class EditorFixture : public ::testing::Test
{
protected:
    void TearDown() override
    {
        editor.reset();
        resetThemeColoursToDefaults();
    }

    TamborixAudioProcessorEditor& openEditor()
    {
        editor = std::make_unique<TamborixAudioProcessorEditor> (processor);
        return *editor;
    }

    /** One tick of the editor's 33 ms timer, run at once. The timer base is
        private to the editor, which the C-style cast is allowed to pass. */
    static void tick (TamborixAudioProcessorEditor& editorToTick)
    {
        ((juce::Timer*)&editorToTick)->timerCallback();
    }

    /** Reads the settings file afresh, as another process would. */
    juce::String storedSetting (const juce::String& key) const
    {
        auto xml = juce::XmlDocument::parse (home.settingsFile());
        if (xml == nullptr)
            return {};
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == key)
                return value->getStringAttribute ("val");
        return {};
    }

    TemporaryHome home;
    TamborixAudioProcessor processor;
    std::unique_ptr<TamborixAudioProcessorEditor> editor;
};

/** An About box where the window shows it: inside the window, 320 by 230 design
    units at the window's scale, in its middle. The box sits on whole design
    units, so its middle may miss by half of one. Both areas in the same
    coordinates. */
inline void expectAboutBoxCentredAndScaled (juce::Rectangle<float> box, juce::Rectangle<float> window,
                                            float scale)
{
    EXPECT_TRUE (window.contains (box)) << box.toString() << " in " << window.toString();
    EXPECT_FLOAT_EQ (box.getWidth(), 320.0f * scale);
    EXPECT_FLOAT_EQ (box.getHeight(), 230.0f * scale);
    EXPECT_NEAR (box.getCentreX(), window.getCentreX(), scale / 2.0f);
    EXPECT_NEAR (box.getCentreY(), window.getCentreY(), scale / 2.0f);
}
