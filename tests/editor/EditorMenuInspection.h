#pragma once

#include <vector>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/TamborixAudioProcessorEditor.h"
#include "engine/MidiBinding.h"
#include "tests/support/BlockRenderer.h"
#include "tests/support/MidiInput.h"
#include "tests/support/TemporaryHome.h"

/** What a popup menu shows, one entry per item, submenus nested. */
struct MenuEntry
{
    int id = 0;
    juce::String text;
    bool enabled = false;
    bool ticked = false;
    bool separator = false;
    std::vector<MenuEntry> subMenu;
    bool hasSubMenu = false;
};

inline std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuEntry entry{item.itemID, item.text, item.isEnabled, item.isTicked, item.isSeparator, {}, false};
        if (item.subMenu != nullptr)
        {
            entry.hasSubMenu = true;
            entry.subMenu = entriesOf (*item.subMenu);
        }
        entries.push_back (std::move (entry));
    }
    return entries;
}

/** The entries' texts, with "---" for a separator. */
inline juce::StringArray textsOf (const std::vector<MenuEntry>& entries)
{
    juce::StringArray texts;
    for (const auto& entry : entries)
        texts.add (entry.separator ? juce::String ("---") : entry.text);
    return texts;
}

inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, int id)
{
    for (const auto& entry : entries)
        if (!entry.separator && !entry.hasSubMenu && entry.id == id)
            return &entry;
    return nullptr;
}

inline const MenuEntry* findSubMenu (const std::vector<MenuEntry>& entries, const juce::String& title)
{
    for (const auto& entry : entries)
        if (entry.hasSubMenu && entry.text == title)
            return &entry;
    return nullptr;
}

/** A processor and an editor on it, in a private home so no real settings or
    map files are touched. A shown popup menu is a window of its own, so these
    tests build the menus and call the result handlers directly; the
    MenusOnScreen tests open them for real. */
class EditorMenuFixture : public ::testing::Test
{
protected:
    void bind (int channel, int note, MidiAction action, int target)
    {
        ASSERT_TRUE (processor.addBinding (noteBinding (channel, note, action, target)));
    }

    bool hasBinding (MidiAction action, int target) const
    {
        MidiBinding unused;
        return processor.findBinding (static_cast<int> (action), target, unused);
    }

    /** Sends one message through processBlock, then commits like the editor's timer. */
    bool learnFrom (const juce::MidiMessage& message)
    {
        juce::MidiBuffer input;
        input.addEvent (message, 0);
        renderer.stopBlock (64, input);
        return processor.commitMidiLearn();
    }

    TemporaryHome home;
    TamborixAudioProcessor processor;
    BlockRenderer renderer{processor};
    TamborixAudioProcessorEditor editor{processor};
};
