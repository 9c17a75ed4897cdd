/*
 * Tests TrackConfigPopup, a small panel with a name editor, a note list and OK and Cancel buttons,
 * which reports a trimmed name and a clamped note through its callback. RecordingPopup wraps one
 * popup and stores each report. Its helpers find the children and run a button's onClick directly
 * instead of sending mouse events. The tests cover the layout at its own size and when squeezed,
 * note naming and clamping, what OK and Cancel report, and how the buttons behave inside and
 * outside a CallOutBox.
 */
#include "tests/support/ComponentTesting.h"

#include "editor/TrackConfigPopup.h"
#include "themes/TamborixLookAndFeel.h"

#include <optional>
#include <utility>

using namespace componentTesting;

namespace
{
struct Confirmed
{
    juce::String name;
    int note;
};

/** A popup whose confirmations are recorded. */
struct RecordingPopup
{
    explicit RecordingPopup (const juce::String& name = "Kick", int note = 36)
        : popup (name, note,
                 [this] (const juce::String& n, int noteNumber) {
                     confirmed.push_back ({n, noteNumber});
                 })
    {
    }

    // Both lookups dereference the first child of that type without a check, so the popup must
    // hold one of each.
    juce::TextEditor& nameEditor() { return *findChild<juce::TextEditor> (popup); }
    juce::ComboBox& noteBox() { return *findChild<juce::ComboBox> (popup); }
    // Calling onClick directly runs the button's action without a mouse or a message loop.
    void click (const juce::String& buttonText) { findButton (popup, buttonText)->onClick(); }

    // confirmed is declared before popup, so it is built first and destroyed last around the
    // callback that writes into it.
    std::vector<Confirmed> confirmed;
    TrackConfigPopup popup;
};
} // namespace

TEST (TrackConfigPopupTest, LaysOutNameNotesAndButtonsInItsSize)
{
    RecordingPopup recording;
    auto& popup = recording.popup;
    // Rows sit 12 from the edges, are 236 wide (260 - 2 * 12) and 26 high. The name is at y 12,
    // the notes at y 46 after an 8 gap, and the buttons at y 82 after a 10 gap. OK is
    // right-aligned at 178 (248 - 70), with Cancel 6 to its left at 102.
    EXPECT_EQ (popup.getWidth(), 260);
    EXPECT_EQ (popup.getHeight(), 130);

    auto* ok = findButton (popup, "OK");
    auto* cancel = findButton (popup, "Cancel");
    ASSERT_NE (ok, nullptr);
    ASSERT_NE (cancel, nullptr);
    EXPECT_EQ (recording.nameEditor().getBounds(), juce::Rectangle<int> (12, 12, 236, 26));
    EXPECT_EQ (recording.noteBox().getBounds(), juce::Rectangle<int> (12, 46, 236, 26));
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (178, 82, 70, 26));
    EXPECT_EQ (cancel->getBounds(), juce::Rectangle<int> (102, 82, 70, 26));
    for (auto* child : popup.getChildren())
        EXPECT_TRUE (child->isVisible());

    // The name editor is a plain single line.
    EXPECT_FALSE (recording.nameEditor().isMultiLine());
    EXPECT_EQ (recording.nameEditor().getPasswordCharacter(), 0u);

    // A box too small for everything gives the later rows what is left, never a negative size.
    popup.setSize (100, 50);
    // At 100 by 50 the inner width is 76. The notes row starts at 38, the inner bottom, so its
    // height is 0. OK keeps its 70 of the 76, leaving Cancel 0 after the 6 gap.
    EXPECT_EQ (recording.nameEditor().getBounds(), juce::Rectangle<int> (12, 12, 76, 26));
    EXPECT_EQ (recording.noteBox().getBounds(), juce::Rectangle<int> (12, 38, 76, 0));
    EXPECT_EQ (ok->getWidth(), 70);
    EXPECT_EQ (cancel->getBounds().getWidth(), 0);
    EXPECT_EQ (ok->getHeight(), 0);
}

TEST (TrackConfigPopupTest, NoteListNamesAll128NotesWithMiddleCInOctaveFour)
{
    RecordingPopup recording;
    auto& notes = recording.noteBox();
    ASSERT_EQ (notes.getNumItems(), 128);

    const std::pair<int, const char*> samples[] = {{0, "C-1 (0)"},  {1, "C#-1 (1)"},  {11, "B-1 (11)"},
                                                   {36, "C2 (36)"}, {42, "F#2 (42)"}, {60, "C4 (60)"},
                                                   {69, "A4 (69)"}, {127, "G9 (127)"}};
    for (const auto& [note, text] : samples)
    {
        // Item IDs are note + 1 because JUCE reserves ID 0 for no selection. The octave is note /
        // 12 - 1, so 60 gives C4 and 127 (10 * 12 + 7) gives G9.
        EXPECT_EQ (notes.getItemId (note), note + 1);
        EXPECT_EQ (notes.getItemText (note), juce::String (text));
    }
}

TEST (TrackConfigPopupTest, ShowsTheNameAndTheClampedNote)
{
    // Notes below 0 show as 0 and notes above 127 as 127.
    const std::pair<int, const char*> cases[] = {
        {-5, "C-1 (0)"}, {0, "C-1 (0)"}, {36, "C2 (36)"}, {127, "G9 (127)"}, {200, "G9 (127)"}};
    for (const auto& [note, shown] : cases)
    {
        SCOPED_TRACE (note);
        RecordingPopup recording ("Snare", note);
        EXPECT_EQ (recording.noteBox().getText(), juce::String (shown));
        EXPECT_EQ (recording.nameEditor().getText(), "Snare");
    }
}

TEST (TrackConfigPopupTest, OkReportsTheTrimmedNameAndTheChosenNote)
{
    // Leading and trailing spaces, tabs and newlines are trimmed. An all-blank name is still
    // reported, as empty, rather than refused.
    const std::pair<const char*, const char*> names[] = {
        {"  Kick  ", "Kick"}, {"   ", ""}, {"Low Tom", "Low Tom"}, {"\tRim \n", "Rim"}};
    for (const auto& [typed, reported] : names)
    {
        SCOPED_TRACE (typed);
        RecordingPopup recording;
        recording.nameEditor().setText (typed);
        recording.noteBox().setSelectedId (43); // note 42

        recording.click ("OK");

        ASSERT_EQ (recording.confirmed.size(), 1u);
        EXPECT_EQ (recording.confirmed[0].name, juce::String (reported));
        EXPECT_EQ (recording.confirmed[0].note, 42);
    }

    // Unchanged fields report what the popup was opened with, the note clamped.
    RecordingPopup untouched ("Clap", 300);
    untouched.click ("OK");
    ASSERT_EQ (untouched.confirmed.size(), 1u);
    EXPECT_EQ (untouched.confirmed[0].name, "Clap");
    EXPECT_EQ (untouched.confirmed[0].note, 127);
}

TEST (TrackConfigPopupTest, CancelReportsNothingAndOkWithoutCallbackIsHarmless)
{
    RecordingPopup recording;
    recording.nameEditor().setText ("Changed");
    recording.click ("Cancel");
    EXPECT_TRUE (recording.confirmed.empty());

    // With an empty callback, both buttons must run without failing. The test passes by reaching
    // its end.
    TrackConfigPopup silent ("Kick", 36, {});
    findButton (silent, "OK")->onClick();
    findButton (silent, "Cancel")->onClick();
    SUCCEED();
}

TEST (TrackConfigPopupTest, OutsideACallOutBoxTheButtonsLeaveThePopupWhereItIs)
{
    juce::Component parent;
    RecordingPopup recording;
    parent.addAndMakeVisible (recording.popup);

    recording.click ("OK");
    recording.click ("Cancel");
    // Pending messages are flushed, so any queued dismissal would already have run.
    runPendingMessages();

    EXPECT_EQ (recording.confirmed.size(), 1u);
    EXPECT_EQ (recording.popup.getParentComponent(), &parent);
    EXPECT_TRUE (recording.popup.isVisible());
}

TEST (TrackConfigPopupTest, EachButtonClosesItsCallOutBoxAndOnlyOkReports)
{
    for (const auto* button : {"OK", "Cancel"})
    {
        SCOPED_TRACE (button);
        juce::Component editor;
        editor.setSize (956, 290);
        std::vector<Confirmed> confirmed;
        auto popup = std::make_unique<TrackConfigPopup> (" Perc ", 50,
                                                         [&confirmed] (const juce::String& name, int note) {
                                                             confirmed.push_back ({name, note});
                                                         });
        // The box takes ownership of the popup, so only the SafePointer can show whether it was
        // deleted.
        juce::Component::SafePointer<TrackConfigPopup> watch (popup.get());

        auto& box = juce::CallOutBox::launchAsynchronously (std::move (popup), {100, 100, 120, 86}, &editor);
        ASSERT_EQ (box.getParentComponent(), &editor);

        findButton (*watch, button)->onClick();
        // The report comes at once; the box closes afterwards, from the message queue.
        EXPECT_EQ (confirmed.size(), juce::String (button) == "OK" ? 1u : 0u);
        if (!confirmed.empty())
        {
            EXPECT_EQ (confirmed[0].name, "Perc");
            EXPECT_EQ (confirmed[0].note, 50);
        }
        EXPECT_NE (watch.getComponent(), nullptr);

        runPendingMessages();

        // Once the queue has run, the box and the popup inside it are gone and the editor has no
        // children left.
        EXPECT_EQ (watch.getComponent(), nullptr) << "the popup outlived its box";
        EXPECT_EQ (editor.getNumChildComponents(), 0);
    }
}

TEST (TrackConfigPopupTest, RendersWithTheEditorLook)
{
    TamborixLookAndFeel lookAndFeel;
    applyThemeColours (lookAndFeel);
    RecordingPopup recording ("Kick", 36);
    recording.popup.setLookAndFeel (&lookAndFeel);
    // At scale 2, the probe at 181, 95 lies inside the OK button's bounds (x 178 to 248, y 82 to
    // 108).
    const auto image = render (recording.popup, 2.0f);
    keepImage (image, "track-config-popup");
    // The look is detached before it goes out of scope, because a JUCE component must not keep
    // pointing at a deleted LookAndFeel.
    recording.popup.setLookAndFeel (nullptr);

    // The OK button is filled with the theme's button colour.
    EXPECT_TRUE (colourNear (pixelAt (image, 2.0f, 181.0f, 95.0f), ThemeColours::Button, 8));
}
