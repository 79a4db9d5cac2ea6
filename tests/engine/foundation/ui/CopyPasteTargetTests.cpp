/*
 * Checks how a copy and paste target gains and loses the selection and how its outline follows. A
 * handler that records its calls is reached through a lookup function that returns the shared
 * currentHandler pointer. The fixture points currentHandler at its own handler, each test installs
 * the lookup itself, and the fixture's destructor resets both.
 */
#include "engine/foundation/ui/CopyPasteTarget.h"

#include <gtest/gtest.h>

namespace
{
    struct RecordingHandler : public orvo::CopyPasteTarget::Handler
    {
        void setCopyAndPasteTarget (orvo::CopyPasteTarget* newTarget) override
        {
            target = newTarget;
            ++numCalls;
        }

        orvo::CopyPasteTarget* target = nullptr;
        int numCalls = 0;
    };

    // The lookup is a free function that cannot see the fixture, so the handler it returns is
    // passed through this pointer.
    RecordingHandler* currentHandler = nullptr;

    orvo::CopyPasteTarget::Handler* findHandler (juce::Component*)
    {
        return currentHandler;
    }

    struct TableTarget : public juce::Component,
                         public orvo::CopyPasteTarget
    {
        juce::String getObjectTypeName() override    { return "Table Data"; }
        void copyAction() override {}
        void pasteAction() override {}
        void paint (juce::Graphics& g) override      { paintOutlineIfSelected (g); }
    };

    struct CopyPasteTargetTest : public ::testing::Test
    {
        CopyPasteTargetTest()
        {
            currentHandler = &handler;
            target.setSize (20, 20);
        }

        // This body runs before target and handler are destroyed, so by then the lookup no longer
        // leads to this fixture's handler, and no state reaches the next test.
        ~CopyPasteTargetTest() override
        {
            orvo::CopyPasteTarget::setHandlerFunction (nullptr);
            currentHandler = nullptr;
        }

        RecordingHandler handler;
        TableTarget target;
    };
}

TEST_F (CopyPasteTargetTest, FocusDoesNothingWithoutALookupOrAHandler)
{
    target.grabCopyAndPasteFocus();
    EXPECT_FALSE (target.isSelected());

    orvo::CopyPasteTarget::setHandlerFunction (findHandler);
    currentHandler = nullptr;
    target.grabCopyAndPasteFocus();
    EXPECT_FALSE (target.isSelected());
    EXPECT_EQ (handler.numCalls, 0);
}

TEST_F (CopyPasteTargetTest, GrabbingGivesTheTargetToTheHandlerAndDismissingTakesItBack)
{
    orvo::CopyPasteTarget::setHandlerFunction (findHandler);

    target.grabCopyAndPasteFocus();
    EXPECT_TRUE (target.isSelected());
    EXPECT_EQ (handler.target, &target);

    target.dismissCopyAndPasteFocus();
    EXPECT_FALSE (target.isSelected());
    EXPECT_EQ (handler.target, nullptr);

    // The grab and the first dismiss make the two expected calls; this second dismiss must add
    // none.
    target.dismissCopyAndPasteFocus();
    EXPECT_EQ (handler.numCalls, 2) << "a target that is not selected leaves the handler alone";
}

TEST_F (CopyPasteTargetTest, OutlineIsDrawnOnlyWhileSelected)
{
    orvo::CopyPasteTarget::setHandlerFunction (findHandler);

    const auto render = [this]
    {
        return target.createComponentSnapshot (target.getLocalBounds(), true, 1.0f);
    };

    EXPECT_EQ (render().getPixelAt (0, 0).getAlpha(), 0);

    target.grabCopyAndPasteFocus();
    const auto selected = render();
    // Half way down the left edge. An opacity of 0.3 is 76/255 or 77/255 in 8 bits, well within
    // the tolerance.
    const auto edge = selected.getPixelAt (0, 10);
    EXPECT_NEAR (edge.getFloatAlpha(), 0.3f, 0.02f);
    EXPECT_EQ (edge.getGreen(), 0xff);
    EXPECT_EQ (selected.getPixelAt (10, 10).getAlpha(), 0);

    target.deselect();
    EXPECT_EQ (render().getPixelAt (0, 10).getAlpha(), 0);
}
