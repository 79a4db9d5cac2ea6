#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/base/Processor.h"

#include <atomic>
#include <functional>

namespace orvo::testing
{

/** A main controller without a module tree, for the lock and kill-state tests. */
class LocksTestController  : public TestMainController
{
public:
    KillStateHandler& handler()                                     { return getKillStateHandler(); }
};

/** Stand-in for the main chain's voices: after a kill they keep sounding for a given number of
    audio-thread queries, then fall silent.
*/
class LocksTestVoices  : public MainController::KillStateHandler::VoiceHandler
{
public:
    explicit LocksTestVoices (int queriesUntilSilent = 0) : fadeLength (queriesUntilSilent) {}

    void killAllVoices() override               { ++numKills; fadeLeft.store (fadeLength); }
    bool areVoicesActive() const override       { return fadeLeft.fetch_sub (1) > 0; }
    void resetAllVoices() override              { ++numResets; }
    bool isMainChainLive() const override       { return true; }

    const int fadeLength;
    mutable std::atomic<int> fadeLeft { 0 };
    std::atomic<int> numKills { 0 }, numResets { 0 };
};

/** A thread that calls the audio thread's step once per simulated chunk, as the audio callback
    does, and counts the chunks it was allowed to render.
*/
class SimulatedAudioThread  : public juce::Thread
{
public:
    explicit SimulatedAudioThread (MainController::KillStateHandler& h,
                                   std::function<void (bool rendered)> onChunk = {})
        : juce::Thread ("Simulated Audio"), handler (h), chunkCallback (std::move (onChunk))
    {
    }

    ~SimulatedAudioThread() override    { stopThread (2000); }

    void run() override
    {
        while (! threadShouldExit())
        {
            const auto rendered = handler.handleKillState();

            if (rendered)
                ++numRenderedChunks;

            if (chunkCallback)
                chunkCallback (rendered);

            ++numChunks;
            juce::Thread::sleep (1);
        }
    }

    /** Waits (bounded) until at least n more chunks have passed. */
    bool waitForChunks (int n, int timeoutMs = 2000) const
    {
        const auto target = numChunks.load() + n;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (numChunks.load() < target)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    MainController::KillStateHandler& handler;
    std::function<void (bool)> chunkCallback;
    std::atomic<int> numChunks { 0 }, numRenderedChunks { 0 };
};

/** Polls a condition from a thread that is not the message thread (bounded). */
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return condition();

        juce::Thread::sleep (1);
    }

    return true;
}

/** A module without attributes, the target of kill-state jobs in tests. */
class LocksTestProcessor  : public Processor
{
public:
    LocksTestProcessor (MainController* mc, const juce::String& processorId)
        : Processor (mc, processorId, 1)
    {
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override   { return nullptr; }
    juce::Identifier getType() const override                          { return "LocksTestProcessor"; }
    float getAttribute (int) const override                            { return 0.0f; }
    Processor* getChildProcessor (int) override                        { return nullptr; }
    const Processor* getChildProcessor (int) const override            { return nullptr; }
    int getNumChildProcessors() const override                         { return 0; }
    juce::String getDescription() const override                      { return "lock test module"; }
    void applyAttribute (int, float) override                          {}
};

} // namespace orvo::testing
