#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo::testing
{
namespace
{
    /** What happened to a module, kept outside it so that it can be read once it is gone. */
    struct DestructionRecord
    {
        std::atomic<bool> destroying { false };
        std::atomic<int> numChanges { 0 };
        std::atomic<int> numChangesDuringDestruction { 0 };
    };

    /** A sound generator whose destructor takes 100 ms, long enough for macro passes to meet it. */
    class SlowlyDestroyedSynth  : public ModulatorSynth
    {
    public:
        SlowlyDestroyedSynth (MainController* mc, const juce::String& id, DestructionRecord& r)
            : ModulatorSynth (mc, id, 1), record (r)
        {
            completeChainSetup();
        }

        ~SlowlyDestroyedSynth() override
        {
            record.destroying = true;
            juce::Thread::sleep (100);
        }

        juce::Identifier getType() const override          { return "SlowlyDestroyedSynth"; }
        juce::String getDescription() const override       { return "a generator that takes its time to go"; }

        void renderSynthBlock (juce::AudioBuffer<float>&, const OrvoEventBuffer&) override {}

        void applyAttribute (int index, float newValue) override
        {
            if (record.destroying.load())
                record.numChangesDuringDestruction.fetch_add (1);

            record.numChanges.fetch_add (1);
            ModulatorSynth::applyAttribute (index, newValue);
        }

    private:
        DestructionRecord& record;
    };
}

TEST (ModuleRemovalConcurrency, AMacroNeverReachesAModuleThatIsBeingDestroyed)
{
    AutomationTestController mc;
    auto& chain = *mc.getMainSynthChain();
    mc.getMacroManager().setMacroChain (&chain);

    DestructionRecord record;
    auto* slow = new SlowlyDestroyedSynth (&mc, "Slow", record);
    chain.getHandler()->add (slow, nullptr);
    chain.connectParameterToMacro (0, "Slow", ModulatorSynth::Gain, slow->getParameterId (ModulatorSynth::Gain).toString(),
                                   {}, juce::NormalisableRange<double> (0.0, 1.0), false);

    // A second thread moves the macro all the time, as a controller or a script would.
    std::atomic<bool> stop { false };

    std::thread macroThread ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
            chain.setMacroControl (0, (float) (i % 128), juce::dontSendNotification);
    });

    ASSERT_TRUE (runMessageLoopUntil ([&] { return record.numChanges.load() > 0; }));

    mc.removeProcessorAsync (slow, [&chain] (Processor* p)
    {
        chain.getHandler()->remove (p, false);
        return SafeFunctionCall::OK;
    });

    const bool wasDestroyed = runMessageLoopUntil ([&] { return record.destroying.load(); });

    stop = true;
    macroThread.join();

    ASSERT_TRUE (wasDestroyed);
    EXPECT_EQ (record.numChangesDuringDestruction.load(), 0);
}

} // namespace orvo::testing
