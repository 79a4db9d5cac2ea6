/*
 * Checks that work deferred by the controller runs only while the audio is suspended, and that the
 * audio comes back afterwards. A simulated audio thread steps the kill-state machine while the
 * test thread issues a request. Modules and a chain listener write the state they see into a
 * shared observation, which the test thread polls through atomics. Two further tests queue a
 * failing or aborted call ahead of a second one and check that the queue moves on and no ticket is
 * left over.
 */
#include "tests/engine/main_controller/support/ManagerAudioSimulation.h"
#include "tests/engine/main_controller/support/TreeopsTestModules.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvo;
using namespace orvo::testing;

namespace
{

using Handler = MainController::KillStateHandler;

/** What a module saw of the kill-state machine while a deferred job worked on it. A job
    touches the module several times: the first state other than Suspended is kept, so that
    one touch while the audio may render is never hidden by a later one.
*/
struct JobObservation
{
    // The value -1 means that no job has touched a module yet; otherwise it is a kill-state value
    // cast to int.
    std::atomic<int> stateWhenTouched { -1 };
    std::atomic<bool> touchedOffTheTestThread { false };
    // Taken when the observation is constructed, so it has to be created on the thread that runs
    // the test.
    juce::Thread::ThreadID testThread = juce::Thread::getCurrentThreadId();

    void record (MainController& mc)
    {
        // Setting up and tearing down the controller on the test thread also prepares and deletes
        // modules; those touches say nothing about a job and are dropped.
        if (juce::Thread::getCurrentThreadId() == testThread)
            return;

        const auto state = (int) mc.getKillStateHandler().getState();
        auto previous = stateWhenTouched.load();

        // The loop replaces -1 or Suspended and stops at anything else. Suspended followed by
        // Clear ends as Clear, and Clear followed by Suspended stays Clear. A failed exchange
        // reloads previous, so the condition is checked again against the value another thread has
        // just written.
        while ((previous == -1 || previous == (int) Handler::Suspended)
               && ! stateWhenTouched.compare_exchange_weak (previous, state))
        {
        }

        // Set after the state, so a test that sees this flag also finds the recorded state in
        // place.
        touchedOffTheTestThread.store (true);
    }
};

/** A generator that tells the observation when a job prepares or deletes it. */
class ObservedSynth  : public PresetsTestSynth
{
public:
    ObservedSynth (MainController* mc, const juce::String& id, JobObservation& o)
        : PresetsTestSynth (mc, id), observation (o)
    {
    }

    ~ObservedSynth() override
    {
        observation.record (*getMainController());
    }

    void prepareToPlay (double newSampleRate, int newBlockSize) override
    {
        observation.record (*getMainController());
        PresetsTestSynth::prepareToPlay (newSampleRate, newBlockSize);
    }

private:
    // Used as late as the destructor, so the observation must outlive the controller that holds
    // this module.
    JobObservation& observation;
};

/** Tells the observation when a job removes a generator from the main chain. */
struct ObservingChainListener  : public Chain::Handler::Listener
{
    ObservingChainListener (MainController& c, JobObservation& o) : mc (c), observation (o) {}

    void processorChanged (Chain::Handler::EventType, Processor*) override    { observation.record (mc); }

    MainController& mc;
    JobObservation& observation;
};

/** Plays the audio callback's kill-state step every few milliseconds and counts the chunks it
    may render. The steps are far apart so that a job which does not wait for the suspension
    runs before the audio side could have suspended. Declare it after the controller, so it
    stops first.
*/
class CountingAudioThread
{
public:
    static constexpr int stepIntervalMs = 10;

    explicit CountingAudioThread (MainController& mc)
        : thread ([this, &mc]
          {
              while (! shouldStop.load())
              {
                  // A true result stands for permission to render, so the counter stands still
                  // while the machine is suspended.
                  if (mc.getKillStateHandler().handleKillState())
                      ++numRenderedChunks;

                  std::this_thread::sleep_for (std::chrono::milliseconds (stepIntervalMs));
              }

              // Runs on the simulated audio thread itself, as its last action before it ends.
              mc.getKillStateHandler().removeThreadIdFromAudioThreadList();
          })
    {
        // The constructor returns only after the wait for running audio, so a request made
        // afterwards meets an engine that has to be suspended first.
        waitFor ([&] { return mc.getKillStateHandler().isAudioRunning(); });
    }

    ~CountingAudioThread()
    {
        // The flag must be set before the join, or the loop would never end. The controller has to
        // be alive until the join returns, because the loop calls its handler.
        shouldStop.store (true);
        thread.join();
    }

    std::atomic<int> numRenderedChunks { 0 };

private:
    std::atomic<bool> shouldStop { false };
    // Declared last, because members are initialised in order: the lambda may read shouldStop and
    // numRenderedChunks as soon as the thread starts.
    std::thread thread;
};

/** A request of the controller that the kill-state handler defers, and what it leaves. */
struct DeferredCase
{
    const char* name;
    std::function<void (TreeopsTestController&)> request;
    // Judged from the controller's visible result, after the job has given its ticket back.
    std::function<bool (TreeopsTestController&)> isDone;
};

// Describes a container without any children, so loading it replaces the modules that were there,
// including an observed one.
juce::ValueTree makeContainerTree (const juce::String& id)
{
    juce::ValueTree tree ("Processor");
    tree.setProperty ("Type", "SynthChain", nullptr);
    tree.setProperty ("ID", id, nullptr);
    return tree;
}

// Each request must make a job prepare, delete or announce a generator, or the observation would
// stay empty and the test would time out. The addition case expects three children: the one the
// controller starts with, the observed generator and the added one.
const DeferredCase deferredCases[] = {
    { "module-tree load",
      [] (TreeopsTestController& mc) { mc.loadPresetFromValueTree (makeContainerTree ("Loaded")); },
      [] (TreeopsTestController& mc) { return mc.getMainSynthChain()->getId() == "Loaded"; } },
    { "controller reset",
      [] (TreeopsTestController& mc) { mc.clearPreset (juce::dontSendNotification); },
      [] (TreeopsTestController& mc) { return mc.numChildren() == 0; } },
    { "module addition and its rebuild",
      [] (TreeopsTestController& mc)
      {
          auto* chain = mc.getMainSynthChain();
          mc.addProcessorAsync (new PresetsTestSynth (&mc, "Added"), [chain] (Processor* p)
          {
              chain->getHandler()->add (p, nullptr);
              return SafeFunctionCall::OK;
          });
      },
      [] (TreeopsTestController& mc) { return mc.numChildren() == 3; } },
    { "oversampling swap",
      [] (TreeopsTestController& mc) { mc.setMinimumProcessingRate (2.5 * 44100.0); },
      [] (TreeopsTestController& mc) { return mc.getOversamplingFactor() == 2; } },
};

} // namespace

TEST (DeferredJobsConcurrency, EachJobRunsWhileTheAudioIsSuspendedAndTheAudioResumesAfterwards)
{
    for (const auto& c : deferredCases)
    {
        SCOPED_TRACE (c.name);

        // Declared before the controller, so it is still there when the controller's destruction
        // deletes an observed generator.
        JobObservation observation;
        TreeopsTestController mc;
        mc.prepareToPlay (44100.0, 512);
        // Added before the audio thread exists and from the test thread, so this step leaves no
        // record.
        mc.getMainSynthChain()->getHandler()->add (new ObservedSynth (&mc, "Observed", observation), nullptr);

        ObservingChainListener chainListener (mc, observation);
        mc.getMainSynthChain()->getHandler()->addListener (&chainListener);
        auto& handler = mc.getKillStateHandler();

        {
            // The inner scope ends the audio thread before the listener is removed and the
            // controller is destroyed.
            CountingAudioThread audio (mc);
            // More than two rendered chunks prove that the audio was really running when the
            // request arrives.
            ASSERT_TRUE (waitFor ([&] { return audio.numRenderedChunks.load() > 2; }));

            c.request (mc);

            // Waiting for the touch first keeps the next wait from being satisfied by the idle
            // state that existed before the job.
            ASSERT_TRUE (waitFor ([&] { return observation.touchedOffTheTestThread.load(); }));

            // The job has given its ticket back once it is over.
            ASSERT_TRUE (waitFor ([&] { return handler.getNumPendingTickets() == 0 && handler.getState() == Handler::Clear; }));
            EXPECT_EQ (observation.stateWhenTouched.load(), (int) Handler::Suspended);
            EXPECT_TRUE (c.isDone (mc));
            // The count is sampled after the state is Clear again, so the chunks awaited next can
            // only have been rendered after the job.
            const auto renderedAfterTheJob = audio.numRenderedChunks.load();
            EXPECT_TRUE (waitFor ([&] { return audio.numRenderedChunks.load() > renderedAfterTheJob + 2; }))
                << "the audio did not resume";
        }

        mc.getMainSynthChain()->getHandler()->removeListener (&chainListener);
    }
}

TEST (DeferredJobsConcurrency, SwitchingTheOversamplingBackToOneRemovesItWhileTheAudioIsSuspended)
{
    JobObservation observation;
    TreeopsTestController mc;
    mc.prepareToPlay (44100.0, 512);
    mc.getMainSynthChain()->getHandler()->add (new ObservedSynth (&mc, "Observed", observation), nullptr);

    CountingAudioThread audio (mc);

    mc.setMinimumProcessingRate (3.0 * 44100.0);
    // The first swap must be finished and the machine Clear again before the observation is reset;
    // otherwise a late touch of that swap could be taken for one of the second.
    ASSERT_TRUE (waitFor ([&] { return mc.getOversamplingFactor() == 4; }));
    ASSERT_TRUE (waitFor ([&] { return mc.getKillStateHandler().getState() == Handler::Clear; }));

    observation.touchedOffTheTestThread.store (false);
    // With -1 back in place, record() accepts the next state it sees. Without the reset, the check
    // below could pass on the Suspended left by the first swap.
    observation.stateWhenTouched.store (-1);
    mc.setMinimumProcessingRate (1.5 * 44100.0);

    ASSERT_TRUE (waitFor ([&] { return observation.touchedOffTheTestThread.load() && mc.getOversamplingFactor() == 1; }));
    ASSERT_TRUE (waitFor ([&] { return mc.getKillStateHandler().getNumPendingTickets() == 0; }));
    EXPECT_EQ (observation.stateWhenTouched.load(), (int) Handler::Suspended);
    EXPECT_TRUE (waitFor ([&] { return mc.getKillStateHandler().getState() == Handler::Clear; }));
}

TEST (DeferredJobsConcurrency, AFailedModuleTreeLoadLetsTheJobsBehindItRunAndTheAudioResume)
{
    TreeopsTestController mc;
    mc.prepareToPlay (44100.0, 512);
    auto& handler = mc.getKillStateHandler();
    auto* chain = mc.getMainSynthChain();

    CountingAudioThread audio (mc);
    ASSERT_TRUE (waitFor ([&] { return audio.numRenderedChunks.load() > 2; }));

    // The queued lambda holds its own shared pointer, so the job lives on in the queue while the
    // test keeps access to its stages.
    auto job = std::make_shared<TreeopsRecordingJob> (mc, makeContainerTree ("Broken"));
    job->failAtStage = ModuleTreeRebuildJob::buildingModulesMessage;
    std::atomic<bool> nextJobRan { false };

    // Queued together, so the second waits behind the load that fails.
    mc.getSampleManager().addDeferredFunction (chain, [job] (Processor*) { return job->run(); });
    mc.getSampleManager().addDeferredFunction (chain, [&nextJobRan] (Processor*)
    {
        nextJobRan.store (true);
        return SafeFunctionCall::OK;
    });

    EXPECT_TRUE (waitFor ([&] { return nextJobRan.load(); })) << "the job behind the failed load never ran";
    // A failed job must return its ticket like a successful one; a ticket left over would keep
    // this wait from succeeding.
    EXPECT_TRUE (waitFor ([&] { return handler.getNumPendingTickets() == 0 && handler.getState() == Handler::Clear; }))
        << "the audio stays suspended";
    // Confirms that the load got as far as the stage where it was told to fail, so the test did
    // not pass on a job that ended earlier.
    EXPECT_TRUE (job->stages.contains (ModuleTreeRebuildJob::buildingModulesMessage));
}

TEST (DeferredJobsConcurrency, AnAbortedDeferredCallGivesItsTicketBackAndTheCallsBehindItRun)
{
    TreeopsTestController mc;
    mc.prepareToPlay (44100.0, 512);
    auto& handler = mc.getKillStateHandler();
    auto* chain = mc.getMainSynthChain();

    CountingAudioThread audio (mc);
    ASSERT_TRUE (waitFor ([&] { return audio.numRenderedChunks.load() > 2; }));

    std::atomic<bool> nextCallRan { false };

    // Here the call itself reports Aborted, without a rebuild job around it, so the ticket
    // handling of the plain deferred call is what counts.
    mc.getSampleManager().addDeferredFunction (chain, [] (Processor*) { return SafeFunctionCall::Aborted; });
    mc.getSampleManager().addDeferredFunction (chain, [&nextCallRan] (Processor*)
    {
        nextCallRan.store (true);
        return SafeFunctionCall::OK;
    });

    EXPECT_TRUE (waitFor ([&] { return nextCallRan.load(); })) << "the call behind the aborted one never ran";
    EXPECT_TRUE (waitFor ([&] { return handler.getNumPendingTickets() == 0 && handler.getState() == Handler::Clear; }))
        << "the audio stays suspended";
}
