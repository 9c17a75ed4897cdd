#include "tests/support/HeadlessWindow.h"

#include "editor/HoverTooltips.h"

#include <gtest/gtest.h>

/** An owner with two buttons that have tooltips, in the left half of a window
    that has room beside it: the pointer can be over a button, over the window
    beside the owner, or off the window altogether. */
class HoverTooltipsTest : public ::testing::Test
{
protected:
    HoverTooltipsTest()
    {
        left.setTooltip ("Left");
        right.setTooltip ("Right");
        owner.addAndMakeVisible (left);
        owner.addAndMakeVisible (right);
        left.setBounds (0, 0, 50, 50);
        right.setBounds (50, 0, 50, 50);
        window.addAndMakeVisible (owner);
        owner.setBounds (0, 0, 100, 50);
    }

    void movePointerTo (juce::Point<float> position)
    {
        window.sendMouseEvent (position, juce::ModifierKeys(), time += 50);
    }

    static constexpr juce::Point<float> overLeft{10.0f, 10.0f}, overRight{60.0f, 10.0f},
        besideTheOwner{150.0f, 10.0f}, offTheWindow{400.0f, 300.0f};

    juce::int64 time = juce::Time::currentTimeMillis();
    HeadlessWindow window{{0, 0, 200, 50}};
    juce::Component owner;
    juce::TextButton left, right;
    HoverTooltips tooltips{owner, 600};
};

TEST_F (HoverTooltipsTest, ATooltipWindowExistsOnlyWhileThePointerIsOverTheOwner)
{
    struct Step
    {
        const char* where;
        juce::Point<float> position;
        bool expectTooltipWindow;
    };
    const Step path[] = {
        {"beside the owner", besideTheOwner, false},      {"over the left button", overLeft, true},
        {"over the right button", overRight, true},       {"beside the owner again", besideTheOwner, false},
        {"back over the left button", overLeft, true},    {"off the window", offTheWindow, false},
        {"over the right button again", overRight, true},
    };

    EXPECT_EQ (tooltips.getTooltipWindow(), nullptr);
    for (const auto& step : path)
    {
        SCOPED_TRACE (step.where);
        movePointerTo (step.position);
        ASSERT_EQ (tooltips.getTooltipWindow() != nullptr, step.expectTooltipWindow);
        if (step.expectTooltipWindow)
        {
            EXPECT_EQ (tooltips.getTooltipWindow()->getParentComponent(), &owner);
        }
    }
}

TEST_F (HoverTooltipsTest, FromOneButtonToTheNextTheSameTooltipWindowGoesOn)
{
    // A new one would forget when the pointer last changed component, which
    // decides whether the next tip waits or follows at once.
    movePointerTo (overLeft);
    // Cleared if the window is deleted, even when a new one takes its address.
    const juce::Component::SafePointer<juce::TooltipWindow> first (tooltips.getTooltipWindow());
    ASSERT_NE (first, nullptr);

    movePointerTo (overRight);
    movePointerTo (overLeft);

    ASSERT_NE (first, nullptr);
    EXPECT_EQ (tooltips.getTooltipWindow(), first.getComponent());
}
