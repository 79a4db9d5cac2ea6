/*
 * Exercises the operations that change or refresh the whole module tree: loading a container,
 * clearing, compiling all scripts, resetting the notes and reconnecting runtime targets. No audio
 * thread runs, so results can be checked right after each call, without waiting. Small recording
 * types note windows, calls and their order. The last test adds a second thread that tries to
 * delete a module while it is being reconnected, and reads the outcome from static members,
 * because the module itself is gone by then.
 */
#include "tests/engine/main_controller/support/TreeopsTestModules.h"
#include "engine/processors/base/RuntimeTargetHolder.h"
#include "engine/project/ui/MessageWithIcon.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{
    /** Records the message windows instead of showing them. */
    struct ScopedWindowRecorder
    {
        // The provider captures this object, so the recorder must stay where it is until its
        // destructor has replaced the provider.
        ScopedWindowRecorder()
        {
            MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String&)
            {
                titles.add (title);
                return juce::var();
            });
        }

        ~ScopedWindowRecorder()    { MessageWithIcon::setAnswerProvider ({}); }

        juce::StringArray titles;
    };

    juce::ValueTree makeProcessorTree (const juce::String& type, const juce::String& id)
    {
        juce::ValueTree tree ("Processor");
        tree.setProperty ("Type", type, nullptr);
        tree.setProperty ("ID", id, nullptr);
        return tree;
    }

    juce::ValueTree wrap (const juce::Identifier& type, const juce::ValueTree& child)
    {
        juce::ValueTree tree (type);
        tree.addChild (child, -1, nullptr);
        return tree;
    }
}

//==============================================================================
// The engine is stopped in these tests, so the kill-state handler runs every job at once.

TEST (ModuleTreeOperations, LoadContainerPresetLoadsOnlyContainers)
{
    // An expected ID of "Before" means that the tree was refused and the old chain kept. The
    // snippet case wraps a container in another root, which the load has to look inside.
    const struct
    {
        const char* name;
        juce::ValueTree tree;
        const char* expectedChainId;
        bool expectWindow;
    } cases[] = {
        { "invalid tree",         juce::ValueTree(),                                                     "Before",        true  },
        { "sampler",              makeProcessorTree ("ModulatorSampler", "Sampler"),                     "Before",        false },
        { "other root",           juce::ValueTree ("Preset"),                                            "Before",        false },
        { "container",            makeProcessorTree ("SynthChain", "Loaded Chain"),                      "Loaded Chain",  false },
        { "snippet",              wrap ("extended_snippet", makeProcessorTree ("SynthChain", "Snippet")), "Snippet",       false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Created before the controller, so it also outlives it and still catches a window raised
        // during the controller's destruction.
        ScopedWindowRecorder windows;
        TreeopsTestController mc;
        mc.getMainSynthChain()->setId ("Before");

        mc.loadContainerPreset (c.tree);

        EXPECT_EQ (mc.getMainSynthChain()->getId(), juce::String (c.expectedChainId));
        // A refused tree leaves the one child the controller starts with. The accepted trees
        // describe empty containers, so none is left.
        EXPECT_EQ (mc.numChildren(), juce::String (c.expectedChainId) == "Before" ? 1 : 0);

        // Only the invalid tree raises a window; the sampler and the foreign root are refused
        // silently.
        if (c.expectWindow)
            EXPECT_EQ (windows.titles, juce::StringArray ("No valid container"));
        else
            EXPECT_TRUE (windows.titles.isEmpty());
    }
}

TEST (ModuleTreeOperations, ClearPresetEmptiesTheTreeAndResetsSharedState)
{
    TreeopsTestController mc;
    TreeopsChangeListener changes;
    mc.getProcessorChangeHandler().addProcessorChangeListener (&changes);

    // Each of these values differs from what is expected after the clear, so a reset that was
    // skipped would show up below.
    mc.getGlobalVariableObject()->setProperty ("counter", 3);
    mc.getKeyboardState().setColourForSingleKey (60, juce::Colours::red);
    mc.getMasterClock().setSyncMode (MasterClock::InternalOnly);
    mc.prepareToPlay (48000.0, 256);

    mc.clearPreset (juce::dontSendNotification);

    EXPECT_EQ (mc.numChildren(), 0);
    EXPECT_FALSE (mc.getGlobalVariableObject()->hasProperty ("counter"));
    EXPECT_FALSE (mc.getKeyboardState().isColourDefinedForKey (60));
    EXPECT_EQ (mc.getMasterClock().getSyncMode(), MasterClock::Inactive);
    // The audio settings are not part of the reset: the block size given to prepareToPlay must
    // survive it.
    EXPECT_EQ (mc.getMaximumBlockSize(), 256);

    // The message thread hears both changes at once: the tree went, then it was rebuilt.
    const std::vector<int> expected { MainController::ProcessorChangeHandler::TreeCleared,
                                      MainController::ProcessorChangeHandler::ProcessorsAdded };
    // Both events are expected although clearPreset was called with dontSendNotification, and
    // their order matters to the comparison.
    EXPECT_EQ (changes.events, expected);

    // The listener was declared after the controller and is destroyed first, so it has to be
    // unregistered here.
    mc.getProcessorChangeHandler().removeProcessorChangeListener (&changes);
}

TEST (ModuleTreeOperations, CompileAllScriptsCompilesEveryScriptAndKeepsGlobalNames)
{
    TreeopsTestController mc;
    auto* first = new TreeopsTestScript (&mc, "First");
    auto* second = new TreeopsTestScript (&mc, "Second");
    mc.getMainSynthChain()->getHandler()->add (first, nullptr);
    mc.getMainSynthChain()->getHandler()->add (second, nullptr);

    mc.getGlobalVariableObject()->setProperty ("shared", 42);

    mc.compileAllScripts();

    EXPECT_EQ (first->numCompiles, 1);
    EXPECT_EQ (second->numCompiles, 1);
    // Compiling keeps the global's name but drops its value: "shared" still exists, yet 42 has
    // become undefined. Clearing the preset, in contrast, removes the name as well.
    EXPECT_TRUE (mc.getGlobalVariableObject()->hasProperty ("shared"));
    EXPECT_TRUE (mc.getGlobalVariableObject()->getProperty ("shared").isUndefined());
}

TEST (ModuleTreeOperations, CompileAllScriptsDoesNothingWhileTheCompileSwitchIsOff)
{
    TreeopsTestController mc;
    auto* script = new TreeopsTestScript (&mc, "Script");
    mc.getMainSynthChain()->getHandler()->add (script, nullptr);
    mc.getGlobalVariableObject()->setProperty ("shared", 42);

    mc.setScriptCompilationEnabled (false);
    mc.compileAllScripts();

    // With the switch off, the globals must stay untouched too, so the value is still 42 and not
    // undefined.
    EXPECT_EQ (script->numCompiles, 0);
    EXPECT_EQ ((int) mc.getGlobalVariableObject()->getProperty ("shared"), 42);

    mc.setScriptCompilationEnabled (true);
    mc.compileAllScripts();
    EXPECT_EQ (script->numCompiles, 1);
}

TEST (ModuleTreeOperations, AllNotesOffWithResetResetsEveryGeneratorOfTheTree)
{
    TreeopsTestController mc;
    auto* container = new ModulatorSynthChain (&mc, "Container", 8);
    mc.getMainSynthChain()->getHandler()->add (container, nullptr);

    auto* top = new PresetsTestSynth (&mc, "Top");
    auto* nested = new PresetsTestSynth (&mc, "Nested");
    mc.getMainSynthChain()->getHandler()->add (top, nullptr);
    container->getHandler()->add (nested, nullptr);

    // Render states that no longer match the bypass states, as after an interrupted change.
    nested->setBypassed (true, dispatch::DispatchType::sync);
    // Covers the main chain, the interface module, a nested container and generators on two
    // levels, so a reset that stops at direct children fails.
    ModulatorSynth* generators[] = { mc.getMainSynthChain(), mc.ui, container, top, nested };

    // Inverts every render state. The nested generator, which is bypassed, now renders, and the
    // others are the opposite, so the reset has to correct the mismatch in both directions.
    for (auto* g : generators)
        g->setSynthBypassed (! g->isBypassed());

    mc.allNotesOff (true);

    for (auto* g : generators)
        EXPECT_EQ (g->isSynthBypassed(), g->isBypassed()) << g->getId();

    EXPECT_FALSE (mc.isAllNotesOffPending());
}

TEST (ModuleTreeOperations, AllNotesOffWithoutResetOnlyLeavesTheRequest)
{
    // Without a reset the call leaves a pending request. With one the work is done at once, and no
    // request may remain.
    const struct { bool resetVoices; bool expectRequest; } cases[] = { { false, true }, { true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resetVoices);
        TreeopsTestController mc;

        mc.allNotesOff (c.resetVoices);

        EXPECT_EQ (mc.isAllNotesOffPending(), c.expectRequest);
    }
}

namespace
{
    /** A module whose objects hold runtime sources: it records each give-back and request. */
    struct RecordingRuntimeTargetHolder  : public PresetsTestSynth,
                                           public RuntimeTargetHolder
    {
        using PresetsTestSynth::PresetsTestSynth;

        // Both overrides store the call and its argument in step, so entry i of one list belongs
        // to entry i of the other.
        void connectAllRuntimeTargets (Processor* p) override       { calls.add ("connect"); processors.add (p); }
        void disconnectAllRuntimeTargets (Processor* p) override    { calls.add ("disconnect"); processors.add (p); }

        juce::StringArray calls;
        juce::Array<Processor*> processors;
    };
}

TEST (ModuleTreeOperations, CompileAllScriptsReconnectsEveryRuntimeTargetHolderBelowTheChain)
{
    TreeopsTestController mc;
    auto* container = new ModulatorSynthChain (&mc, "Container", 8);
    mc.getMainSynthChain()->getHandler()->add (container, nullptr);

    // One holder sits directly in the main chain and the other one level deeper, to show that the
    // search goes down the tree.
    auto* top = new RecordingRuntimeTargetHolder (&mc, "Top");
    auto* nested = new RecordingRuntimeTargetHolder (&mc, "Nested");
    mc.getMainSynthChain()->getHandler()->add (top, nullptr);
    container->getHandler()->add (nested, nullptr);

    mc.compileAllScripts();

    for (auto* holder : { top, nested })
    {
        // Exactly one disconnect followed by one connect; the reverse order would leave the holder
        // without its sources.
        EXPECT_EQ (holder->calls, juce::StringArray ({ "disconnect", "connect" })) << holder->getId();
        // Each holder has to be passed itself as the processor, in both calls.
        EXPECT_EQ (holder->processors, juce::Array<Processor*> ({ holder, holder }));
    }
}

namespace
{
    /** A holder that another thread removes and deletes as soon as it is asked to give its
        sources back; its destructor takes 300 ms, and its calls note whether it was being
        destroyed already.
    */
    struct RemovedWhileReconnectedHolder  : public PresetsTestSynth,
                                            public RuntimeTargetHolder
    {
        RemovedWhileReconnectedHolder (MainController* mc, const juce::String& id, std::atomic<bool>& destroyingFlag)
            : PresetsTestSynth (mc, id), destroying (destroyingFlag) {}

        ~RemovedWhileReconnectedHolder() override
        {
            // Set as the first thing in the destructor. The sleep then stretches the destruction,
            // so that a call overlapping with it is likely to see the flag.
            destroying = true;
            juce::Thread::sleep (300);
        }

        void disconnectAllRuntimeTargets (Processor*) override
        {
            auto* chain = getMainController()->getMainSynthChain();
            // Removes and deletes this very object from the second thread, while the call on the
            // first thread is still inside it.
            remover = std::thread ([chain, this] { chain->getHandler()->remove (this, true); });

            // the other thread gets every chance to delete this module now
            for (int i = 0; i < 100 && ! destroying.load(); ++i)
                juce::Thread::sleep (2);

            // The loop above waits at most 100 times 2 ms, about 200 ms, and leaves early once the
            // destructor starts. If the deletion is held back, it runs to its end and false is
            // stored here.
            disconnectedWhileDestroyed = destroying.load();
        }

        // Catches a deletion that slips in between the two calls: it would then still be within
        // its 300 ms sleep.
        void connectAllRuntimeTargets (Processor*) override     { connectedWhileDestroyed = destroying.load(); }

        std::atomic<bool>& destroying;
        // Static, because the results and the thread have to outlive the instance that writes
        // them. They are not reset, so they fit a single run of a single test.
        inline static std::atomic<bool> disconnectedWhileDestroyed { false }, connectedWhileDestroyed { false };
        inline static std::thread remover;
    };
}

// Another thread deletes a holder between compileAllScripts' collection and its calls: the
// deletion waits until the holder's reconnection is over.
TEST (ModuleTreeOperationsConcurrency, AHolderDeletedOnAnotherThreadIsNotReconnectedWhileItIsDestroyedConcurrency)
{
    TreeopsTestController mc;
    std::atomic<bool> destroying { false };
    auto* holder = new RemovedWhileReconnectedHolder (&mc, "Holder", destroying);
    mc.getMainSynthChain()->getHandler()->add (holder, nullptr);

    mc.compileAllScripts();

    // The join lets the deletion finish before the checks. It is also needed because the holder's
    // destructor writes to the local flag, and because destroying a thread object that is still
    // joinable terminates the program.
    if (RemovedWhileReconnectedHolder::remover.joinable())
        RemovedWhileReconnectedHolder::remover.join();

    // Shows that the deletion really took place; without it, the two checks below would pass for
    // no reason.
    EXPECT_TRUE (destroying.load()) << "the other thread deleted the holder";
    EXPECT_FALSE (RemovedWhileReconnectedHolder::disconnectedWhileDestroyed.load());
    EXPECT_FALSE (RemovedWhileReconnectedHolder::connectedWhileDestroyed.load());
}
