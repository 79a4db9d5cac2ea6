#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace orvo
{
namespace sampler_removal_tests
{

using testing::ScriptProcessorInstrument;
using Task = JavascriptThreadPool::Task;

/** Lets a script tell the test where it is: "Probe.reached()" marks the moment and then holds
    the script thread for a while, so that the test can start a removal in the middle of a call.
*/
struct Probe  : public ConstScriptingObject
{
    static constexpr int holdMs = 300;

    explicit Probe (ScriptEngineOwner* owner) : ConstScriptingObject (owner, 0)
    {
        addFunction0 ("reached", [] (ApiClass* a) -> juce::var
        {
            auto& p = *static_cast<Probe*> (a);

            if (! p.reachedOnce.exchange (true))
                juce::Thread::sleep (holdMs);

            return juce::var::undefined();
        });

        addFunction0 ("signal", [] (ApiClass* a) -> juce::var
        {
            static_cast<Probe*> (a)->reachedOnce.store (true);
            return juce::var::undefined();
        });
    }

    juce::Identifier getObjectName() const override     { static const juce::Identifier id ("Probe"); return id; }

    std::atomic<bool> reachedOnce { false };
};

/** A sampler in the main chain with a map of short stereo sounds and a script processor whose
    script runs on the instrument's script thread. The test removes the sampler from the
    message thread the way an editor or the builder does.
*/
struct RemovableSampler
{
    static constexpr int numSounds = 24;
    static constexpr int firstRoot = 40;

    RemovableSampler()
    {
        registerModuleTypes();
        installScriptProcessors (instrument);
        folder.createDirectory();
        file = testing::writeSampleFile (folder, { "wav", 2, 16 }, testing::createTestSignal (2, 2048));

        sampler = new ModulatorSampler (&instrument, "Sampler", 8);
        instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        testing::registerTestFormats (soundPool.getFormatManager());

        for (int i = 0; i < numSounds; ++i)
        {
            StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), soundPool));
            mic->checkFileReference();
            mic->setPreloadSize (1024);

            ModulatorSamplerSound::MicSounds mics;
            mics.add (mic);

            const auto tree = ModulatorSamplerSound::createSampleTree (firstRoot + i, firstRoot + i, firstRoot + i, 0, 127, 1);
            sampler->addSamplerSound (new ModulatorSamplerSound (tree, nullptr, mics));
        }

        loaded = numLoadedSounds() == numSounds;

        script = new JavascriptMidiProcessor (&instrument, "Script");
        script->setOwnerSynth (sampler);
        sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("reg picked = 0;"));
        script->compileScript ([this] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
        testing::runMessageLoopUntil ([this] { return compiled; }, 5000);

        probe = new Probe (script);
        script->getScriptEngine()->registerApiClass (probe);
    }

    ~RemovableSampler()
    {
        removeSampler();
        folder.deleteRecursively();
    }

    int numLoadedSounds()
    {
        const LockHelpers::ScopedTypeLock sl (&instrument, LockHelpers::SampleLock);
        return sampler != nullptr ? sampler->getNumSounds() : 0;
    }

    /** Runs the statements on the script thread; the answer's text lands in `answer`. */
    void runOnScriptThread (const juce::String& code)
    {
        auto* pool = JavascriptThreadPool::getOrCreate (&instrument);

        pool->pushToQueue (Task::HiPriorityCallbackExecution, script, [this, code] (JavascriptProcessor* p)
        {
            const auto r = p->getScriptEngine()->execute (code);
            answer = r.wasOk() ? p->getScriptEngine()->evaluate ("answer").toString() : "error: " + r.getErrorMessage();
            finished.store (true);
            return juce::Result::ok();
        });
    }

    /** The removal an editor makes: out of the chain and deleted, on the message thread. */
    void removeSampler()
    {
        if (sampler != nullptr)
            instrument.getMainSynthChain()->getHandler()->remove (std::exchange (sampler, nullptr), true);
    }

    juce::File folder { juce::File::createTempFile ("samplerremoval") };
    juce::File file;
    StreamingSamplerSoundPool soundPool;
    testing::TestInstrumentProcessor instrument;
    ModulatorSampler* sampler = nullptr;
    JavascriptMidiProcessor* script = nullptr;
    Probe* probe = nullptr;
    bool loaded = false, compiled = false;
    juce::String answer;
    std::atomic<bool> finished { false };
};

// The filter function is script code that runs in the middle of the call, long enough for the
// message thread to remove the sampler meanwhile. The call made its Sample objects while the
// sampler was whole and goes on with them: the filter is called for every sound, and once the
// removal has begun each sample reads as a removed sound. Without that, the call made the later
// samples from its plain pointer to a sampler already half torn down (the asan preset's
// undefined-behaviour check stops on it).
TEST (SamplerRemovalConcurrency, ASamplerRemovedWhileAFilterRunsLeavesSamplesThatReadAsRemoved)
{
    RemovableSampler s;
    ASSERT_TRUE (s.loaded && s.compiled);

    s.runOnScriptThread (R"(
        var seen = 0;
        var readable = 0;

        var list = Sampler.createSelectionWithFilter (function (sample)
        {
            Probe.reached();
            seen += 1;

            var rootNote = sample.get (Sampler.Root);

            if (rootNote >= 40)
                readable += 1;

            return isDefined (rootNote);
        });

        var answer = seen + " " + readable + " " + list.length + " " + Sampler.createSelection (".*");
    )");

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s.probe->reachedOnce.load() || s.finished.load(); }, 5000));
    ASSERT_FALSE (s.finished.load()) << s.answer;
    s.removeSampler();

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s.finished.load(); }, 10000));

    EXPECT_EQ (s.answer, juce::String (RemovableSampler::numSounds) + " 0 0 undefined");
}

// A long SFZ import holds the script thread; the sampler is removed meanwhile. The import may
// not hand its map to a sampler that is going: the load lands on the sampler only while it
// exists, and nothing touches it after it is deleted.
TEST (SamplerRemovalConcurrency, ASamplerRemovedWhileAnSfzImportParsesIsNeverLoadedAfterItGoes)
{
    RemovableSampler s;
    ASSERT_TRUE (s.loaded && s.compiled);

    // Many regions: a parse that lasts far longer than the removal.
    juce::MemoryOutputStream text;

    for (int i = 0; i < 12000; ++i)
        text << "<region> sample=" << s.file.getFileName() << " lokey=" << (i % 128) << " hikey=127 pitch_keycenter=60\n";

    const auto sfz = s.folder.getChildFile ("long.sfz");
    ASSERT_TRUE (sfz.replaceWithText (text.toString()));

    s.runOnScriptThread ("Probe.signal(); var answer = Sampler.loadSfzFile (\"" + sfz.getFullPathName() + "\");");

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s.probe->reachedOnce.load() || s.finished.load(); }, 5000));
    ASSERT_FALSE (s.finished.load()) << s.answer;
    s.removeSampler();

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s.finished.load(); }, 20000));

    // Whatever the loading thread had queued has run by now.
    testing::runMessageLoopFor (300);
    EXPECT_EQ (s.answer, juce::String ("Unknown error"));
}

} // namespace sampler_removal_tests
} // namespace orvo
