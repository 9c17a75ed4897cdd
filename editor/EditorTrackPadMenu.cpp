/*
 * Builds a track pad's right-click menu and carries out its choices on one track's row of one
 * pattern: configure, nudge, copy and paste, clear, randomise, and MIDI learn or unbind. A row is
 * two masks of 16 bits, one bit per step, for steps and for accents. showTrackPadMenu fixes the
 * pattern when the menu opens and passes it with the track to handleTrackPadMenuResult, so edits
 * land on that pattern even if the selection changes meanwhile. refreshAfterRowEdit redraws
 * afterwards, and the editor's trackClipboard carries a row from copy to paste.
 */
#include "editor/TamborixAudioProcessorEditor.h"

#include "editor/TrackConfigPopup.h"
#include "engine/MidiBinding.h"

namespace
{
// Ids 1 to 11. The learn and clear ids in trackLearnItems use 21 to 30, so no two items share an
// id.
enum TrackPadMenuId
{
    configureId = 1,
    nudgeLeftId = 2,
    nudgeRightId = 3,
    copyId = 4,
    pasteId = 5,
    clearId = 6,
    copyAccentsId = 7,
    randomiseSparselyId = 8,
    randomiseModeratelyId = 9,
    randomiseDenselyId = 10,
    trueRandomId = 11
};

/** One of the track's five bindable switches, with its learn and clear ids. */
struct TrackLearnItem
{
    const char* text;
    MidiAction action;
    int learnId;
    int clearId;
};

// Learn and clear ids are not in table order: "Toggle Swing" learns with 27 and clears with 29.
// All ten ids differ from each other.
constexpr std::array<TrackLearnItem, 5> trackLearnItems{{
    {"Select Track", MidiAction::selectTrack, 21, 24},
    {"Toggle Mute", MidiAction::toggleMute, 22, 25},
    {"Toggle Solo", MidiAction::toggleSolo, 23, 26},
    {"Toggle Swing", MidiAction::toggleSwing, 27, 29},
    {"Toggle Randomness", MidiAction::toggleRandomness, 28, 30},
}};

// Keeps only the 16 step bits.
constexpr uint32_t sixteenSteps = 0xFFFFu;

uint32_t rotateOneStepEarlier (uint32_t mask)
{
    // Each step moves one earlier and step 1 wraps to step 16: 0x0002 becomes 0x0001, and 0x0001
    // becomes 0x8000.
    return ((mask >> 1) | (mask << 15)) & sixteenSteps;
}

uint32_t rotateOneStepLater (uint32_t mask)
{
    // Each step moves one later and step 16 wraps to step 1: 0x8000 becomes 0x0001.
    return ((mask << 1) | (mask >> 15)) & sixteenSteps;
}

/** How many steps a randomise item sets, and how likely a set step is accented. */
struct RandomFill
{
    int lowestCount;
    int highestCount;
    float accentChance;
};

// Counts are inclusive. The default is used for True Random, where randomiseTrackRow ignores the
// counts and reads only accentChance.
RandomFill randomFillFor (int id)
{
    switch (id)
    {
        case randomiseSparselyId:
            return {1, 5, 0.25f};
        case randomiseModeratelyId:
            return {6, 10, 0.5f};
        case randomiseDenselyId:
            return {11, 16, 0.5f};
        default:
            return {0, 16, 0.5f};
    }
}

/** Draws until count distinct steps are set; a repeated step does not count. */
uint32_t drawDistinctSteps (juce::Random& random, int count)
{
    // With a count above 16 the loop would never end; randomFillFor gives at most 16.
    uint32_t steps = 0;
    for (int setSoFar = 0; setSoFar < count;)
    {
        const auto bit = uint32_t{1} << random.nextInt (16);
        if ((steps & bit) == 0)
        {
            steps |= bit;
            ++setSoFar;
        }
    }
    return steps;
}

// Each step is set with even odds, so any count from 0 to 16 can come out.
uint32_t drawIndependentSteps (juce::Random& random)
{
    uint32_t steps = 0;
    for (int s = 0; s < 16; ++s)
        if (random.nextBool())
            steps |= uint32_t{1} << s;
    return steps;
}

// Accents are drawn only on set steps, so the accent mask always lies within the step mask.
uint32_t drawAccents (juce::Random& random, uint32_t steps, float accentChance)
{
    uint32_t accents = 0;
    for (int s = 0; s < 16; ++s)
    {
        const auto bit = uint32_t{1} << s;
        if ((steps & bit) != 0 && random.nextFloat() < accentChance)
            accents |= bit;
    }
    return accents;
}
} // namespace

//==============================================================================
juce::PopupMenu TamborixAudioProcessorEditor::buildTrackPadMenu (int track, int pattern)
{
    // Read once to decide which items are enabled; the handler reads the masks again when an item
    // is chosen.
    const auto steps = audioProcessor.getStepMask (pattern, track);
    const auto accents = audioProcessor.getAccentMask (pattern, track);

    juce::PopupMenu menu;
    juce::PopupMenu learnMenu;
    juce::PopupMenu clearMenu;
    menu.setLookAndFeel (&lookAndFeel);
    learnMenu.setLookAndFeel (&lookAndFeel);
    clearMenu.setLookAndFeel (&lookAndFeel);

    menu.addItem (configureId, "Configure...", true, false);
    menu.addSeparator();
    // An empty step row gives nothing to nudge, even when it has accents.
    menu.addItem (nudgeLeftId, "Nudge Left", steps != 0, false);
    menu.addItem (nudgeRightId, "Nudge Right", steps != 0, false);
    menu.addSeparator();
    menu.addItem (copyId, "Copy", steps != 0, false);
    menu.addItem (pasteId, "Paste", trackClipboard.filled, false);
    menu.addItem (clearId, "Clear", steps != 0 || accents != 0, false);
    menu.addItem (copyAccentsId, "Copy Accents to Siblings", accents != 0, false);
    menu.addSeparator();
    menu.addItem (randomiseSparselyId, "Randomise Sparsely (1-33% fill)", true, false);
    menu.addItem (randomiseModeratelyId, "Randomise Moderately (33-66% fill)", true, false);
    menu.addItem (randomiseDenselyId, "Randomise Densely (66-100% fill)", true, false);
    menu.addItem (trueRandomId, "True Random (0-100% fill)", true, false);
    menu.addSeparator();

    for (const auto& item : trackLearnItems)
        learnMenu.addItem (item.learnId, item.text, true, false);

    // Each clear item is enabled only while that action already has a binding on this track.
    for (const auto& item : trackLearnItems)
        clearMenu.addItem (item.clearId, item.text,
                           learnMenuBindingExists (static_cast<int> (item.action), track), false);

    menu.addSubMenu ("MIDI Learn", learnMenu);
    menu.addSubMenu ("Clear MIDI Binding", clearMenu);
    return menu;
}

void TamborixAudioProcessorEditor::showTrackPadMenu (int track)
{
    // Out-of-range track indices open no menu.
    if (track < 0 || track >= static_cast<int> (trackPads.size()))
        return;

    const auto pattern = audioProcessor.getSelectedPattern();
    showMenuAt (buildTrackPadMenu (track, pattern), trackPads[(size_t)track],
                [track, pattern] (TamborixAudioProcessorEditor& editor, int id)
                { editor.handleTrackPadMenuResult (track, pattern, id); });
}

//==============================================================================
void TamborixAudioProcessorEditor::refreshAfterRowEdit (int pattern)
{
    // Pattern buttons are always updated, since an edit can change whether a pattern has content.
    // Step buttons only show the selected pattern.
    updatePatternButtons();
    if (pattern == audioProcessor.getSelectedPattern())
        updateStepButtons();
}

void TamborixAudioProcessorEditor::randomiseTrackRow (int track, int pattern, int id)
{
    auto& random = juce::Random::getSystemRandom();
    const auto fill = randomFillFor (id);

    uint32_t steps = 0;
    if (id == trueRandomId)
    {
        steps = drawIndependentSteps (random);
    }
    else
    {
        // Moderate fill: 6 + nextInt(5) gives a count from 6 to 10.
        const auto count = fill.lowestCount + random.nextInt (fill.highestCount - fill.lowestCount + 1);
        steps = drawDistinctSteps (random, count);
    }

    const auto accents = drawAccents (random, steps, fill.accentChance);
    audioProcessor.setPatternTrackMasks (pattern, track, steps, accents);
}

void TamborixAudioProcessorEditor::handleTrackPadMenuResult (int track, int pattern, int id)
{
    // Read when the item is chosen, so copy and nudge use the row as it is now.
    const auto steps = audioProcessor.getStepMask (pattern, track);
    const auto accents = audioProcessor.getAccentMask (pattern, track);

    switch (id)
    {
        case configureId:
            showTrackConfigPopup (track);
            return;

        case nudgeLeftId:
            audioProcessor.setPatternTrackMasks (pattern, track, rotateOneStepEarlier (steps),
                                                 rotateOneStepEarlier (accents));
            refreshAfterRowEdit (pattern);
            return;

        case nudgeRightId:
            audioProcessor.setPatternTrackMasks (pattern, track, rotateOneStepLater (steps),
                                                 rotateOneStepLater (accents));
            refreshAfterRowEdit (pattern);
            return;

        case copyId:
            // The fields are step mask, accent mask and the filled flag that enables Paste.
            trackClipboard = {steps, accents, true};
            return;

        case pasteId:
            if (!trackClipboard.filled)
                return;
            audioProcessor.setPatternTrackMasks (pattern, track, trackClipboard.stepMask,
                                                 trackClipboard.accentMask);
            refreshAfterRowEdit (pattern);
            return;

        case clearId:
            audioProcessor.setPatternTrackMasks (pattern, track, 0, 0);
            refreshAfterRowEdit (pattern);
            return;

        // Acts on the pattern selected now, not the one the menu opened on.
        case copyAccentsId:
            audioProcessor.copyAccentsToAllTracks (track);
            return;

        case randomiseSparselyId:
        case randomiseModeratelyId:
        case randomiseDenselyId:
        case trueRandomId:
            randomiseTrackRow (track, pattern, id);
            refreshAfterRowEdit (pattern);
            return;

        default:
            break;
    }

    // Learn and clear ids are not in the switch; the table is searched for the id instead.
    for (const auto& item : trackLearnItems)
    {
        if (id == item.learnId)
        {
            // Arms MIDI learn for this action on this track.
            audioProcessor.armMidiLearn (static_cast<int> (item.action), track);
            return;
        }

        if (id == item.clearId)
        {
            audioProcessor.removeBindings (static_cast<int> (item.action), track);
            // The pads are redrawn once the binding is removed.
            updateTrackPads();
            return;
        }
    }
}

//==============================================================================
void TamborixAudioProcessorEditor::showTrackConfigPopup (int track)
{
    // The box may outlive the editor (it is modal and deletes itself), so the
    // confirmation checks that the editor is still there.
    auto popup = std::make_unique<TrackConfigPopup> (
        audioProcessor.getTrackName (track), audioProcessor.getTrackNote (track),
        [safeThis = juce::Component::SafePointer<TamborixAudioProcessorEditor> (this),
         track] (const juce::String& name, int note)
        {
            if (safeThis != nullptr)
                safeThis->applyTrackConfig (track, name, note);
        });

    // A 1×1 area at the pointer gives the call-out box a point to attach to. launchAsynchronously
    // takes ownership of the popup.
    const auto mouse = getMouseXYRelative();
    juce::CallOutBox::launchAsynchronously (std::move (popup), {mouse.x, mouse.y, 1, 1}, this);
}

void TamborixAudioProcessorEditor::applyTrackConfig (int track, const juce::String& name, int note)
{
    audioProcessor.setTrackName (track, name);
    // Both values are set before a single pad refresh.
    audioProcessor.setTrackNote (track, note);
    updateTrackPads();
}
