// Data that a playing network reads, replaced on another thread while it renders: a loader puts
// files of the same length into a playing file player, granulator or stretch player, a script
// hands its slider pack new values without notification (ScriptSliderPack's setValue), read by
// a pack-shaping node and by a cable. The audio thread neither waits nor allocates, and reads
// the new data once its node has it. The counts need the guard's hooks; the renders run under
// the sanitizers too: AddressSanitizer stops a read of freed data, ThreadSanitizer a node's
// state written beside the render (the Concurrency tests).
#include "app/frontend/FrontendProcessor.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/events/OrvoEvent.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/NodeLibrary.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptSliderPack.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace swapped_data_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

class OneOfEachHolder  : public nettest::TestNetworkHolder,
                         public orvo::ProcessorWithStaticExternalData
{
public:
    explicit OneOfEachHolder (orvo::MainController* mc) : orvo::ProcessorWithStaticExternalData (mc, 1, 1, 1, 1) {}
};

/** A network of one data node, prepared, and the object its slot holds. The node sits in a
    MIDI chain, which hands it the events of the render.
*/
struct OneNodeNetwork
{
    explicit OneNodeNetwork (const char* path)
    {
        lattix::NodeLibrary::registerFactories();
        network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("container.midichain", "events", { nettest::makeNode (path, "n") }) })));

        if (network == nullptr)
            return;

        if (auto* node = dynamic_cast<lattix::WrapperNode*> (network->findNodeById ("n")))
            if (auto* slot = static_cast<lattix::data::pimpl::dynamic_base*> (node->getEditedDataSlot()))
                data = slot->getCurrentlyUsedData();

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, blockSize);
    }

    static constexpr int blockSize = 256;

    orvo::testing::TestMainController mc;
    OneOfEachHolder holder { &mc };
    lattix::DspNetwork* network = nullptr;
    orvo::ComplexDataUIBase* data = nullptr;
};

/** Renders on the render thread under a watch until the other thread is done, then a few
    blocks more; the block is refilled with the input before each render. With a note, every
    block starts with its note-on (a granulator forgets its notes when it is handed a file).
*/
RealtimeCounts renderWhile (RenderThread& thread, OneNodeNetwork& n, juce::AudioBuffer<float>& block, float input,
                            const std::atomic<bool>& otherThreadDone, const std::function<void()>& afterEachBlock,
                            orvo::OrvoEvent* note = nullptr)
{
    RealtimeCounts counts;

    thread.run ([&]
    {
        block.clear();
        n.network->process (block, note, note != nullptr ? 1 : 0);     // this thread renders the network now

        RealtimeWatch watch;

        for (int extra = 0; extra < 4; )
        {
            if (otherThreadDone.load())
                ++extra;

            for (int c = 0; c < block.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), input, block.getNumSamples());

            n.network->process (block, note, note != nullptr ? 1 : 0);
            afterEachBlock();
        }

        counts = watch.getCounts();
    });

    return counts;
}

/** The watched thread neither allocated nor waited; only checked where the hooks are built. */
void expectClean (const RealtimeCounts& counts)
{
    if (RealtimeWatch::isAvailable())
    {
        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }

    RealtimeWatch::forgetCallSites();
}

// Loops of one length and channel count, as a user trying loops of one tempo and bar count, a
// preset change or a script's loadBuffer gives them: each load frees the audio the player
// read, and the new audio may sit at the same addresses.
TEST (SwappedDataRealtimeConcurrency, FilesOfTheSameLengthLoadedIntoAPlayingPlayerNeitherAllocateNorWaitOnTheAudioThread)
{
    struct Case
    {
        const char* path;
        float loudestAllowed;   ///< what the files' samples give at most (grains overlap)
        float loudFilePeak;     ///< passed by a file at 0.75, never by one at 0.25
    };

    const Case cases[] = {
        { "core.file_player", 0.75f + 1.0e-5f, 0.7f },
        { "core.granulator", 2.0f, 0.5f },
        { "core.stretch_player", 2.0f, 0.5f },
    };

    const auto makeFile = [] (float gain)
    {
        juce::AudioBuffer<float> b (2, 3000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, gain * std::sin (0.03f * (float) i));

        return b;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        OneNodeNetwork n (c.path);
        ASSERT_NE (n.network, nullptr);
        auto* file = dynamic_cast<orvo::MultiChannelAudioBuffer*> (n.data);
        ASSERT_NE (file, nullptr);

        file->loadBuffer (makeFile (0.5f), 44100.0, {});

        juce::AudioBuffer<float> block (2, OneNodeNetwork::blockSize);
        RenderThread thread;
        std::atomic<bool> loaderDone { false };
        std::atomic<int> numLoads { 0 }, numBlocks { 0 };
        orvo::OrvoEvent note (orvo::OrvoEvent::Type::NoteOn, 64, 100, 1);
        note.setEventId (1);

        // the loader thread: files of one length, one after the other; most play for some
        // blocks (longer than the stretcher's latency) before the next comes, some for one
        std::thread loader ([&]
        {
            for (int i = 0; i < 40; ++i)
            {
                file->loadBuffer (makeFile (i % 2 == 0 ? 0.25f : 0.75f), 44100.0, {});
                ++numLoads;

                for (const auto until = numBlocks.load() + (i % 4 == 0 ? 1 : 24); numBlocks.load() < until; )
                    std::this_thread::yield();
            }

            loaderDone = true;
        });

        float loudest = 0.0f;
        bool finite = true;

        const auto counts = renderWhile (thread, n, block, 0.0f, loaderDone, [&]
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    finite = finite && std::isfinite (block.getSample (ch, i));

            loudest = juce::jmax (loudest, block.getMagnitude (0, 0, block.getNumSamples()));
            ++numBlocks;
        }, &note);

        loader.join();
        EXPECT_EQ (numLoads.load(), 40);
        expectClean (counts);
        EXPECT_TRUE (finite);
        EXPECT_LE (loudest, c.loudestAllowed) << "only the files' samples are read";
        EXPECT_GT (loudest, c.loudFilePeak) << "the node played the files while they came";

        // the last file plays
        thread.run ([&]
        {
            float peak = 0.0f;

            for (int b = 0; b < 16; ++b)
            {
                block.clear();
                n.network->process (block, b == 0 ? &note : nullptr, b == 0 ? 1 : 0);
                peak = juce::jmax (peak, block.getMagnitude (0, 0, block.getNumSamples()));
            }

            EXPECT_GT (peak, c.loudFilePeak) << c.path << ": the last file, at 0.75";
            EXPECT_LE (peak, c.loudestAllowed) << c.path;
        });
    }
}

TEST (SwappedDataRealtime, APackGivenNewValuesByAScriptWhileItsNodeRendersNeitherAllocatesNorWaitsOnTheAudioThread)
{
    OneNodeNetwork n ("math.pack");
    ASSERT_NE (n.network, nullptr);
    auto* pack = dynamic_cast<orvo::SliderPackData*> (n.data);
    ASSERT_NE (pack, nullptr);

    juce::AudioBuffer<float> block (2, OneNodeNetwork::blockSize);
    RenderThread thread;
    std::atomic<bool> setterDone { false };
    std::atomic<int> numSets { 0 };
    constexpr float lastValue = 0.375f;

    // the script thread: setValue ([...]) of its slider pack, which gives the data the array
    // without notification
    std::thread setter ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            juce::Array<juce::var> values;
            const auto v = i == 39 ? lastValue : (float) (i % 4) * 0.25f;

            for (int k = 0; k < (i % 2 == 0 ? 16 : 8); ++k)
                values.add (v);

            pack->setFromVar (values, false);
            ++numSets;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }

        setterDone = true;
    });

    bool finite = true;

    const auto counts = renderWhile (thread, n, block, 0.5f, setterDone, [&]
    {
        for (int i = 0; i < block.getNumSamples(); ++i)
            finite = finite && std::isfinite (block.getSample (0, i));
    });

    setter.join();
    EXPECT_EQ (numSets.load(), 40);
    expectClean (counts);
    EXPECT_TRUE (finite);

    // without any interface tick, the node shapes with the last values the script gave
    thread.run ([&]
    {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, block.getNumSamples());

        n.network->process (block, nullptr, 0);

        for (int i = 0; i < block.getNumSamples(); ++i)
            ASSERT_EQ (block.getSample (0, i), lastValue) << i;
    });
}

/** A script effect whose interface holds a slider pack, registered as the effect's pack 0,
    and whose network reads that pack twice: "math.pack" shapes the signal with it, and a
    "control.cable_pack" driven by the shaped signal's peak (on the audio thread) sends the
    slider the peak points at to a "math.add". With every slider at v and the input at 0.5
    the network gives 2 v.
*/
struct ScriptPackNetwork
{
    explicit ScriptPackNetwork (int preallocatedLength)
    {
        orvo::testing::getGuardedModule ("ScriptFX").build (instrument);
        orvo::ProcessorIterator<orvo::JavascriptMasterEffect> it (instrument.getMainSynthChain());
        fx = it.next();

        if (fx == nullptr)
            return;

        fx->getSnippet (0)->replaceContent (
            "reg gain = 0.5; reg blocks = 0;\n"
            "const var P = Content.addSliderPack(\"P\", 0, 0);\n"
            "P.registerAtParent(0);\n"
            "P.setUsePreallocatedLength(" + juce::String (preallocatedLength) + ");\n"
            "const var n = Engine.createDspNetwork(\"net\");\n"
            "if (n.get(\"lut\") == undefined)\n"
            "{\n"
            "    n.createAndAdd(\"math.pack\", \"lut\", n).setComplexDataIndex(\"SliderPack\", 0, 0);\n"
            "    n.createAndAdd(\"core.peak\", \"pk\", n);\n"
            "    n.createAndAdd(\"control.cable_pack\", \"cp\", n).setComplexDataIndex(\"SliderPack\", 0, 0);\n"
            "    n.createAndAdd(\"math.add\", \"add\", n);\n"
            "    n.get(\"pk\").connectTo(n.get(\"cp\").getParameter(\"Value\"), 0);\n"
            "    n.get(\"cp\").connectTo(n.get(\"add\").getParameter(\"Value\"), 0);\n"
            "}\n");

        fx->compileScript();

        if (! fx->getLastErrorMessage().wasOk())
            return;

        if (auto* content = fx->getScriptingContent())
            pack = dynamic_cast<orvo::ScriptingApi::Content::ScriptSliderPack*> (content->getComponentById ("P"));

        instrument.prepareToPlay (44100.0, blockSize);
        orvo::testing::runMessageLoopFor (50);
    }

    /** One block of the effect, its input at 0.5; render thread. */
    void render (juce::AudioBuffer<float>& block)
    {
        for (int c = 0; c < block.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, block.getNumSamples());

        fx->processWholeBuffer (block);
    }

    static constexpr int blockSize = 256;

    orvo::testing::ScopedSettingsFolder settingsFolder;
    orvo::FrontendProcessor instrument { juce::ValueTree() };
    orvo::JavascriptMasterEffect* fx = nullptr;
    orvo::ScriptingApi::Content::ScriptSliderPack* pack = nullptr;
};

// A script sets its slider pack's values (setValue ([...]), no notification), of the pack's
// length and of another, while the network renders: each set of a pack with a buffer of its own
// frees the buffer the nodes were handed; a preallocated pack keeps its block but changes its
// count. The audio thread neither allocates nor waits, and the nodes read the last values
// without an interface tick.
TEST (SwappedDataRealtimeConcurrency, AScriptSettingItsSliderPackWhileANetworkReadsItNeitherAllocatesNorWaitsOnTheAudioThread)
{
    for (const auto preallocatedLength : { 0, 16 })
    {
        SCOPED_TRACE (juce::String ("preallocated length ") + juce::String (preallocatedLength));
        ScriptPackNetwork s (preallocatedLength);
        ASSERT_NE (s.fx, nullptr);
        ASSERT_TRUE (s.fx->getLastErrorMessage().wasOk()) << s.fx->getLastErrorMessage().getErrorMessage();
        ASSERT_NE (s.fx->getActiveNetwork(), nullptr);
        ASSERT_NE (s.pack, nullptr);
        ASSERT_EQ (s.pack->getNumSliders(), 16);

        juce::AudioBuffer<float> block (2, ScriptPackNetwork::blockSize);
        RenderThread thread;
        std::atomic<bool> scriptDone { false };
        std::atomic<int> numSets { 0 };
        constexpr float lastValue = 0.375f;

        // the script thread, under the script lock as a callback runs
        std::thread script ([&]
        {
            for (int i = 0; i < 40; ++i)
            {
                juce::Array<juce::var> values;
                const auto v = i == 39 ? lastValue : (float) (i % 4) * 0.25f;

                for (int k = 0; k < (i % 3 == 1 ? 8 : 16); ++k)
                    values.add (v);

                {
                    const juce::ScopedLock sl (s.instrument.getLockForType (orvo::LockHelpers::ScriptLock));
                    s.pack->setValue (juce::var (values));
                }

                ++numSets;
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }

            scriptDone = true;
        });

        RealtimeCounts counts;
        bool withinValues = true;

        thread.run ([&]
        {
            s.render (block);   // this thread renders the network now

            RealtimeWatch watch;

            for (int extra = 0; extra < 4; )
            {
                if (scriptDone.load())
                    ++extra;

                s.render (block);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        if (const auto x = block.getSample (c, i); ! std::isfinite (x) || x < 0.0f || x > 2.0f)
                            withinValues = false;
            }

            counts = watch.getCounts();
        });

        script.join();
        EXPECT_EQ (numSets.load(), 40);
        expectClean (counts);
        EXPECT_TRUE (withinValues) << "only the pack's values and the input are read";

        // without any interface tick, both nodes read the values the script gave last
        thread.run ([&]
        {
            for (int b = 0; b < 4; ++b)
                s.render (block);

            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_FLOAT_EQ (block.getSample (0, i), 2.0f * lastValue) << "preallocated " << preallocatedLength << ", sample " << i;
        });

        EXPECT_EQ (s.pack->getNumSliders(), 16);
        orvo::testing::runMessageLoopFor (50);
    }
}
} // namespace swapped_data_guard
