/*
 * Drives a node's help manager the way the program does: a property of the node's value tree
 * changes, the message loop delivers the change, and the manager then updates its text, renderer,
 * size, button and listeners. Nothing is up to date until the loop has run, so the tests set a
 * property, deliver, and only then check. From the manager the note's extent goes on into the
 * node's box and the container layout. Further tests cover the peak meters of nodes, with and
 * without the signal display, and managers that are released on a thread other than the message
 * thread.
 */
#include "lattix/core/HelpManager.h"
#include "lattix/core/containers/ContainerLayout.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "engine/markdown/MarkdownRenderer.h"
#include "ui/data_editors/OrvoShapeButton.h"

#include <gtest/gtest.h>
#include <thread>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
// Runs the dispatch loop for 20 milliseconds, so that changes already posted reach their managers
// before the next check. It has to be called on the message thread, which here is the thread the
// tests run on.
void deliverCommentMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

// Counts layout requests and plain repaints separately, because a colour change must cause only
// the second kind. The last size is kept to compare it with what the manager reports itself.
struct RecordingHelpListener  : public HelpManager::Listener
{
    void helpChanged (float w, float h) override    { ++numChanges; lastWidth = w; lastHeight = h; }
    void repaintHelp() override                     { ++numRepaints; }

    int numChanges = 0, numRepaints = 0;
    float lastWidth = 0.0f, lastHeight = 0.0f;
};

// Sets up a chain "net" that holds the gain "g" and a second chain "flat" with the gain "inFlat".
// The two gains differ in the direction of their parent, which decides whether a note goes to the
// right of the node or below it. The raw pointers stay usable for the whole test because the
// holder keeps the network.
struct HelpManagerNodes  : public ::testing::Test
{
    HelpManagerNodes()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
            makeNode ("core.gain", "g"),
            makeNode ("container.chain", "flat", { makeNode ("core.gain", "inFlat") }) })));

        gain = network->findNodeById ("g");
        flat = network->findNodeById ("flat");
        inFlat = network->findNodeById ("inFlat");
        flat->setNodePropertyValue (PropertyIds::IsVertical, false);
        // Drains what creating the nodes and changing the direction has posted, so that a test
        // counts only the changes it makes itself.
        deliverCommentMessages();
    }

    // Writes the comment without an undo manager and delivers it at once, so the manager has the
    // new text when this returns. A test that needs the state before the delivery sets the
    // property directly.
    void setComment (NodeBase* n, const juce::String& text)
    {
        n->getValueTree().setProperty (PropertyIds::Comment, text, nullptr);
        deliverCommentMessages();
    }

    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
    NodeBase* gain = nullptr;
    NodeBase* flat = nullptr;
    NodeBase* inFlat = nullptr;
};
} // namespace

TEST (HelpManager, TooltipIsTheFirstLineWithAHintWhenMoreFollows)
{
    struct Case { const char* comment; const char* tooltip; };
    // The last case shows that the line break alone counts as more content: "First\n" gets the
    // hint although nothing follows the break.
    const Case cases[] = {
        { "", "" },
        { "One line", "One line" },
        { "First\nSecond", "First [...] (click to show full content)" },
        { "First\n", "First [...] (click to show full content)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (HelpManager::getTooltipForComment (c.comment), juce::String (c.tooltip)) << c.comment;
}

TEST (HelpManager, NoteWidthIsTheWidestLinePlusTenCappedAt300)
{
    // The expected widths hold only if this font is the one the notes are measured with. In the
    // two-line text the second line is the wider one, so its width plus 10 counts. An empty text
    // gives 0 and not 10, and 60 repeats of 11 characters run far past the cap.
    juce::Font f (14.0f);
    EXPECT_EQ (HelpManager::getWidthForComment (""), 0.0f);
    EXPECT_FLOAT_EQ (HelpManager::getWidthForComment ("ab\nabcdef"), f.getStringWidthFloat ("abcdef") + 10.0f);
    EXPECT_EQ (HelpManager::getWidthForComment (juce::String::repeatedString ("wide words ", 60)), 300.0f);
}

TEST_F (HelpManagerNodes, EmptyCommentHasNoNoteAndTheBoxDoesNotGrow)
{
    auto& h = gain->getHelpManager();
    EXPECT_TRUE (h.getHelpBounds().isEmpty());
    EXPECT_EQ (h.getRenderer(), nullptr);

    const juce::Rectangle<int> r (10, 10, 140, 40);
    EXPECT_EQ (gain->addHelpArea (r), r);
    EXPECT_EQ (gain->getBoundsWithoutHelp (r), r);

    // Collapsing normally leaves room for the icon, but with no comment there is no icon either,
    // so the bounds have to stay empty.
    h.setCommentsHidden (true);
    EXPECT_TRUE (h.getHelpBounds().isEmpty());
}

TEST_F (HelpManagerNodes, CommentArrivesLaterAndTellsEveryListenerOnce)
{
    RecordingHelpListener a, b;
    auto& h = gain->getHelpManager();
    h.addHelpListener (&a);
    // Adding the same listener twice has to leave one entry, or it would get each change twice; a
    // and b therefore make 2.
    h.addHelpListener (&a);
    h.addHelpListener (&b);
    EXPECT_EQ (h.getNumHelpListeners(), 2);

    {
        // Ends its life while still registered. The delivery further down must pass over it, since
        // a call into it would touch a destroyed object.
        RecordingHelpListener gone;
        h.addHelpListener (&gone);
    }

    // Set directly instead of through setComment, so that the moment between the change and its
    // delivery can be checked.
    gain->getValueTree().setProperty (PropertyIds::Comment, "# Title\nSome text", nullptr);
    EXPECT_EQ (h.getHeight(), 0.0f);   // delivered on the message loop, not at once

    deliverCommentMessages();
    EXPECT_EQ (h.getCommentText(), "# Title\nSome text");
    EXPECT_GT (h.getHeight(), 0.0f);
    EXPECT_LT (h.getWidth(), 300.0f);
    ASSERT_NE (h.getRenderer(), nullptr);
    EXPECT_EQ (a.numChanges, 1);
    EXPECT_EQ (b.numChanges, 1);
    // Listeners get the width with 30 pixels added but the bare height, while the bounds add 20 to
    // the height as well. A note of 80 by 40 is reported as 110 by 40 and has bounds of 110 by 60.
    EXPECT_FLOAT_EQ (a.lastWidth, h.getWidth() + 30.0f);
    EXPECT_FLOAT_EQ (a.lastHeight, h.getHeight());
    EXPECT_EQ (h.getHelpBounds(), juce::Rectangle<float> (h.getWidth() + 30.0f, h.getHeight() + 20.0f));

    h.removeHelpListener (&a);
    // The removed listener stays at 1 while the other one goes on to 2, so removing one must not
    // disturb the rest.
    setComment (gain, "Other");
    EXPECT_EQ (a.numChanges, 1);
    EXPECT_EQ (b.numChanges, 2);

    // collapsed: the icon's square only
    h.setCommentsHidden (true);
    EXPECT_EQ (h.getHelpBounds(), juce::Rectangle<float> (30.0f, 30.0f));

    // Clearing the text while collapsed takes away even the icon's square, and the renderer goes
    // with it.
    setComment (gain, "");
    EXPECT_TRUE (h.getHelpBounds().isEmpty());
    EXPECT_EQ (h.getRenderer(), nullptr);
}

TEST_F (HelpManagerNodes, TransparentNodeColourTintsInTheDefaultColour)
{
    RecordingHelpListener l;
    auto& h = gain->getHelpManager();
    setComment (gain, "note");
    // Registered after the comment was delivered, so the single repaint counted below can come
    // only from the colour.
    h.addHelpListener (&l);

    // The colour is cast because 0xff3366ff does not fit a signed 32-bit integer; the tree keeps
    // it as a 64-bit one.
    gain->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) 0xff3366ff, nullptr);
    deliverCommentMessages();
    EXPECT_EQ (h.getHighlightColour(), juce::Colour (0xff3366ff));
    EXPECT_EQ (h.getRenderer()->getStyleData().headlineColour, juce::Colour (0xff3366ff));
    EXPECT_EQ (l.numRepaints, 1);

    // Zero has an alpha of 0, so it stands for a node without a colour of its own, and the
    // highlight falls back to the default.
    gain->getValueTree().setProperty (PropertyIds::NodeColour, 0, nullptr);
    deliverCommentMessages();
    EXPECT_EQ (h.getHighlightColour(), juce::Colour (HelpManager::defaultHighlightColour));
}

TEST_F (HelpManagerNodes, CommentGrowsTheBoxToTheRightOrBelowInAFlatChain)
{
    // Both gains get the same text, so the extent read from the first also serves for the expected
    // box of the second.
    setComment (gain, "A note");
    setComment (inFlat, "A note");
    const auto extent = gain->getHelpExtent();
    ASSERT_FALSE (extent.isEmpty());
    EXPECT_FALSE (gain->isHelpBelow());
    EXPECT_TRUE (inFlat->isHelpBelow());

    // Take an extent of 90 by 40. To the right, the box of 140 by 28 becomes 230 by 40: the widths
    // add up and the larger height wins. Below, it becomes 140 by 68: the heights add up and the
    // larger width wins. Taking the note off again is checked along the axis that grew.
    const juce::Rectangle<int> r (10, 10, 140, 28);
    const auto right = gain->addHelpArea (r);
    EXPECT_EQ (right, juce::Rectangle<int> (10, 10, 140 + extent.getWidth(), juce::jmax (28, extent.getHeight())));
    EXPECT_EQ (gain->getBoundsWithoutHelp (right).getWidth(), 140);

    const auto below = inFlat->addHelpArea (r);
    EXPECT_EQ (below, juce::Rectangle<int> (10, 10, juce::jmax (140, extent.getWidth()), 28 + extent.getHeight()));
    EXPECT_EQ (inFlat->getBoundsWithoutHelp (below).getHeight(), 28);

    // the full display box also takes the title's width, and a fold makes it 24 high
    // before the note is added
    gain->getValueTree().setProperty (PropertyIds::Folded, true, nullptr);
    // Neither size passed in survives: the width of 10 is raised to the minimum of 128, or to the
    // title's width plus 96 if that is more, and the fold replaces the height of 200 by 24. A
    // title 8 pixels wide gives 104, so 128 is used. The note's extent comes on top of that.
    const auto shown = gain->getBoundsToDisplay ({ 0, 0, 10, 200 });
    EXPECT_EQ (shown.getWidth(), juce::jmax (128, juce::roundToInt (juce::Font (14.0f).getStringWidthFloat ("g")) + 96) + extent.getWidth());
    EXPECT_EQ (shown.getHeight(), juce::jmax (24, extent.getHeight()));
    EXPECT_EQ (gain->getBoundsWithoutHelp (shown).getHeight(), 24);
}

TEST_F (HelpManagerNodes, ContainerLayoutMakesRoomForAChildsComment)
{
    ContainerLayout::Metrics m;
    // Measured before the comment exists, with the same origin and metrics as afterwards, so a
    // difference can come only from the note.
    const auto before = ContainerLayout::getPositionInCanvas (*network->getRootNode(), { 0, 0 }, m);

    setComment (gain, "A note that is long enough to be wider than the chain itself, surely");
    const auto extent = gain->getHelpExtent();
    const auto after = ContainerLayout::getPositionInCanvas (*network->getRootNode(), { 0, 0 }, m);

    // The layout's box for the child has to be the node's own box widened by the note. If the
    // layout left the note out, it would overlap whatever comes next to the node.
    const auto gainBox = ContainerLayout::getPositionInCanvas (*gain, { 10, 10 }, m);
    EXPECT_EQ (gainBox.getWidth(), gain->getPositionInCanvas ({ 10, 10 }).getWidth() + extent.getWidth());
    // The chain must enclose the widened child with at least 20 pixels to spare.
    EXPECT_GE (after.getWidth(), gainBox.getWidth() + 20);
    EXPECT_GT (after.getWidth(), before.getWidth());
}

TEST_F (HelpManagerNodes, InitialiseAddsTheButtonOnlyForACommentAndFollowsShowComments)
{
    juce::Component parentA, parentB;
    auto& h = gain->getHelpManager();

    // Without a comment this call makes no button and does not arrange for one later, so the test
    // calls it again once the text has arrived.
    h.initialise (&parentA);
    EXPECT_EQ (h.getCommentButton(), nullptr);

    setComment (gain, "first line\nsecond line");
    h.initialise (&parentA);
    auto* button = h.getCommentButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getName(), "comment");
    EXPECT_EQ (button->getParentComponent(), &parentA);
    EXPECT_TRUE (h.isHidden());   // the network does not show comments
    EXPECT_TRUE (button->isVisible());
    // A toggled button means a collapsed note, so the toggle state goes together with isHidden.
    EXPECT_TRUE (button->getToggleState());
    EXPECT_EQ (button->getTooltip(), "first line [...] (click to show full content)");

    // a second component takes the same button
    network->getValueTree().setProperty ("ShowComments", true, nullptr);
    // The network's setting is read again on this call, which opens the note and hides the button.
    // Moving the one button to the new parent also has to take it out of the old one, hence the
    // check that parentA is left without children.
    h.initialise (&parentB);
    EXPECT_EQ (h.getCommentButton(), button);
    EXPECT_EQ (button->getParentComponent(), &parentB);
    EXPECT_EQ (parentA.getNumChildComponents(), 0);
    EXPECT_FALSE (h.isHidden());
    EXPECT_FALSE (button->isVisible());
}

TEST_F (HelpManagerNodes, ClickingTheButtonOpensTheNoteAndAsksForALayout)
{
    juce::Component parent;
    RecordingHelpListener l;
    auto& h = gain->getHelpManager();
    setComment (gain, "note");
    h.addHelpListener (&l);
    h.initialise (&parent);
    ASSERT_TRUE (h.isHidden());
    // Remembered as a base, so that the check below counts only what the click causes, whatever
    // setting up the button has sent before.
    const auto changesBefore = l.numChanges;

    // The click is posted as a message and not carried out here, so the loop has to run before its
    // effect can be seen.
    h.getCommentButton()->triggerClick();
    deliverCommentMessages();

    EXPECT_FALSE (h.isHidden());
    EXPECT_FALSE (h.getCommentButton()->isVisible());
    EXPECT_FALSE (h.getCommentButton()->getToggleState());
    EXPECT_EQ (l.numChanges, changesBefore + 1);
    // With the note open the bounds follow its text again, 20 pixels higher than the note, and no
    // longer the icon's square.
    EXPECT_EQ (h.getHelpBounds().getHeight(), h.getHeight() + 20.0f);
}

TEST_F (HelpManagerNodes, RenderPlacesTheCollapsedButtonOrTintsTheNote)
{
    juce::Component parent;
    auto& h = gain->getHelpManager();
    setComment (gain, "note text");
    gain->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) 0xffff0000, nullptr);
    deliverCommentMessages();
    h.initialise (&parent);

    // The image starts fully transparent, so an alpha above 0 later proves that something was
    // painted there.
    juce::Image image (juce::Image::ARGB, 400, 200, true);
    {
        // The graphics context lives in its own block, so that it is finished before pixels are
        // read from the image.
        juce::Graphics g (image);
        h.render (g, { 10.0f, 20.0f, 30.0f, 30.0f });
    }

    // The button sits 3 pixels inside the 30 by 30 area on each side: 10 + 3, 20 + 3 and 30 - 6
    // give 13, 23 and 24.
    EXPECT_EQ (h.getCommentButton()->getBounds(), juce::Rectangle<int> (13, 23, 24, 24));
    EXPECT_EQ (image.getPixelAt (25, 35).getAlpha(), 0);   // the button draws itself

    h.setCommentsHidden (false);
    {
        juce::Graphics g (image);
        h.render (g, { 10.0f, 20.0f, 200.0f, 100.0f });
    }

    // the first 10 pixels are the gap from the node; the rest is tinted red
    EXPECT_EQ (image.getPixelAt (15, 110).getAlpha(), 0);
    // The area ends at x = 210, so 205 lies well inside the tinted part, while 15 is still within
    // the gap from 10 to 20. Red is only compared with green, so the check does not depend on how
    // strong the tint is.
    const auto tint = image.getPixelAt (205, 110);
    EXPECT_GT (tint.getAlpha(), 0);
    EXPECT_GT (tint.getRed(), tint.getGreen());
}

//==============================================================================
TEST (NodeSignalPeaks, UpdateKeepsTheMeanOfTheOldAndTheNewLevel)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    auto* n = network->getRootNode();

    // Each update stores (old + new) / 2. Starting from 0, the levels 1.0 and 0.5 give 0.5 and
    // 0.25. The first argument picks one of two sides, and the other side stays at 0.
    const float first[] = { 1.0f, 0.5f };
    n->updateSignalPeaks (1, first, 2);
    EXPECT_FLOAT_EQ (n->getPeakMeterValue (1, 0), 0.5f);
    EXPECT_FLOAT_EQ (n->getPeakMeterValue (1, 1), 0.25f);
    EXPECT_FLOAT_EQ (n->getPeakMeterValue (0, 0), 0.0f);

    // Only one channel is passed, so channel 0 falls to (0.5 + 0) / 2 = 0.25, while channel 1
    // keeps its value and does not decay.
    const float second[] = { 0.0f };
    n->updateSignalPeaks (1, second, 1);
    EXPECT_FLOAT_EQ (n->getPeakMeterValue (1, 0), 0.25f);
    EXPECT_FLOAT_EQ (n->getPeakMeterValue (1, 1), 0.25f);

    // An unknown side has to be ignored, not written past the two that exist.
    n->updateSignalPeaks (2, first, 2);   // no such side

    // More channels than the meters hold: the first 16 are taken and the rest dropped. Reading
    // index 16 gives 0 and does not reach outside the storage.
    float many[100];
    std::fill (std::begin (many), std::end (many), 0.5f);
    n->updateSignalPeaks (0, many, 100); // at most 16 channels
    EXPECT_FLOAT_EQ (n->getPeakMeterValue (0, 1), 0.25f);
    EXPECT_FLOAT_EQ (n->getPeakMeterValue (0, 15), 0.25f);
    EXPECT_FLOAT_EQ (n->getPeakMeterValue (0, 16), 0.0f);
}

TEST (NodeSignalPeaks, ProcessingMetersNodesOnlyWhileTheSignalIsShown)
{
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("core.gain", "g"),
        makeNode ("container.split", "s", { makeNode ("core.gain", "a") }) })));
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, 64);

    auto* g = network->findNodeById ("g");
    auto* a = network->findNodeById ("a");
    // With no smoothing the gain is the same for the whole block, so output peaks can be worked
    // out from the input. The next line sets 10^(-6.0206 / 20), which is 0.5.
    g->getParameterFromName ("Smoothing")->setValueSync (0.0);
    g->getParameterFromName ("Gain")->setValueSync (-6.0206);   // half

    auto processBlock = [&]
    {
        juce::AudioBuffer<float> buffer (2, 64);

        for (int i = 0; i < 64; ++i)
        {
            // One negative sample carries the peak of the first channel. A maximum taken without
            // the sign removed would find 0.1 instead of 0.8.
            buffer.setSample (0, i, i == 10 ? -0.8f : 0.1f);
            buffer.setSample (1, i, 0.2f);
        }

        network->process (buffer, nullptr, 0);
    };

    // With the display off, processing leaves the meters untouched, so both sides are exactly 0
    // and not merely small.
    processBlock();
    EXPECT_EQ (g->getPeakMeterValue (0, 0), 0.0f);
    EXPECT_EQ (network->getRootNode()->getPeakMeterValue (1, 0), 0.0f);

    network->setSignalDisplayEnabled (true);
    processBlock();

    // the first block after switching on: the mean of 0 and the block's absolute peak
    EXPECT_NEAR (network->getRootNode()->getPeakMeterValue (0, 0), 0.4f, 1.0e-4f);
    // Side 0 is the level going into a node and side 1 the level coming out. The gain takes in 0.8
    // and puts out 0.4, which the mean with 0 turns into 0.4 and 0.2. On the second channel 0.2
    // goes in and 0.1 leaves the root, giving 0.1 and 0.05. The outputs get a wider tolerance
    // because the gain in decibels is a rounded half.
    EXPECT_NEAR (g->getPeakMeterValue (0, 0), 0.4f, 1.0e-4f);
    EXPECT_NEAR (g->getPeakMeterValue (0, 1), 0.1f, 1.0e-4f);
    EXPECT_NEAR (g->getPeakMeterValue (1, 0), 0.2f, 1.0e-3f);
    EXPECT_NEAR (a->getPeakMeterValue (1, 0), 0.2f, 1.0e-3f);
    EXPECT_NEAR (network->getRootNode()->getPeakMeterValue (1, 1), 0.05f, 1.0e-3f);

    processBlock();
    // The second block moves the meter on from 0.4 to (0.4 + 0.8) / 2 = 0.6.
    EXPECT_NEAR (g->getPeakMeterValue (0, 0), 0.6f, 1.0e-4f);
}

TEST_F (HelpManagerNodes, AManagerReleasedOnAnotherThreadTakesItsButtonAwayOnTheMessageThread)
{
    juce::Component parent;
    // A second manager on the same tree, apart from the one the node has itself, so the test can
    // decide when and where it is released.
    auto manager = std::make_unique<HelpManager> (*gain, gain->getValueTree());
    setComment (gain, "note");
    manager->initialise (&parent);
    ASSERT_EQ (parent.getNumChildComponents(), 1);

    // Joined at once, and no loop runs on this thread meanwhile, so the button is still in place
    // at the next check whatever the timing.
    std::thread ([&] { manager.reset(); }).join();
    EXPECT_EQ (parent.getNumChildComponents(), 1);   // not yet: that is the message thread's job

    deliverCommentMessages();
    EXPECT_EQ (parent.getNumChildComponents(), 0);
}

TEST_F (HelpManagerNodes, ANodeThatNeverHadANoteDoesNotAskForALayout)
{
    RecordingHelpListener l;
    auto manager = std::make_unique<HelpManager> (*gain, gain->getValueTree());
    manager->addHelpListener (&l);
    deliverCommentMessages();   // the empty comment of the node's creation
    EXPECT_EQ (l.numChanges, 0);

    setComment (gain, "note");
    EXPECT_EQ (l.numChanges, 1);
    // Losing the note changes the node's size and asks for a layout. Setting the empty text once
    // more leaves the property as it was, so no further request follows.
    setComment (gain, "");
    EXPECT_EQ (l.numChanges, 2);   // the note went away
    setComment (gain, "");
    EXPECT_EQ (l.numChanges, 2);
}

// The loading thread makes managers, changes their comments (each change waits for the message
// thread) and releases them again, while the message thread delivers the changes that wait: a
// manager released meanwhile lets go of its tree only once a delivery in progress is done.
TEST_F (HelpManagerNodes, ManagersReleasedOnTheLoadingThreadWhileTheirCommentChangesAreDeliveredConcurrency)
{
    // Tells the message thread when to stop dispatching. Joining straight away would block the
    // loop, and the deliveries could no longer overlap with the releases.
    std::atomic<bool> done { false };

    std::thread loading ([&]
    {
        for (int i = 0; i < 3000; ++i)
        {
            // Each round has a tree of its own, so rounds share nothing but the node.
            juce::ValueTree tree ("Node");
            auto manager = std::make_unique<HelpManager> (*gain, tree);
            tree.setProperty (PropertyIds::Comment, "note " + juce::String (i), nullptr);

            // Two rounds out of three give up their time slice, which lets a delivery start before
            // the release. The third releases at once, mostly with the change still waiting.
            if ((i % 3) != 0)
                std::this_thread::yield();

            manager.reset();
        }

        done = true;
    });

    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    loading.join();
    // Delivers what the last rounds left in the queue, after their managers are gone. Getting
    // through this without a crash or a deadlock is the actual check.
    deliverCommentMessages();
    SUCCEED();
}
