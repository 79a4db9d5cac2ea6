#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace group_manager_removal_tests
{

using testing::ScriptProcessorInstrument;
using Task = JavascriptThreadPool::Task;

/** Lets the script loop for a while: "Clock.started()" marks the loop's start for the test,
    "Clock.running()" is true for the loop's length from then on.
*/
struct Clock  : public ConstScriptingObject
{
    static constexpr juce::uint32 loopMs = 1500;

    explicit Clock (ScriptEngineOwner* owner) : ConstScriptingObject (owner, 0)
    {
        addFunction0 ("started", [] (ApiClass* a) -> juce::var
        {
            auto& c = *static_cast<Clock*> (a);
            c.startMs.store (juce::Time::getMillisecondCounter());
            c.isStarted.store (true);
            return juce::var::undefined();
        });

        addFunction0 ("running", [] (ApiClass* a) -> juce::var
        {
            auto& c = *static_cast<Clock*> (a);
            return juce::Time::getMillisecondCounter() - c.startMs.load() < loopMs;
        });
    }

    juce::Identifier getObjectName() const override     { static const juce::Identifier id ("Clock"); return id; }

    std::atomic<juce::uint32> startMs { 0 };
    std::atomic<bool> isStarted { false };
};

/** A sampler in the main chain whose map has a custom layer "Articulation" of three groups,
    and a script processor inside it whose code runs on the instrument's script thread. The
    test removes the sampler on the message thread, as an editor or the builder does.
*/
struct RemovableGroupedSampler
{
    static constexpr int numSounds = 3;

    RemovableGroupedSampler()
    {
        auto info = previousInfo;
        info.companyName = "orvo-group-removal-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = "Test Product";
        ProjectInfo::set (info);
        FrontendHandler::getSampleLocation().createDirectory();

        registerModuleTypes();
        installScriptProcessors (instrument);

        sampler = new ModulatorSampler (&instrument, "Sampler", 8);
        instrument.getMainSynthChain()->getHandler()->add (sampler, nullptr);

        juce::ValueTree map ("samplemap");
        map.setProperty ("ID", "Grouped", nullptr);

        juce::ValueTree layers (SampleMap::Ids::Layers);
        juce::ValueTree articulation ("Layer");
        articulation.setProperty ("type", "Custom", nullptr);
        articulation.setProperty ("id", "Articulation", nullptr);
        articulation.setProperty ("tokens", "a,b,c", nullptr);
        layers.appendChild (articulation, nullptr);
        map.appendChild (layers, nullptr);

        for (int i = 0; i < numSounds; ++i)
        {
            const auto name = juce::String::charToString ((juce::juce_wchar) ('a' + i));
            const auto wav = testing::writeSampleFile (FrontendHandler::getSampleLocation(), { "wav", 2, 16 },
                                                       testing::createTestSignal (2, 4096), name);

            auto sample = ModulatorSamplerSound::createSampleTree (60 + i, 60 + i, 60 + i, 0, 127, 1);
            sample.setProperty (SampleIds::FileName, "{PROJECT_FOLDER}" + wav.getFileName(), nullptr);
            sample.setProperty (SampleIds::RRGroup, i + 1, nullptr);
            map.appendChild (sample, nullptr);
        }

        sampler->loadSampleMapFromValueTree (map);
        loaded = testing::runMessageLoopUntil ([this] { return numLoadedSounds() == numSounds; }, 10000)
                  && sampler->getGroupManager() != nullptr;

        script = new JavascriptMidiProcessor (&instrument, "Script");
        script->setOwnerSynth (sampler);
        sampler->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("const var gm = Sampler.getComplexGroupManager();"));
        script->compileScript ([this] (const JavascriptProcessor::SnippetResult& r) { compiled = r.r.wasOk(); });
        testing::runMessageLoopUntil ([this] { return compiled; }, 5000);

        clock = new Clock (script);
        script->getScriptEngine()->registerApiClass (clock);
    }

    ~RemovableGroupedSampler()
    {
        removeSampler();
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previousInfo);
    }

    int numLoadedSounds()
    {
        const LockHelpers::ScopedTypeLock sl (&instrument, LockHelpers::SampleLock);
        return sampler != nullptr ? sampler->getNumSounds() : 0;
    }

    /** Runs the statements on the script thread; the text of "answer" lands in `answer`. */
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

    /** Out of the chain and deleted, on the message thread. */
    void removeSampler()
    {
        if (sampler != nullptr)
            instrument.getMainSynthChain()->getHandler()->remove (std::exchange (sampler, nullptr), true);
    }

    const ProjectInfo previousInfo = ProjectInfo::get();
    testing::TestInstrumentProcessor instrument;
    ModulatorSampler* sampler = nullptr;
    JavascriptMidiProcessor* script = nullptr;
    Clock* clock = nullptr;
    bool loaded = false, compiled = false;
    juce::String answer;
    std::atomic<bool> finished { false };
};

// The script calls the handle in a loop while the message thread removes the sampler. Each
// call either finds the whole sampler (its removal waits for the call) or none: the loop's
// calls after the removal read as "no manager". Without that, the calls read the manager of
// a sampler already half torn down (the sanitizer presets stop on it).
TEST (ComplexGroupManagerRemovalConcurrency, CallsOnTheHandleWhileTheSamplerIsRemovedFindItWholeOrGone)
{
    RemovableGroupedSampler s;
    ASSERT_TRUE (s.loaded && s.compiled);

    s.runOnScriptThread (R"(
        var rounds = 0;
        var whole = 0;
        Clock.started();

        while (Clock.running())
        {
            rounds += 1;

            var n = gm.getNumGroupsInLayer (0);
            gm.getLayerIndex ("Articulation");
            gm.getLayerProperty (0, "tokens");
            gm.setActiveGroup (0, rounds % 3);
            gm.createNoteMap (0);
            gm.isNoteNumberMapped (0, 61);
            gm.delayGroupEvent (0, 1, 10);
            gm.addGroupEventStartOffset (0, 1, 10);
            gm.fadeInGroupEvent (0, 1, 10, 0);
            gm.setFixedGroupEventLength (0, 1, 100);
            gm.fadeOutGroupEvent (0, 1, 10);
            gm.setGroupVolume (0, 1, 0.5);
            gm.getCurrentPeak (0, 1, 1);

            if (n == 3)
                whole += 1;
        }

        var answer = (rounds > whole) + " " + gm.getNumGroupsInLayer (0) + " " + gm.getLayerIndex ("Articulation")
                       + " " + isDefined (gm.getLayerProperty (0, "tokens"));
    )");

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s.clock->isStarted.load() || s.finished.load(); }, 5000));
    ASSERT_FALSE (s.finished.load()) << s.answer;
    juce::Thread::sleep (50);
    s.removeSampler();

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s.finished.load(); }, 20000));

    // Calls made once the removal had begun found no manager.
    EXPECT_EQ (s.answer, "1 0 -1 0");
}

// Another thread's job on the sampler keeps its removal waiting after the removal has begun;
// a handle call made then must find no manager, since the removal does not wait for a call
// that starts after it began. Without the claim the call read the manager of the sampler
// that was about to be destroyed.
TEST (ComplexGroupManagerRemovalConcurrency, ACallAfterTheRemovalBeganFindsNoManager)
{
    RemovableGroupedSampler s;
    ASSERT_TRUE (s.loaded && s.compiled);

    s.runOnScriptThread ("var answer = gm.getNumGroupsInLayer (0) + \" \" + gm.getLayerIndex (\"Articulation\");");
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s.finished.load(); }, 5000));
    ASSERT_EQ (s.answer, "3 0");
    s.finished.store (false);

    auto& jobs = s.instrument.getProcessorJobRegistry();
    const juce::WeakReference<Processor> samplerReference (s.sampler);
    std::atomic<bool> claimed { false };

    std::thread job ([&]
    {
        const ProcessorJobRegistry::ScopedClaim claim (jobs, samplerReference);
        claimed.store (true);

        // The removal has begun once the sampler can no longer be claimed (the reference is
        // read under the registry's lock, as the removal clears it).
        const auto removalBegan = [&] { return ProcessorJobRegistry::ScopedClaim (jobs, samplerReference).getProcessor() == nullptr; };

        for (int i = 0; i < 500 && ! removalBegan(); ++i)
            juce::Thread::sleep (10);

        s.runOnScriptThread ("var answer = gm.getNumGroupsInLayer (0) + \" \" + gm.getLayerIndex (\"Articulation\");");

        for (int i = 0; i < 500 && ! s.finished.load(); ++i)
            juce::Thread::sleep (10);
    });

    while (! claimed.load())
        juce::Thread::yield();

    s.removeSampler();
    job.join();

    ASSERT_TRUE (s.finished.load());
    EXPECT_EQ (s.answer, "0 -1");
}

} // namespace group_manager_removal_tests
} // namespace orvo
