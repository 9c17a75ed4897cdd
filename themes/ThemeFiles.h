#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "engine/io/SettingsFile.h"

/** Loads a theme file into ThemeColours. All or nothing: a file that cannot be
    parsed, has another root or no "Colours" element changes no colour; an
    accepted one sets every colour it does not name back to its default. */
bool loadThemeFromFile (const juce::File& file);

/** The "Themes" folder beside the settings file, created when missing. */
juce::File getThemesFolder (const SettingsFile& settings);

/** Writes each built-in theme file that is missing from the folder; files the
    user has edited are never overwritten. */
void installBuiltInThemes (const juce::File& themesFolder);

/** The file name of the chosen theme in the "Themes" folder. */
juce::String getSelectedThemeName (const SettingsFile& settings);

/** Stores the chosen theme's file name and saves the settings file. */
void setSelectedThemeName (SettingsFile& settings, const juce::String& fileName);

/** The chosen theme's file, found as a name in the "Themes" folder exactly as
    the menu lists it; File() for a name that is not a plain file name. */
juce::File getSelectedThemeFile (const SettingsFile& settings);

/** Whether a theme file of this name can be stored as the chosen theme and
    found again by it at the next opening. */
bool canBeSelectedTheme (const juce::String& fileName);
