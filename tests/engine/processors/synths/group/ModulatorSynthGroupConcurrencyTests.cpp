#include "tests/engine/processors/support/LockHolderThread.h"
#include "tests/engine/processors/support/SynthGroupTestModules.h"

#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/synths/group/ModulatorSynthGroupVoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using namespace orvo::testing;

TEST (SynthGroupConcurrency, ChildrenComeAndGoWhileTheAudioThreadPlaysNotes)
{
    SynthGroupTestRig rig (8, 64);
    auto& killState = rig.mc.getKillStateHandler();

    // The rig's first callback ran on this thread; from here on it is the message thread.
    killState.removeThreadIdFromAudioThreadList();

    rig.addChild ("Resident");
    rig.group->setLive (true);

    std::atomic<bool> stop { false };
    std::atomic<int> numBlocks { 0 };

    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> output (2, 64);
        std::uint16_t eventId = 1;

        for (int block = 0; ! stop.load(); ++block)
        {
            // As the audio callback does: the kill state first, then rendering under the lock.
            if (! killState.handleKillState())
            {
                std::this_thread::yield();
                continue;
            }

            const juce::ScopedLock sl (rig.mc.getLock());

            OrvoEventBuffer events;

            if (block % 4 == 0)
                events.addEvent (SynthGroupTestRig::makeNote (true, 60 + block % 12, 8, ++eventId));
            else if (block % 4 == 2)
                events.addEvent (SynthGroupTestRig::makeNote (false, 60 + (block - 2) % 12, 16, eventId));

            output.clear();
            rig.group->renderSynthBlock (output, events);
            numBlocks.fetch_add (1);
        }

        killState.removeThreadIdFromAudioThreadList();
    });

    for (int i = 0; i < 100; ++i)
    {
        auto* child = new SynthGroupTestSynth (&rig.mc, "Visitor" + juce::String (i), 4);
        rig.group->getHandler()->add (child, nullptr);

        std::this_thread::yield();

        rig.group->getHandler()->remove (child, true);
    }

    // The FM checks of the changes run on the loading thread once the audio has suspended;
    // the group must outlive them.
    auto& sampleManager = rig.mc.getSampleManager();
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while ((numBlocks.load() < 50 || sampleManager.hasPendingFunction (rig.group.get())
             || killState.getNumPendingTickets() > 0)
           && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();

    stop.store (true);
    audioThread.join();

    rig.group->setLive (false);

    EXPECT_GE (numBlocks.load(), 50);
    EXPECT_FALSE (sampleManager.hasPendingFunction (rig.group.get()));
    EXPECT_EQ (rig.group->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (static_cast<ModulatorSynthGroupVoice*> (rig.group->getVoice (0))->getChildSynths().size(), 1);
}

/** A stand-in child whose juce::Synthesiser lock a test can hold. */
class LockableGroupChild  : public SynthGroupTestSynth
{
public:
    using SynthGroupTestSynth::SynthGroupTestSynth;

    const juce::CriticalSection& getSynthesiserLock() const noexcept   { return lock; }
};

TEST (SynthGroupConcurrency, KillingTheVoicesNeverWaitsForAChildSynthesiserLock)
{
    SynthGroupTestRig rig (8, 64);
    auto* child = new LockableGroupChild (&rig.mc, "Child");
    rig.group->getHandler()->add (child, nullptr);
    rig.render ({ SynthGroupTestRig::makeNote (true, 60, 0, 1) });

    LockHolderThread holder (child->getSynthesiserLock());

    // The audio thread kills every voice when the engine suspends it.
    EXPECT_TRUE (holder.runsWithoutWaiting ([&] { rig.group->killAllVoices(); }))
        << "the audio thread waited for the child's synthesiser lock";

    EXPECT_TRUE (child->getTestVoice (0)->isBeingKilled());
}

/** A child that notes, as its destructor starts, whether a weak reference that another synth
    holds to it can still reach it.
*/
class WatchedGroupChild  : public SynthGroupTestSynth
{
public:
    WatchedGroupChild (MainController* mc, const juce::String& id, std::atomic<bool>& reachableFlag)
        : SynthGroupTestSynth (mc, id, 4), reachable (reachableFlag)
    {
        watcher = this;
    }

    ~WatchedGroupChild() override
    {
        reachable.store (watcher.get() != nullptr);
    }

    juce::WeakReference<Processor> watcher;
    std::atomic<bool>& reachable;
};

TEST (SynthGroupConcurrency, AChildIsUnreachableThroughWeakReferencesBeforeItIsFreed)
{
    // Modules of other synths (global modulators) follow weak references to the modules of a
    // child on the audio thread, under the audio lock; the child must read as gone before
    // any of its members are freed, whether it is removed alone or with all its siblings.
    for (const bool clearAll : { false, true })
    {
        SCOPED_TRACE (clearAll ? "clear" : "remove");

        SynthGroupTestRig rig (8, 64);
        rig.mc.getKillStateHandler().removeThreadIdFromAudioThreadList();
        rig.group->setLive (true);

        std::atomic<bool> reachableWhileDeleted { false };
        auto* child = new WatchedGroupChild (&rig.mc, "Watched", reachableWhileDeleted);
        rig.group->getHandler()->add (child, nullptr);

        juce::WeakReference<Processor> reference (child);
        std::atomic<bool> stop { false };
        std::atomic<int> numReads { 0 };

        std::thread reader ([&]
        {
            while (! stop.load())
            {
                const juce::ScopedLock sl (rig.mc.getLock());

                if (auto* p = reference.get())
                    if (p->getId().isEmpty())
                        break;

                numReads.fetch_add (1);
            }
        });

        while (numReads.load() < 100)
            std::this_thread::yield();

        if (clearAll)
            rig.group->getHandler()->clear();
        else
            rig.group->getHandler()->remove (child, true);

        stop.store (true);
        reader.join();
        rig.group->setLive (false);

        EXPECT_FALSE (reachableWhileDeleted.load());
        EXPECT_EQ (rig.group->getHandler()->getNumProcessors(), 0);
    }
}

} // namespace
} // namespace orvo
