// Data that a playing node reads, replaced on other threads while it renders: files of one
// length loaded into the players from two threads at once, and a slider pack whose storage is
// given another form (a preallocated length) or new values by a script. Under AddressSanitizer
// a read of the freed storage stops the test; the output stays within what the data holds.
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/events/OrvoEvent.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace swapped_data_concurrency_tests
{
class OneOfEachHolder  : public nettest::TestNetworkHolder,
                         public orvo::ProcessorWithStaticExternalData
{
public:
    explicit OneOfEachHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 1, 1, 1, 1) {}
};

/** One data node in a network, rendered at a block size on a thread of its own. The node sits
    in a MIDI chain and every block starts with a note-on, so that the players that wait for a
    note play (a granulator forgets its notes whenever it is handed a file).
*/
struct PlayingNode
{
    PlayingNode (const char* path, int blockSizeToUse) : blockSize (blockSizeToUse)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("container.midichain", "events", { nettest::makeNode (path, "n") }) })));

        if (network == nullptr)
            return;

        if (auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("n")))
        {
            if (auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot()))
                data = slot->getCurrentlyUsedData();

            // a cable reads its pack only when its value is sent: the render thread sends it
            value = node->getParameterFromName ("Value");
        }

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, blockSize);
    }

    ~PlayingNode()      { stopRendering(); }

    /** Sets a parameter of the node on the render thread before each block, as a modulation or
        a value handed to that thread would.
    */
    void driveOnRenderThread (const char* parameterName, std::function<double (int block)> valueAt)
    {
        if (auto* node = network != nullptr ? network->findNodeById ("n") : nullptr)
            if (auto* p = node->getParameterFromName (parameterName))
                driven.push_back ({ p, std::move (valueAt) });
    }

    void startRendering (float input)
    {
        audio = std::make_unique<std::thread> ([this, input]
        {
            juce::AudioBuffer<float> b (2, blockSize);
            orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1);
            on.setEventId (1);

            for (int block = 0; ! stop.load(); ++block)
            {
                if (value != nullptr)
                    value->setValueAsync ((double) (block % 16) / 16.0);

                for (auto& [parameter, valueAt] : driven)
                    parameter->setValueAsync (valueAt (block));

                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (b.getWritePointer (c), input, blockSize);

                on.setTimeStamp (0);
                network->process (b, &on, 1);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        if (const auto s = b.getSample (c, i); ! std::isfinite (s) || std::abs (s) > loudestAllowed)
                            withinData = false;

                ++blocks;
            }
        });
    }

    void waitForBlocks (int n)
    {
        const auto target = blocks.load() + n;

        while (blocks.load() < target && audio != nullptr)
            std::this_thread::yield();
    }

    void stopRendering()
    {
        stop = true;

        if (audio != nullptr)
            audio->join();

        audio.reset();
    }

    const int blockSize;
    float loudestAllowed = 4.0f;
    orvo::testing::TestMainController mc;
    OneOfEachHolder holder { &mc };
    DspNetwork* network = nullptr;
    Parameter* value = nullptr;
    std::vector<std::pair<Parameter*, std::function<double (int)>>> driven;
    orvo::ComplexDataUIBase* data = nullptr;
    std::unique_ptr<std::thread> audio;
    std::atomic<bool> stop { false }, withinData { true };
    std::atomic<int> blocks { 0 };
};

juce::AudioBuffer<float> makeLoop (float gain)
{
    juce::AudioBuffer<float> b (2, 6000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, gain * std::sin (0.03f * (float) i));

    return b;
}
} // namespace swapped_data_concurrency_tests

using namespace swapped_data_concurrency_tests;

// Two loaders (a script's loadBuffer and a preset change) put loops of one length into a
// playing player at once: each load frees the audio the node read, at the same addresses.
TEST (SwappedDataConcurrency, FilesOfOneLengthLoadedFromTwoThreadsIntoAPlayingPlayerAreNeverReadFreed)
{
    for (const auto* path : { "core.file_player", "core.granulator", "core.stretch_player" })
    {
        for (const auto blockSize : { 1, 13, 4096 })
        {
            SCOPED_TRACE (juce::String (path) + ", block " + juce::String (blockSize));
            PlayingNode n (path, blockSize);
            ASSERT_NE (n.network, nullptr);
            auto* file = dynamic_cast<orvo::MultiChannelAudioBuffer*> (n.data);
            ASSERT_NE (file, nullptr);
            file->loadBuffer (makeLoop (0.5f), 44100.0, {});

            n.startRendering (0.25f);
            n.waitForBlocks (2);

            std::atomic<int> numLoads { 0 };

            const auto load = [&] (float gain)
            {
                const auto loop = makeLoop (gain);

                for (int i = 0; i < 60; ++i)
                {
                    file->loadBuffer (loop, 44100.0, {});
                    ++numLoads;
                    n.waitForBlocks (1);
                }
            };

            std::thread a ([&] { load (0.25f); });
            std::thread b ([&] { load (0.75f); });
            a.join();
            b.join();

            n.waitForBlocks (4);
            n.stopRendering();
            EXPECT_EQ (numLoads.load(), 120);
            EXPECT_TRUE (n.withinData.load());
            EXPECT_EQ (file->getCurrentRange().getLength(), 6000);
        }
    }
}

// The player's settings change on the render thread (a gate pressed, a pitch modulated) while
// files of one length and of another are loaded: a setting that restarts the playback or
// retunes the stretcher reads the file and the stretcher that the load rewrites.
TEST (SwappedDataConcurrency, SettingsChangedOnTheRenderThreadWhileFilesLoadNeverMeetTheLoad)
{
    struct Case
    {
        const char* path;
        std::vector<std::pair<const char*, std::function<double (int)>>> settings;
    };

    const std::vector<Case> cases {
        { "core.stretch_player", { { "Gate", [] (int b) { return (double) (b % 2); } },
                                   { "Pitch", [] (int b) { return (double) (b % 5) - 2.0; } } } },
        { "core.granulator", { { "Pitch", [] (int b) { return 0.75 + 0.25 * (double) (b % 3); } },
                               { "GrainSize", [] (int b) { return 40.0 + (double) (b % 4) * 20.0; } },
                               { "Position", [] (int b) { return (double) (b % 8) / 8.0; } } } },
    };

    for (const auto& c : cases)
    {
        for (const auto blockSize : { 1, 13, 4096 })
        {
            SCOPED_TRACE (juce::String (c.path) + ", block " + juce::String (blockSize));
            PlayingNode n (c.path, blockSize);
            ASSERT_NE (n.network, nullptr);
            auto* file = dynamic_cast<orvo::MultiChannelAudioBuffer*> (n.data);
            ASSERT_NE (file, nullptr);
            file->loadBuffer (makeLoop (0.5f), 44100.0, {});

            for (const auto& [name, valueAt] : c.settings)
                n.driveOnRenderThread (name, valueAt);

            ASSERT_EQ (n.driven.size(), c.settings.size());
            n.startRendering (0.25f);
            n.waitForBlocks (2);

            std::thread loader ([&]
            {
                for (int i = 0; i < 80; ++i)
                {
                    auto loop = makeLoop (0.25f + 0.125f * (float) (i % 4));

                    if (i % 3 == 2)
                        loop.setSize (2, 9000, true, true);

                    file->loadBuffer (loop, i % 2 == 0 ? 44100.0 : 48000.0, {});

                    if (i % 4 == 0)
                        n.waitForBlocks (1);
                }
            });

            loader.join();
            n.waitForBlocks (4);
            n.stopRendering();
            EXPECT_TRUE (n.withinData.load());
        }
    }
}

// A bank's pack edited slider by slider and given new values on another thread (the interface's,
// a script's) while the render processes the nodes the bank drives: every send of the bank after
// an edit or a hand-over writes its targets, and the last values reach them.
TEST (SwappedDataConcurrency, ABankEditedBesideTheRenderReachesItsTargetsOnTheRenderingThread)
{
    NodeLibrary::registerFactories();

    for (const auto blockSize : { 1, 13, 4096 })
    {
        SCOPED_TRACE ("block " + juce::String (blockSize));
        orvo::testing::TestMainController mc;
        OneOfEachHolder holder { &mc };
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("control.sliderbank", "n"), nettest::makeNode ("math.add", "a0"), nettest::makeNode ("math.add", "a1") })));
        ASSERT_NE (network, nullptr);
        auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));
        ASSERT_NE (node, nullptr);
        auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
        ASSERT_NE (slot, nullptr);
        auto* pack = slot->getSliderPack (0);
        ASSERT_NE (pack, nullptr);
        ASSERT_EQ (pack->getNumSliders(), 2) << "a new bank has two outputs";

        Parameter* targets[2] = {};
        auto outputs = node->getValueTree().getChildWithName ("SwitchTargets");

        for (int i = 0; i < 2; ++i)
        {
            juce::ValueTree c ("Connection");
            c.setProperty ("NodeId", "a" + juce::String (i), nullptr);
            c.setProperty ("ParameterId", "Value", nullptr);
            outputs.getChild (i).getChildWithName ("Connections").addChild (c, -1, nullptr);
            targets[i] = network->findNodeById ("a" + juce::String (i))->getParameterFromName ("Value");
            ASSERT_NE (targets[i], nullptr);
        }

        node->getParameterFromName ("Value")->setValueSync (1.0);
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, blockSize);

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> b (2, blockSize);

            while (! stop.load())
            {
                b.clear();
                network->process (b, nullptr, 0);
                ++blocks;
            }
        });

        auto waitForBlocks = [&] (int n)
        {
            const auto target = blocks.load() + n;

            while (blocks.load() < target)
                std::this_thread::yield();
        };

        waitForBlocks (2);

        std::thread editor ([&]
        {
            for (int i = 0; i < 200; ++i)
            {
                if (i % 50 == 49)
                    pack->setFromVar (juce::Array<juce::var> { 0.5f, 0.125f });
                else
                    pack->setValue (i % 2, (float) (i % 10) / 10.0f, juce::sendNotificationSync);
            }

            pack->setValue (1, 0.75f, juce::sendNotificationSync);
        });

        editor.join();

        // a send skipped beside the editor's write goes out with the slot's deferred hand-over
        waitForBlocks (4);
        ASSERT_NE (holder.getUpdater(), nullptr);
        holder.getUpdater()->timerCallback();
        waitForBlocks (4);

        stop = true;
        audio.join();

        EXPECT_EQ (targets[0]->getValue(), (double) 0.5f) << "the last values handed over";
        EXPECT_EQ (targets[1]->getValue(), (double) 0.75f) << "the last slider edit";
    }
}

// The same for a clone pack, whose sliders drive the clones of a clone container: each clone's
// target is written by the pack's sends only on the thread that renders it.
TEST (SwappedDataConcurrency, AClonePackEditedBesideTheRenderReachesItsClonesOnTheRenderingThread)
{
    NodeLibrary::registerFactories();

    auto cable = nettest::makeNode ("control.clone_pack", "n");
    juce::ValueTree connection ("Connection");
    connection.setProperty ("NodeId", "a0", nullptr);
    connection.setProperty ("ParameterId", "Value", nullptr);
    cable.getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (connection, -1, nullptr);

    for (const auto blockSize : { 1, 13, 4096 })
    {
        SCOPED_TRACE ("block " + juce::String (blockSize));
        orvo::testing::TestMainController mc;
        OneOfEachHolder holder { &mc };
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            cable.createCopy(), nettest::makeNode ("container.clone", "cl", {
                nettest::makeNode ("container.chain", "c0", { nettest::makeNode ("math.add", "a0") }),
                nettest::makeNode ("container.chain", "c1", { nettest::makeNode ("math.add", "a1") }) }) })));
        ASSERT_NE (network, nullptr);
        auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));
        ASSERT_NE (node, nullptr);
        auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
        ASSERT_NE (slot, nullptr);
        auto* pack = slot->getSliderPack (0);
        ASSERT_NE (pack, nullptr);

        network->findNodeById ("cl")->getParameterFromName ("NumClones")->setValueSync (2.0);
        node->getParameterFromName ("NumClones")->setValueSync (2.0);
        node->getParameterFromName ("Value")->setValueSync (1.0);

        Parameter* targets[2] = {};

        for (int i = 0; i < 2; ++i)
        {
            targets[i] = network->findNodeById ("a" + juce::String (i))->getParameterFromName ("Value");
            ASSERT_NE (targets[i], nullptr);
        }

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, blockSize);

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> b (2, blockSize);

            while (! stop.load())
            {
                b.clear();
                network->process (b, nullptr, 0);
                ++blocks;
            }
        });

        auto waitForBlocks = [&] (int n)
        {
            const auto target = blocks.load() + n;

            while (blocks.load() < target)
                std::this_thread::yield();
        };

        waitForBlocks (2);

        std::thread editor ([&]
        {
            for (int i = 0; i < 200; ++i)
            {
                if (i % 50 == 49)
                    pack->setFromVar (juce::Array<juce::var> { 0.5f, 0.125f });
                else
                    pack->setValue (i % 2, (float) (i % 10) / 10.0f, juce::sendNotificationSync);
            }

            pack->setValue (1, 0.75f, juce::sendNotificationSync);
        });

        editor.join();

        // a send skipped beside the editor's write goes out with the slot's deferred hand-over
        waitForBlocks (4);
        ASSERT_NE (holder.getUpdater(), nullptr);
        holder.getUpdater()->timerCallback();
        waitForBlocks (4);

        stop = true;
        audio.join();

        EXPECT_EQ (targets[0]->getValue(), (double) 0.5f) << "the last values handed over";
        EXPECT_EQ (targets[1]->getValue(), (double) 0.75f) << "the last slider edit";
    }
}

// The clone container's count changes on the thread that sets it (its "NumClones" applies on
// the calling thread) while the render sends the pack's sliders to the clones: the clone
// pack's count is the rendering thread's (ThreadSanitizer), and the last count and values
// reach every clone.
TEST (SwappedDataConcurrency, AClonePackFollowsItsContainersCountOnTheRenderingThread)
{
    NodeLibrary::registerFactories();

    auto cable = nettest::makeNode ("control.clone_pack", "n");
    juce::ValueTree connection ("Connection");
    connection.setProperty ("NodeId", "a0", nullptr);
    connection.setProperty ("ParameterId", "Value", nullptr);
    cable.getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (connection, -1, nullptr);

    for (const auto blockSize : { 1, 13, 4096 })
    {
        SCOPED_TRACE ("block " + juce::String (blockSize));
        orvo::testing::TestMainController mc;
        OneOfEachHolder holder { &mc };
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            cable.createCopy(), nettest::makeNode ("container.clone", "cl", {
                nettest::makeNode ("container.chain", "c0", { nettest::makeNode ("math.add", "a0") }),
                nettest::makeNode ("container.chain", "c1", { nettest::makeNode ("math.add", "a1") }),
                nettest::makeNode ("container.chain", "c2", { nettest::makeNode ("math.add", "a2") }) }) })));
        ASSERT_NE (network, nullptr);
        auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("n"));
        ASSERT_NE (node, nullptr);
        auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
        ASSERT_NE (slot, nullptr);
        auto* pack = slot->getSliderPack (0);
        ASSERT_NE (pack, nullptr);
        auto* count = network->findNodeById ("cl")->getParameterFromName ("NumClones");
        ASSERT_NE (count, nullptr);

        count->setValueSync (3.0);
        node->getParameterFromName ("Value")->setValueSync (1.0);
        pack->setFromVar (juce::Array<juce::var> { 0.25f, 0.5f, 0.75f });

        Parameter* targets[3] = {};

        for (int i = 0; i < 3; ++i)
        {
            targets[i] = network->findNodeById ("a" + juce::String (i))->getParameterFromName ("Value");
            ASSERT_NE (targets[i], nullptr);
        }

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, blockSize);

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> b (2, blockSize);

            while (! stop.load())
            {
                b.clear();
                network->process (b, nullptr, 0);
                ++blocks;
            }
        });

        auto waitForBlocks = [&] (int n)
        {
            const auto target = blocks.load() + n;

            while (blocks.load() < target)
                std::this_thread::yield();
        };

        waitForBlocks (2);

        std::thread editor ([&]
        {
            for (int i = 0; i < 200; ++i)
            {
                count->setValueSync ((double) (1 + i % 3));
                pack->setValue (i % 3, (float) (i % 10) / 10.0f, juce::sendNotificationSync);
            }

            pack->setFromVar (juce::Array<juce::var> { 0.125f, 0.375f, 0.625f });
            count->setValueSync (3.0);
        });

        editor.join();

        waitForBlocks (4);
        ASSERT_NE (holder.getUpdater(), nullptr);
        holder.getUpdater()->timerCallback();
        waitForBlocks (4);

        stop = true;
        audio.join();

        EXPECT_EQ (targets[0]->getValue(), (double) 0.125f);
        EXPECT_EQ (targets[1]->getValue(), (double) 0.375f);
        EXPECT_EQ (targets[2]->getValue(), (double) 0.625f) << "the clone the last count brought back";
    }
}

// The pack's storage moves to a block of another length (a script's setUsePreallocatedLength),
// and back to a buffer of its own, while the nodes that read it render.
TEST (SwappedDataConcurrency, APackGivenAnotherPreallocatedLengthWhileItsNodesRenderIsNeverReadFreed)
{
    for (const auto* path : { "math.pack", "control.cable_pack" })
    {
        for (const auto blockSize : { 1, 13, 4096 })
        {
            SCOPED_TRACE (juce::String (path) + ", block " + juce::String (blockSize));
            PlayingNode n (path, blockSize);
            ASSERT_NE (n.network, nullptr);
            auto* pack = dynamic_cast<orvo::SliderPackData*> (n.data);
            ASSERT_NE (pack, nullptr);
            pack->setNumSliders (16);

            for (int i = 0; i < 16; ++i)
                pack->setValue (i, 0.5f, juce::dontSendNotification);

            n.loudestAllowed = 1.0f;
            n.startRendering (0.5f);
            n.waitForBlocks (2);

            for (int i = 0; i < 200; ++i)
            {
                pack->setUsePreallocatedLength (i % 3 == 2 ? 0 : 16 + 8 * (i % 3));

                if (i % 8 == 0)
                    n.waitForBlocks (1);
            }

            n.waitForBlocks (4);
            n.stopRendering();
            EXPECT_TRUE (n.withinData.load());
        }
    }
}

// A script gives the pack new values (setValue ([...]), without notification), of changing
// lengths, while the nodes that read it render: each set frees the buffer they were handed.
TEST (SwappedDataConcurrency, APackGivenNewValuesByAScriptWhileItsNodesRenderIsNeverReadFreed)
{
    for (const auto* path : { "math.pack", "control.cable_pack" })
    {
        for (const auto blockSize : { 1, 13, 4096 })
        {
            SCOPED_TRACE (juce::String (path) + ", block " + juce::String (blockSize));
            PlayingNode n (path, blockSize);
            ASSERT_NE (n.network, nullptr);
            auto* pack = dynamic_cast<orvo::SliderPackData*> (n.data);
            ASSERT_NE (pack, nullptr);

            n.loudestAllowed = 1.0f;
            n.startRendering (0.5f);
            n.waitForBlocks (2);

            const auto set = [&] (int length)
            {
                for (int i = 0; i < 100; ++i)
                {
                    juce::Array<juce::var> values;

                    for (int k = 0; k < length + (i % 3); ++k)
                        values.add ((float) (i % 4) * 0.25f);

                    pack->setFromVar (values, false);

                    if (i % 8 == 0)
                        n.waitForBlocks (1);
                }
            };

            std::thread script ([&] { set (8); set (16); });
            script.join();

            n.waitForBlocks (4);
            n.stopRendering();
            EXPECT_TRUE (n.withinData.load());
        }
    }
}

// Two threads set the pack at once with values of differing lengths (two scripts' threads, or
// a script and a preset restore on the loading thread), while the nodes that read it render:
// each set frees a buffer the node may have been handed, and a new buffer of another length
// may take the freed one's address.
TEST (SwappedDataConcurrency, APackSetFromTwoThreadsAtOnceWhileItsNodesRenderIsNeverReadFreed)
{
    for (const auto* path : { "math.pack", "control.cable_pack" })
    {
        for (const auto blockSize : { 1, 13, 4096 })
        {
            SCOPED_TRACE (juce::String (path) + ", block " + juce::String (blockSize));
            PlayingNode n (path, blockSize);
            ASSERT_NE (n.network, nullptr);
            auto* pack = dynamic_cast<orvo::SliderPackData*> (n.data);
            ASSERT_NE (pack, nullptr);

            n.loudestAllowed = 1.0f;
            n.startRendering (0.5f);
            n.waitForBlocks (2);

            const auto makeValues = [] (int length, float value)
            {
                juce::Array<juce::var> values;

                for (int k = 0; k < length; ++k)
                    values.add (value);

                return juce::var (values);
            };

            std::thread script ([&]
            {
                for (int i = 0; i < 300; ++i)
                    pack->setFromVar (makeValues (4 + (i % 5), (float) (i % 4) * 0.25f), false);
            });

            std::thread restore ([&]
            {
                for (int i = 0; i < 300; ++i)
                {
                    if (i % 2 == 0)
                        pack->setFromVar (makeValues (12 + (i % 7), 0.75f), false);
                    else
                        pack->fromBase64 (orvo::SliderPackData::arrayToBase64 (makeValues (24 + (i % 3), 0.5f)));
                }
            });

            script.join();
            restore.join();

            n.waitForBlocks (4);
            n.stopRendering();
            EXPECT_TRUE (n.withinData.load());
            EXPECT_GT (pack->getNumSliders(), 0);
        }
    }
}

// A table's edit told beside the render (on the editing thread) hands the table to
// "control.cable_table" there, which sends the looked-up value to its target again; the render
// sends its own on every block. The targets are the rendering thread's: the send after new
// table data must reach them there (ThreadSanitizer), and the table's value arrives.
TEST (SwappedDataConcurrency, ATableEditedBesideTheRenderReachesTheCableTargetsOnTheRenderingThread)
{
    NodeLibrary::registerFactories();

    auto cable = nettest::makeNode ("control.cable_table", "ct");
    juce::ValueTree connection ("Connection");
    connection.setProperty ("NodeId", "add", nullptr);
    connection.setProperty ("ParameterId", "Value", nullptr);
    cable.getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (connection, -1, nullptr);

    for (const auto blockSize : { 1, 13, 4096 })
    {
        SCOPED_TRACE ("block " + juce::String (blockSize));
        orvo::testing::TestMainController mc;
        OneOfEachHolder holder { &mc };

        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            cable.createCopy(), nettest::makeNode ("math.add", "add") })));
        ASSERT_NE (network, nullptr);

        auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("ct"));
        ASSERT_NE (node, nullptr);
        auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
        ASSERT_NE (slot, nullptr);
        auto* table = dynamic_cast<orvo::SampleLookupTable*> (slot->getCurrentlyUsedData());
        ASSERT_NE (table, nullptr);
        auto* value = node->getParameterFromName ("Value");
        ASSERT_NE (value, nullptr);

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, blockSize);

        // a flat table: the cable sends 0.75 whatever its value (the values themselves are written
        // before the render starts: a table's refill lets its readers see a mix of old and new)
        const orvo::Table::GraphPoint points[] = { { 0.0f, 0.75f, 0.5f }, { 1.0f, 0.75f, 0.5f } };
        table->setGraphPoints (points, 2, true);
        table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        juce::AudioBuffer<float> b (2, blockSize);

        std::thread audio ([&]
        {
            for (int i = 0; ! stop.load(); ++i)
            {
                value->setValueAsync ((double) (i % 8) / 8.0);
                b.clear();
                network->process (b, nullptr, 0);
                ++blocks;
            }
        });

        while (blocks.load() < 2)
            std::this_thread::yield();

        std::thread editor ([&]
        {
            for (int i = 0; i < 200; ++i)
                table->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
        });

        editor.join();
        const auto target = blocks.load() + 4;

        while (blocks.load() < target)
            std::this_thread::yield();

        stop = true;
        audio.join();

        // silence in, the table's level out
        EXPECT_NEAR (b.getSample (0, 0), 0.75f, 1.0e-3f);
        EXPECT_NEAR (b.getSample (1, blockSize - 1), 0.75f, 1.0e-3f);
    }
}

// A script sets the cable's "Value" (it waits for the rendering thread) and then gives the node
// new table or pack data in the same callback: the send that follows the new data must not
// put back the value the node had before, which would undo the script's own. Rendering happens
// on a thread of its own, in steps, so that both calls fall between two blocks.
TEST (SwappedDataConcurrency, NewCableDataKeepsAValueThatWaitsForTheRenderingThread)
{
    struct Case
    {
        const char* path;
        std::function<void (orvo::ComplexDataUIBase&)> refresh;    // new data of the same values
    };

    const auto ramp = [] (orvo::ComplexDataUIBase& d)
    {
        const orvo::Table::GraphPoint points[] = { { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.5f } };
        auto& t = dynamic_cast<orvo::SampleLookupTable&> (d);
        t.setGraphPoints (points, 2, true);
        t.getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
    };

    const auto steps = [] (orvo::ComplexDataUIBase& d)
    {
        juce::Array<juce::var> values;

        for (int k = 0; k < 10; ++k)
            values.add ((double) k / 10.0);

        auto& p = dynamic_cast<orvo::SliderPackData&> (d);
        p.fromBase64 (orvo::SliderPackData::arrayToBase64 (juce::var (values)));
    };

    const Case cases[] = {
        { "control.cable_table", ramp },     // a ramp: the value looked up is the value
        { "control.cable_pack", steps },     // ten sliders of k / 10
    };

    NodeLibrary::registerFactories();

    for (const auto& c : cases)
    {
        for (const auto blockSize : { 1, 13, 4096 })
        {
            SCOPED_TRACE (juce::String (c.path) + ", block " + juce::String (blockSize));
            orvo::testing::TestMainController mc;
            OneOfEachHolder holder { &mc };

            auto cable = nettest::makeNode (c.path, "cable");
            juce::ValueTree connection ("Connection");
            connection.setProperty ("NodeId", "add", nullptr);
            connection.setProperty ("ParameterId", "Value", nullptr);
            cable.getOrCreateChildWithName ("ModulationTargets", nullptr).addChild (connection, -1, nullptr);

            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
                cable, nettest::makeNode ("math.add", "add") })));
            ASSERT_NE (network, nullptr);

            auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("cable"));
            ASSERT_NE (node, nullptr);
            auto* slot = static_cast<data::pimpl::dynamic_base*> (node->getEditedDataSlot());
            ASSERT_NE (slot, nullptr);
            auto* d = slot->getCurrentlyUsedData();
            ASSERT_NE (d, nullptr);
            auto* value = node->getParameterFromName ("Value");
            ASSERT_NE (value, nullptr);

            network->setChannelCount (2);
            network->prepareToPlay (44100.0, blockSize);
            c.refresh (*d);
            value->setValueAsync (0.2);

            juce::AudioBuffer<float> b (2, blockSize);
            const auto renderOnce = [&]
            {
                std::thread render ([&]
                {
                    for (int i = 0; i < 2; ++i)
                    {
                        b.clear();
                        network->process (b, nullptr, 0);
                    }
                });

                render.join();
            };

            // the rendering thread is known now; it rests between the steps
            renderOnce();
            ASSERT_NEAR (b.getSample (0, blockSize - 1), 0.2f, 0.02f);

            value->setValueAsync (0.9);
            c.refresh (*d);

            renderOnce();
            EXPECT_NEAR (b.getSample (0, blockSize - 1), 0.9f, 0.02f);
            EXPECT_NEAR (value->getValue(), 0.9, 1.0e-9);
        }
    }
}
