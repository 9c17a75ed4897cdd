#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ClosedWindowRepainter.h"
#include "editor/DrumPad.h"
#include "editor/HoverTooltips.h"
#include "editor/MidiLearnSlider.h"
#include "editor/PatternButton.h"
#include "editor/StepButton.h"
#include "engine/TamborixAudioProcessor.h"
#include "engine/io/SettingsFile.h"
#include "themes/FlatButtonLookAndFeel.h"
#include "themes/TamborixLookAndFeel.h"

class AboutPopup;

/** A copied pattern, for Copy and Paste in the pattern menu. */
struct PatternClipboard
{
    std::array<uint32_t, TamborixAudioProcessor::numTracks> stepMasks{};
    std::array<uint32_t, TamborixAudioProcessor::numTracks> accentMasks{};
    std::array<int32_t, TamborixAudioProcessor::numTracks> lengths{};
    int32_t division = 2;
    bool filled = false;
};

/** A copied track row, for Copy and Paste in the track pad menu. */
struct TrackClipboard
{
    uint32_t stepMask = 0;
    uint32_t accentMask = 0;
    bool filled = false;
};

/** The plugin window: every widget is a direct member, laid out in a design
    space of designWidth x designHeight scaled with the window. It never gets
    told about changes: its timer polls the processor. */
class TamborixAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    /** The size every widget's bounds are given in; the window keeps its shape. */
    static constexpr int designWidth = 956;
    static constexpr int designHeight = 290;

    explicit TamborixAudioProcessorEditor (TamborixAudioProcessor& processor);
    ~TamborixAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // Refresh: copy the model into the widgets.
    void updateTrackPads();
    void updateStepButtons();
    void updateSwingLabel();
    void updateRandomLabel();
    void updateGateLabel();
    void updateDivisionLabel();
    void updatePatternTooltips();
    void updatePatternButtons();
    void updatePlayingStep();
    void refreshControlDisplays();

    //==============================================================================
    // Editing gestures.
    void onTrackPadClick (int track);
    void onTrackPadMute (int track);
    void onTrackPadExclusiveMute (int track);
    void onTrackPadSolo (int track);
    void onTrackPadExclusiveSolo (int track);
    void onTrackPadSwingToggle (int track);
    void onTrackPadRandomToggle (int track);
    void onStepPaintBegin (int step, bool isRightButton);
    void onStepPaintDrag (const juce::MouseEvent& event);
    void onStepPaintEnd();
    void onStepSetLast (int step);
    void onSwingChanged();
    void onRandomChanged();
    void onNormalVelocityChanged();
    void onAccentVelocityChanged();
    void onDivisionChanged();
    void onGateChanged();
    void onPatternClick (int pattern);
    void beginStepPaint (int step, bool isRightButton);
    void paintStep (int step);
    void paintStepAtMouse (const juce::MouseEvent& event);
    void endStepPaint();
    void setGateFromKnob();

    //==============================================================================
    // Track pad menu.
    void showTrackPadMenu (int track);

    //==============================================================================
    // Pattern menu and clipboard.
    void showPatternMenu (int pattern);
    juce::PopupMenu buildPatternMenu (int pattern);
    void handlePatternMenuResult (int pattern, int id);
    void copyPatternToClipboard (int pattern);
    void pastePatternFromClipboard (int pattern);
    void onOverwritePatternConfirmed (int pattern, int answer);
    void onClearPatternConfirmed (int pattern, int answer);

    //==============================================================================
    // Settings menu.
    void showSettingsMenu();

    //==============================================================================
    // Step and knob MIDI-learn menus.
    void showStepMenu (int step);
    void showControlMidiLearnMenu (MidiLearnSlider& knob, int action);

    //==============================================================================
    TamborixAudioProcessor& audioProcessor;
    std::array<DrumPad, TamborixAudioProcessor::numTracks> trackPads;
    std::array<StepButton, TamborixAudioProcessor::numSteps> stepButtons;
    bool stepPaintActive = false;
    bool accentPaintActive = false;
    bool paintValue = false;
    int32_t lastPlayingStep = -1;
    int32_t lastSelectedTrack = -1;
    uint8_t lastMuteMask = 0;
    uint8_t lastSoloMask = 0;
    MidiLearnSlider swingKnob;
    MidiLearnSlider randomKnob;
    juce::Label swingLabel;
    juce::Label randomLabel;
    MidiLearnSlider normalVelocityKnob;
    MidiLearnSlider accentVelocityKnob;
    MidiLearnSlider gateKnob;
    juce::Label gateLabel;
    std::array<double, TamborixAudioProcessor::numTracks> padFlashUntil{};
    juce::Slider divisionKnob;
    juce::Label divisionLabel;
    std::array<PatternButton, TamborixAudioProcessor::numPatterns> patternButtons;
    PatternClipboard patternClipboard;
    FlatButtonLookAndFeel flatButtonLookAndFeel;
    juce::TextButton settingsButton;
    TrackClipboard trackClipboard;
    std::unique_ptr<SettingsFile> settings;
    float uiScale = 1.0f;
    TamborixLookAndFeel lookAndFeel;
    juce::Typeface::Ptr titleTypeface;
    HoverTooltips tooltips;
    /** Paints over what a closed menu, list or dialog leaves of its picture on this window. */
    ClosedWindowRepainter closedWindowRepainter{*this};
    /** Set by the first tick that finds the editor on screen. Only resizes after
        it store the scale: before, the host or the wrapper is still fitting its
        window around the editor, which is nobody's choice of size. */
    bool settledOnScreen = false;
    bool showStepsOnTrackPads = true;

private:
    void timerCallback() override;

    //==============================================================================
    // Construction and layout: private helpers.
    /** Shows a menu at its widget; the chosen id reaches this editor only while it exists. */
    void showMenuAt (juce::PopupMenu menu, juce::Component& target,
                     std::function<void (TamborixAudioProcessorEditor&, int)> onResult);
    void initialiseTrackPads();
    void initialiseStepButtons();
    void initialiseSwingAndRandomKnobs();
    void setUpPercentKnob (MidiLearnSlider& knob, juce::Label& label, double lowest, double highest,
                           MidiAction action);
    void openLearnMenuOnRightClick (MidiLearnSlider& knob, MidiAction action);
    void initialiseVelocityKnobs();
    void initialiseDivisionKnob();
    void initialiseGateKnob();
    void initialisePatternButtons();
    void initialiseSettingsButton();
    void loadSelectedTheme();
    void drawVelocityMeters (juce::Graphics& g);
    /** Scales an About box like the other children and centres it in the window. */
    void placeAboutPopup (AboutPopup& about);

    //==============================================================================
    // Refresh and timer: private helpers.
    /** "GATE n ms" after an edit; the per-tick refresh writes "GATE nms". */
    void setGateLabel (double milliseconds, bool spaceBeforeUnit);
    /** Writes what the pad shows of the track; true when any of it changed. */
    bool copyTrackIntoPad (int track, bool anySoloed);
    void updateTrackPadTooltip (int track);
    void setDivisionLabel (int code);
    void endPadFlashes();
    void followMuteSoloAndSelection();
    void followVelocityAndGateParameters();
    /** Repaints the editor, which draws the velocity meters, when the
        velocities differ from those the meters were last repainted for. */
    void updateVelocityMeters();

    /** A pad tooltip's bindings, packed, in the order the tooltip lists them; 0 for none. */
    using PadTooltipBindings = std::array<uint64_t, 5>;
    // What each text was last made of. The timer asks for every text on every
    // tick; one whose values are unchanged is not built again.
    std::array<std::optional<PadTooltipBindings>, TamborixAudioProcessor::numTracks> padTooltipBindings;
    std::optional<int> swingLabelPercent;
    std::optional<int> randomLabelPercent;
    std::optional<int> divisionLabelCode;
    std::optional<std::pair<int, bool>> gateLabelText; // rounded milliseconds, space before the unit
    /** The normal and accent velocities that the meters were last repainted for. */
    std::pair<int, int> meterVelocities{-1, -1};

    //==============================================================================
    // Editing gestures: private helpers.
    void writePaintValue (int step);

    //==============================================================================
    // Track pad menu: private helpers.
public:
    juce::PopupMenu buildTrackPadMenu (int track, int pattern);
    void handleTrackPadMenuResult (int track, int pattern, int id);
    void showTrackConfigPopup (int track);
    void applyTrackConfig (int track, const juce::String& name, int note);

private:
    void refreshAfterRowEdit (int pattern);
    void randomiseTrackRow (int track, int pattern, int id);

    //==============================================================================
    // Pattern menu and clipboard: private helpers.
    bool anyOtherPatternEmpty (int pattern) const;
    void askBeforeChangingPattern (int pattern, const juce::String& title, const juce::String& message,
                                   const juce::String& actionButton,
                                   void (TamborixAudioProcessorEditor::*onAnswer) (int, int));

    //==============================================================================
    // Settings menu: private helpers.
public:
    /** Fills the two lists with the files the menu shows, in menu order. */
    juce::PopupMenu buildSettingsMenu (juce::Array<juce::File>& themeFiles,
                                       juce::Array<juce::File>& mapFiles);
    void handleSettingsMenuResult (int id, const juce::Array<juce::File>& themeFiles,
                                   const juce::Array<juce::File>& mapFiles);
    void saveMidiMapAs (const juce::FileChooser& chooser);
    /** Completes a save through JUCE's own file browser: the name as typed, in
        the folder the browser showed. A name that is not a plain file name is
        refused with a message and nothing is written. */
    void saveMidiMapTyped (const juce::File& folderShown, const juce::String& typedName);
    void saveMidiMapToFile (const juce::File& chosenFile);

private:
    void chooseTheme (const juce::File& themeFile);
    void launchSaveMidiMapDialog();
    void toggleShowStepsOnTrackPads();
    void togglePreviewDuringPlayback();
    void showAboutPopup();

    //==============================================================================
    // Step and knob MIDI-learn menus: private helpers.
public:
    juce::PopupMenu buildStepMenu (int step);
    void handleStepMenuResult (int step, int id);
    juce::PopupMenu buildControlMidiLearnMenu (int action);
    void handleControlMidiLearnMenuResult (int action, int id);

private:
    bool learnMenuBindingExists (int action, int target) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TamborixAudioProcessorEditor)
};
