#include "editor/TamborixAudioProcessorEditor.h"

#include "editor/AboutPopup.h"

#include "engine/io/ApplicationSettings.h"
#include "themes/EmbeddedFont.h"
#include "themes/ThemeFiles.h"

namespace
{
/** The window size a stored scale asks for. A huge or damaged scale must not
    overflow int on rounding (that gave a window of full width and minimum
    height); clamped here, the resize limits then bring it into range. */
int scaledSize (int designSize, float scale)
{
    constexpr float largestSize = 1.0e6f;
    const auto size = static_cast<float> (designSize) * scale;
    // Written so that a NaN, like a negative size, counts as no size at all.
    return size > 0.0f ? juce::roundToInt (juce::jmin (size, largestSize)) : 0;
}

/** The rotary look every knob shares: a 270 degree sweep from lower left to
    lower right that stops at its ends, with no text box. */
void setUpRotaryKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                              true);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

/** Value labels sit over the editor's background; clicks pass through them. */
void setUpValueLabel (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
}

juce::String stepTooltip (int step)
{
    return "Step " + juce::String (step + 1) +
           "\n\nLeft-click to toggle step\n\nRight-click to toggle accent\n\nMiddle-click: Set last step"
           "\n\nLeft - click + drag to paint steps\n\nRight - click + drag to paint accents";
}
} // namespace

TamborixAudioProcessorEditor::TamborixAudioProcessorEditor (TamborixAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor), audioProcessor (processor),
      settingsButton (juce::String::fromUTF8 ("\xe2\x98\xb0")), settings (openSettingsFile()),
      tooltips (*this, 600)
{
    applyThemeColours (lookAndFeel);
    setLookAndFeel (&lookAndFeel);
    titleTypeface = createEmbeddedFontTypeface();
    showStepsOnTrackPads = getShowStepsOnTrackPads (*settings);

    initialiseTrackPads();
    updateTrackPads();
    initialiseStepButtons();
    updateStepButtons();
    initialiseSwingAndRandomKnobs();
    initialiseVelocityKnobs();
    initialiseDivisionKnob();
    initialiseGateKnob();

    for (auto* label : {&divisionLabel, &swingLabel, &randomLabel, &gateLabel})
        label->setFont (juce::Font (juce::FontOptions (11.0f)));

    initialisePatternButtons();
    updatePatternTooltips();
    updatePatternButtons();
    initialiseSettingsButton();
    loadSelectedTheme();

    startTimer (33);

    uiScale = getUiScale (*settings);
    setResizable (true, true);
    // The scale is stored unclamped; the limits below bring the size back in range.
    setSize (scaledSize (designWidth, uiScale), scaledSize (designHeight, uiScale));
    setResizeLimits (752, 232, 1880, 580);
    // Set after the limits so that it governs later resizes only, not the size above.
    getConstrainer()->setFixedAspectRatio (static_cast<double> (designWidth) / designHeight);
}

TamborixAudioProcessorEditor::~TamborixAudioProcessorEditor()
{
    stopTimer();

    // About boxes belong to nobody once shown; one still open goes with the window.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* about = dynamic_cast<AboutPopup*> (getChildComponent (i)))
            delete about;

    // Both look-and-feel objects die with the editor: detach them first.
    settingsButton.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void TamborixAudioProcessorEditor::initialiseTrackPads()
{
    for (int t = 0; t < static_cast<int> (trackPads.size()); ++t)
    {
        auto& pad = trackPads[static_cast<size_t> (t)];
        addAndMakeVisible (pad);
        pad.onClick = [this, t] { onTrackPadClick (t); };
        pad.onMuteClick = [this, t] { onTrackPadMute (t); };
        pad.onExclusiveMuteClick = [this, t] { onTrackPadExclusiveMute (t); };
        pad.onSoloClick = [this, t] { onTrackPadSolo (t); };
        pad.onExclusiveSoloClick = [this, t] { onTrackPadExclusiveSolo (t); };
        pad.onRightClick = [this, t] { showTrackPadMenu (t); };
        pad.onSwingClick = [this, t] { onTrackPadSwingToggle (t); };
        pad.onRandomClick = [this, t] { onTrackPadRandomToggle (t); };
    }
}

void TamborixAudioProcessorEditor::initialiseStepButtons()
{
    for (int s = 0; s < static_cast<int> (stepButtons.size()); ++s)
    {
        auto& button = stepButtons[static_cast<size_t> (s)];
        // The toggle state mirrors the model; only the editor sets it.
        button.setClickingTogglesState (false);
        addAndMakeVisible (button);
        button.stepIndex = s;
        button.onStepMenu = [this] (int step) { showStepMenu (step); };
        button.onStepMouseDown = [this] (int step, bool isRightButton)
        { onStepPaintBegin (step, isRightButton); };
        button.onStepDrag = [this] (const juce::MouseEvent& event) { onStepPaintDrag (event); };
        button.onStepMouseUp = [this] { onStepPaintEnd(); };
        button.onSetLastStep = [this] (int step) { onStepSetLast (step); };
        button.setTooltip (stepTooltip (s));
    }
}

void TamborixAudioProcessorEditor::initialiseSwingAndRandomKnobs()
{
    setUpPercentKnob (swingKnob, swingLabel, 50.0, 75.0, MidiAction::setGlobalSwing);
    swingKnob.onValueChange = [this] { onSwingChanged(); };
    swingKnob.setTooltip ("Swing amount (50% = straight, 75% = maxiumum swing)");
    updateSwingLabel();

    setUpPercentKnob (randomKnob, randomLabel, 0.0, 100.0, MidiAction::setGlobalRandomness);
    randomKnob.onValueChange = [this] { onRandomChanged(); };
    randomKnob.setTooltip ("Randomly alter step activation (0% = original pattern, 100% = fully random)");
    updateRandomLabel();
}

/** A knob in whole percent that double-clicks back to its lowest value, with
    its value label below and its MIDI-learn menu on a right click. */
void TamborixAudioProcessorEditor::setUpPercentKnob (MidiLearnSlider& knob, juce::Label& label, double lowest,
                                                     double highest, MidiAction action)
{
    setUpRotaryKnob (knob);
    knob.setRange (lowest, highest, 1.0);
    knob.setDoubleClickReturnValue (true, lowest);
    knob.setTextValueSuffix ("%");
    addAndMakeVisible (knob);
    addAndMakeVisible (label);
    setUpValueLabel (label);
    knob.setPopupMenuEnabled (false);
    openLearnMenuOnRightClick (knob, action);
}

void TamborixAudioProcessorEditor::openLearnMenuOnRightClick (MidiLearnSlider& knob, MidiAction action)
{
    knob.onRightClick = [this, &knob, action] { showControlMidiLearnMenu (knob, static_cast<int> (action)); };
}

void TamborixAudioProcessorEditor::initialiseVelocityKnobs()
{
    for (auto* knob : {&normalVelocityKnob, &accentVelocityKnob})
    {
        setUpRotaryKnob (*knob);
        addAndMakeVisible (*knob);
    }

    // Narrower than the parameters' host range, as the engine clamps them.
    normalVelocityKnob.setRange (1.0, 126.0, 1.0);
    normalVelocityKnob.setValue (audioProcessor.getNormalVelocity(), juce::dontSendNotification);
    accentVelocityKnob.setRange (2.0, 127.0, 1.0);
    accentVelocityKnob.setValue (audioProcessor.getAccentVelocity(), juce::dontSendNotification);
    updateVelocityMeters();

    normalVelocityKnob.onValueChange = [this] { onNormalVelocityChanged(); };
    openLearnMenuOnRightClick (normalVelocityKnob, MidiAction::setNormalVelocity);
    accentVelocityKnob.onValueChange = [this] { onAccentVelocityChanged(); };
    openLearnMenuOnRightClick (accentVelocityKnob, MidiAction::setAccentVelocity);

    normalVelocityKnob.setTooltip ("Normal step MIDI velocity");
    accentVelocityKnob.setTooltip ("Accented step MIDI velocity");
}

void TamborixAudioProcessorEditor::initialiseDivisionKnob()
{
    setUpRotaryKnob (divisionKnob);
    divisionKnob.setRange (0.0, 4.0, 1.0);
    divisionKnob.setPopupMenuEnabled (false);
    addAndMakeVisible (divisionKnob);
    addAndMakeVisible (divisionLabel);
    setUpValueLabel (divisionLabel);
    divisionKnob.onValueChange = [this] { onDivisionChanged(); };
    divisionKnob.setDoubleClickReturnValue (true, 2.0);
    divisionKnob.setTooltip ("Step division for the selected pattern");
    updateDivisionLabel();
}

void TamborixAudioProcessorEditor::initialiseGateKnob()
{
    setUpRotaryKnob (gateKnob);
    gateKnob.setRange (1.0, 500.0, 1.0);
    gateKnob.setDoubleClickReturnValue (true, 25.0);
    gateKnob.setSkewFactor (1.0, false);
    const auto gateMs = audioProcessor.getGateMs();
    gateKnob.setValue (gateMs, juce::dontSendNotification);
    addAndMakeVisible (gateKnob);
    addAndMakeVisible (gateLabel);
    setUpValueLabel (gateLabel);
    openLearnMenuOnRightClick (gateKnob, MidiAction::setGateMs);
    gateKnob.onValueChange = [this] { onGateChanged(); };
    gateKnob.setTooltip ("MIDI note gate duration (1-500 ms)");
    setGateLabel (gateMs, true);
}

void TamborixAudioProcessorEditor::initialisePatternButtons()
{
    for (int p = 0; p < static_cast<int> (patternButtons.size()); ++p)
    {
        auto& button = patternButtons[static_cast<size_t> (p)];
        button.patternIndex = p;
        button.onClick = [this] (int pattern) { onPatternClick (pattern); };
        button.onRightClick = [this] (int pattern) { showPatternMenu (pattern); };
        addAndMakeVisible (button);
    }
}

void TamborixAudioProcessorEditor::initialiseSettingsButton()
{
    addAndMakeVisible (settingsButton);
    settingsButton.setTooltip ("Settings");
    settingsButton.setLookAndFeel (&flatButtonLookAndFeel);
    settingsButton.onClick = [this] { showSettingsMenu(); };
}

void TamborixAudioProcessorEditor::loadSelectedTheme()
{
    const auto themesFolder = getThemesFolder (*settings);
    installBuiltInThemes (themesFolder);
    // A missing or rejected theme keeps the colours already loaded; no fallback is tried.
    loadThemeFromFile (getSelectedThemeFile (*settings));
    applyThemeColours (lookAndFeel);
}

void TamborixAudioProcessorEditor::showMenuAt (
    juce::PopupMenu menu, juce::Component& target,
    std::function<void (TamborixAudioProcessorEditor&, int)> onResult)
{
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [safeThis = juce::Component::SafePointer<TamborixAudioProcessorEditor> (this),
                         onResult = std::move (onResult)] (int id)
                        {
                            if (safeThis != nullptr)
                                onResult (*safeThis, id);
                        });
}
