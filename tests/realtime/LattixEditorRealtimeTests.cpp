/*
 * Renders a small network in an endless loop on a render thread while the test's own thread edits
 * it, through the graph view in one test and the clone options in the other, and expects the
 * render thread's counts to stay clean. A host thread starts the loop, which ends when the
 * rendering flag drops. Atomics carry the progress while both sides run; the counts are a plain
 * struct, written as the loop ends and read after the host thread is joined. Each round of edits
 * ends by running the message loop.
 */
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/editor/CloneOptionComponent.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/KeyboardPopup.h"
#include "lattix/editor/RangeComponent.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;
using nettest::makeLinearGain;
using nettest::makeNetwork;
using nettest::makeNode;

TEST (LattixEditorRealtime, EditsFromTheGraphViewNeitherAllocateNorWaitOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int blockSize = 64;
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeLinearGain ("g0"),
        makeNode ("container.split", "s", { makeNode ("container.chain", "a", { makeLinearGain ("g1") }),
                                            makeNode ("container.chain", "b") }) })));
    network->setUndoEnabled (true);
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, blockSize);

    lattix::DspNetworkGraph graph (network);

    // The graph rebuilds its components on structural edits: the knob is looked up each time.
    auto findKnob = [&]() -> lattix::ParameterSlider*
    {
        if (auto* c = dynamic_cast<lattix::DefaultParameterNodeComponent*> (graph.findNodeComponent (network->findNodeById ("g0"))))
            return c->getSlider (0);

        return nullptr;
    };

    // Checked before the host thread starts: a failed ASSERT returns from the test, and destroying
    // a std::thread that is still joinable ends the program. From there to the join, nothing may
    // return early.
    ASSERT_NE (findKnob(), nullptr);

    std::atomic<bool> rendering { true };
    std::atomic<int> blocks { 0 };
    std::atomic<int> blocksTurnedDown { 0 };   // proof that the knob's turns reach the audio
    RealtimeCounts counts;
    RenderThread renderThread;
    RealtimeWatch::forgetCallSites();

    // The render call lasts as long as the loop inside it, so it gets a thread of its own and
    // leaves the test's thread free to edit.
    std::thread host ([&]
    {
        renderThread.run ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            // Declared inside the render lambda, so the watch is made, read and destroyed on the
            // render thread.
            std::unique_ptr<RealtimeWatch> watch;

            while (rendering.load())
            {
                // process writes its result into this same buffer, so the input has to be set to 1
                // again for each block. Otherwise the gains would pile up and the comparison below
                // would mean nothing.
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

                network->process (buffer, nullptr, 0);

                if (buffer.getSample (0, blockSize - 1) < 0.999f)
                    blocksTurnedDown.fetch_add (1);

                // fetch_add returns the count before the addition, so the watch is made once,
                // after the first block, and covers the blocks from the second on.
                if (blocks.fetch_add (1) == 0)
                    watch = std::make_unique<RealtimeWatch>();
            }

            if (watch != nullptr)
                counts = watch->getCounts();
        });
    });

    // The message thread's side: knob turns, range edits, nodes added from the browser, moved and
    // removed, folding and bypassing through the graph's actions, undo.
    auto* split = dynamic_cast<lattix::NodeContainer*> (network->findNodeById ("s"));
    int edits = 0;

    // At least 60 rounds, and more until 200 blocks have been rendered, so that a slow render
    // thread still meets the edits. The break at the end stops the loop should the blocks never
    // come.
    for (int i = 0; i < 60 || blocks.load() < 200; ++i)
    {
        if (auto* knob = findKnob())
            knob->setValue (-0.5 * (i % 20), juce::sendNotificationSync);

        auto* added = dynamic_cast<lattix::NodeBase*> (network->create ("container.chain", "").getObject());

        if (added != nullptr)
        {
            split->getNodeTree().addChild (added->getValueTree(), -1, network->getUndoManager());
            added->setParent (juce::var (network->getRootNode()), 0);
            // The parent is asked for again because the line above moved the node out of the
            // split: removing it from the split's tree would miss it.
            added->getValueTree().getParent().removeChild (added->getValueTree(), network->getUndoManager());
        }

        network->findNodeById ("a")->getValueTree().setProperty ("Folded", (i % 2) == 0, network->getUndoManager());

        if (auto* knob = findKnob())
        {
            // A rebuilt graph has new sliders, so the range component may be absent even though an
            // earlier round opened it.
            if (knob->getRangeComponent() == nullptr)
                knob->showRangeComponent (false);

            // The lower end moves between -100 and -96, for example -98 at i = 7, and so stays
            // below all knob values, which run from 0 down to -9.5.
            knob->getRangeComponent()->setRange ({ -100.0 + (i % 5), 0.0, 0.1 }, true);
        }

        lattix::KeyboardPopup::insertNode (*network, network->findNodeById ("b"), -1, "container.chain", {});

        // Emptied first, so that both actions below apply to g1 alone.
        network->getSelection().deselectAll();
        network->getSelection().addToSelection (network->findNodeById ("g1"));
        lattix::DspNetworkGraph::Actions::toggleBypass (graph);
        lattix::DspNetworkGraph::Actions::foldSelection (graph);

        // In rounds 9, 19, 29 and so on everything is undone, until undo() reports that nothing is
        // left.
        if ((i % 10) == 9)
            while (network->undo()) {}

        orvo::testing::runMessageLoopFor (2);   // the graph rebuilds on its own turn
        ++edits;

        if (i > 5000)
            break;
    }

    // The flag has to drop before the join, or the render loop would never end and the join would
    // wait forever.
    rendering = false;
    host.join();

    EXPECT_GE (edits, 60);
    EXPECT_GE (blocks.load(), 200);
    EXPECT_GT (blocksTurnedDown.load(), 0);
    EXPECT_NE (graph.getRootComponent(), nullptr);
    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

TEST (LattixEditorRealtime, ClonesMadeAndRemovedFromTheCloneOptionsNeitherAllocateNorWaitOnTheAudioThread)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int blockSize = 64;
    nettest::TestNetworkHolder holder;
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", {
        makeNode ("container.clone", "cl", { makeNode ("container.chain", "k0", { makeLinearGain ("k0g") }) }) })));
    network->setUndoEnabled (true);
    network->setChannelCount (2);
    network->prepareToPlay (44100.0, blockSize);

    lattix::DspNetworkGraph graph (network);
    lattix::CloneOptionComponent options (network->findNodeById ("cl"));

    std::atomic<bool> rendering { true };
    std::atomic<int> blocks { 0 };
    RealtimeCounts counts;
    RenderThread renderThread;
    RealtimeWatch::forgetCallSites();

    std::thread host ([&]
    {
        renderThread.run ([&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            std::unique_ptr<RealtimeWatch> watch;

            while (rendering.load())
            {
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

                network->process (buffer, nullptr, 0);

                if (blocks.fetch_add (1) == 0)
                    watch = std::make_unique<RealtimeWatch>();
            }

            if (watch != nullptr)
                counts = watch->getCounts();
        });
    });

    // duplicate into 2..9 clones, hide and show them, delete all but the first, undo
    int edits = 0;

    for (int i = 0; i < 40 || blocks.load() < 200; ++i)
    {
        const auto answer = juce::String (2 + (i % 8));
        // Answers the prompt for the number of clones, so the click can finish without a user: i =
        // 10 gives 4. It is installed before the click and taken out right after, and it holds its
        // own copy of the answer.
        orvo::MessageWithIcon::setAnswerProvider ([answer] (auto, const juce::String&, const juce::String&) { return juce::var (answer); });
        options.buttonClicked (&options.duplicateButton);
        orvo::MessageWithIcon::setAnswerProvider ({});

        // Set without a notification, so the handler runs once, through the direct call below.
        options.hideButton.setToggleState ((i % 2) == 0, juce::dontSendNotification);
        options.buttonClicked (&options.hideButton);

        if ((i % 3) == 2)
            options.buttonClicked (&options.deleteButton);

        // Comes after the delete, so that in a round with both, such as i = 14, the deletion is
        // undone too.
        if ((i % 5) == 4)
            while (network->undo()) {}

        orvo::testing::runMessageLoopFor (2);
        ++edits;

        if (i > 3000)
            break;
    }

    rendering = false;
    host.join();

    EXPECT_GE (edits, 40);
    EXPECT_GE (blocks.load(), 200);
    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}
