/*
 * Turns event lists into audio on a render thread by driving the controller's block callback in a
 * loop. All sizes and buffers are fixed before the thread starts. The thread waits until live
 * audio has stopped, registers itself as the export thread, renders pre-roll, content and tail,
 * and leaves the non-realtime mode before the final callback. The lists are emptied while they are
 * rendered and the channels are dropped afterwards, so a further render needs new lists.
 */
#include "engine/main_controller/audio/AudioRendererBase.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/CooperativeThreadStop.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/threading/SuspendHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

namespace
{
constexpr double preRollSeconds = 0.08;
constexpr int minPreRollBlocks = 12;
constexpr int maxPreRollBlocks = 128;
constexpr double progressIntervalMs = 90.0;
constexpr int throttledPauseMs = 60;
constexpr int unthrottledPauseMs = 5;
constexpr int suspensionPollMs = 400;
// Three silent polls of 400 ms, so about 1.2 s without an audio callback, count as a stalled host.
constexpr int stalledHostPolls = 3;
constexpr int stopTimeoutMs = 1000;

void setProcessorNonRealtime (MainController& mc, bool shouldBeNonRealtime)
{
    // The controller need not be an audio processor itself; the sample manager is switched in
    // either case.
    if (auto* p = dynamic_cast<juce::AudioProcessor*> (&mc))
        p->setNonRealtime (shouldBeNonRealtime);

    mc.getSampleManager().setNonRealtime (shouldBeNonRealtime);
    mc.getSampleManager().handleNonRealtimeState();
}
}

AudioRendererBase::AudioRendererBase (MainController* mc)
    : juce::Thread ("AudioExportThread"),
      ControlledObject (mc)
{
}

AudioRendererBase::~AudioRendererBase()
{
    // Never killed: a killed render would keep the audio lock, the suspended device and the
    // non-realtime mode, and go on writing into the buffers freed below.
    stopThreadCooperatively (*this, stopTimeoutMs);
    // Also covers a thread that was never started; after a finished run it finds everything
    // cleared already and changes nothing.
    cleanup();
}

//==============================================================================
void AudioRendererBase::initAfterFillingEventBuffer()
{
    // The last list alone sets the render's length, so the list with the latest event has to be
    // appended last.
    if (eventBuffers.isEmpty() || eventBuffers.getLast()->isEmpty())
        return;

    auto* chain = getMainController()->getMainSynthChain();

    if (chain == nullptr || chain->getBlockSize() <= 0)
        return;

    const auto lastTimestamp = eventBuffers.getLast()->getMaxTimeStamp();

    if ((double) lastTimestamp > maxRenderSeconds * chain->getSampleRate())
    {
        refusedForLength = true;
        return;
    }

    blockSize = chain->getBlockSize();
    // At 48000 Hz with blocks of 64, 0.08 s gives 3840 / 64 = 60 blocks. At 44100 Hz with blocks
    // of 512 it gives 7, which is raised to 12.
    numPreRollBlocks = juce::jlimit (minPreRollBlocks, maxPreRollBlocks,
                                     juce::roundToInt (chain->getSampleRate() * preRollSeconds / blockSize));

    numActualSamples = lastTimestamp;
    // Rounded up to whole blocks, so the engine gets full blocks throughout: 1000 samples in
    // blocks of 512 become 1024. The surplus is cut off after the render.
    numSamplesToRender = (numActualSamples + blockSize - 1) / blockSize * blockSize;

    // The upper limit matches the size of channelPointers, which is indexed by channel.
    numChannels = juce::jlimit (1, maxNumChannels, chain->getMatrix().getNumSourceChannels());

    for (int i = 0; i < numChannels; ++i)
        channels.add (new juce::VariantBuffer (numSamplesToRender));

    // Comes last, since the new thread reads the sizes and channels set above without a lock.
    startThread (threadPriority);
}

void AudioRendererBase::run()
{
    // A cancelled render sends no final callback. By this point the ticket and the audio lock are
    // released.
    if (renderAudio())
        callUpdateCallback (true, 1.0);

    // Drops the renderer's channel references right after the final callback, so a receiver has to
    // copy the samples or keep its own reference during that call.
    cleanup();
}

//==============================================================================
bool AudioRendererBase::renderAudio()
{
    auto& mc = *getMainController();
    auto& killState = mc.getKillStateHandler();

    mc.getMasterClock().changeState (0, true, false);
    mc.getMasterClock().changeState (0, false, false);

    // Holding the ticket keeps the device's audio thread suspended until the render ends.
    SuspendHelpers::ScopedTicket ticket (&mc);

    callUpdateCallback (false, 0.0);

    // Only a callback suspends the audio side: when none comes during a few polls, the host
    // has stopped calling it, and the render suspends it itself.
    auto stepsSeen = killState.getNumAudioSteps();
    int pollsWithoutCallback = 0;

    while (killState.isRunningNormally())
    {
        // Leaving here needs no restoreRealtime(), because neither the export thread nor the
        // non-realtime mode has been set yet.
        if (threadShouldExit())
            return false;

        // A wait rather than a sleep, so that a notify() can end it early when the thread is told
        // to stop.
        wait (suspensionPollMs);

        const auto steps = killState.getNumAudioSteps();

        if (steps != stepsSeen)
        {
            stepsSeen = steps;
            pollsWithoutCallback = 0;
        }
        else if (++pollsWithoutCallback >= stalledHostPolls)
        {
            killState.suspendStalledAudio();
        }
    }

    // Set only once the live audio no longer runs normally; restoreRealtime() undoes both of these
    // calls.
    killState.setAudioExportThread (juce::Thread::getCurrentThreadId());
    setProcessorNonRealtime (mc, true);

    if (sendTransportMessages)
        mc.sendTransportMessage (true);

    // A cancel leaves the loop and undoes the mode only once the audio lock is free again:
    // undoing it walks the module tree, and the tree's lock is never taken under the audio
    // lock (prepareToPlay takes them the other way round).
    bool cancelled = false;

    {
        LockHelpers::ScopedTypeLock sl (&mc, LockHelpers::AudioLock);

        juce::AudioSampleBuffer scratch (numChannels, blockSize);
        scratch.clear();

        juce::MidiBuffer midi;
        auto remaining = numSamplesToRender;
        auto position = 0;
        auto preRoll = numPreRollBlocks;
        auto lastUpdate = juce::Time::getMillisecondCounterHiRes();

        while (remaining > 0)
        {
            if (threadShouldExit())
            {
                cancelled = true;
                break;
            }

            const auto n = juce::jmin (remaining, blockSize);
            midi.clear();

            // Pre-roll blocks carry no events and go into the scratch buffer, which is discarded.
            // Neither position nor remaining moves, so the first event still lands at its own
            // place in the output.
            if (preRoll > 0)
            {
                mc.processBlockCommon (scratch, midi);
                --preRoll;
            }
            else
            {
                for (int c = 0; c < numChannels; ++c)
                    channelPointers[c] = channels[c]->buffer.getWritePointer (0, position);

                // The view refers to the channels' own memory at this position, so the engine
                // renders straight into the output without a copy.
                juce::AudioSampleBuffer view (channelPointers, numChannels, n);

                fillMidiForBlock (midi, position, n);
                mc.processBlockCommon (view, midi);

                position += n;
                remaining -= n;
            }

            const auto now = juce::Time::getMillisecondCounterHiRes();

            // The callback and the pause both happen with the audio lock held, so an override must
            // not wait for a thread that needs that lock. Progress stays at 0 during pre-roll;
            // after the first of two blocks of 512 it is 1 - 512 / 1024 = 0.5.
            if (! throttle || now - lastUpdate > progressIntervalMs)
            {
                callUpdateCallback (false, 1.0 - (double) remaining / (double) numSamplesToRender);
                lastUpdate = now;
                juce::Thread::sleep (throttle ? throttledPauseMs : unthrottledPauseMs);
            }
        }

        // Lets voices and effect tails run out, so the device does not resume in the middle
        // of them.
        for (int i = 0; i < numTailBlocks && ! cancelled; ++i)
        {
            // The tail has no new events and its output is thrown away, so it never lengthens the
            // result.
            midi.clear();
            mc.processBlockCommon (scratch, midi);
        }
    }

    if (cancelled)
    {
        restoreRealtime();
        return false;
    }

    for (auto& b : channels)
    {
        // Shortens the channel to the real length, for example from 1024 to 1000 samples, keeping
        // its content and its allocation.
        b->buffer.setSize (1, numActualSamples, true, false, true);
        b->size = numActualSamples;
    }

    restoreRealtime();
    return true;
}

// Shared by the completed and the cancelled path, so that both leave the same state behind. The
// caller must have released the audio lock.
void AudioRendererBase::restoreRealtime()
{
    auto& mc = *getMainController();

    if (sendTransportMessages)
        mc.sendTransportMessage (false);

    mc.getKillStateHandler().setAudioExportThread (nullptr);
    setProcessorNonRealtime (mc, false);
}

// Takes the events out of the lists, so each is rendered in one block only and the next call finds
// just the later ones. Events of all lists are merged before conversion.
void AudioRendererBase::fillMidiForBlock (juce::MidiBuffer& midi, int position, int numSamples)
{
    OrvoEventBuffer blockEvents;

    for (auto* events : eventBuffers)
    {
        OrvoEventBuffer thisBlock;
        events->moveEventsBelow (thisBlock, position + numSamples);

        for (int i = 0; i < thisBlock.getNumUsed(); ++i)
            blockEvents.addEvent (thisBlock.getEvent (i));
    }

    for (int i = 0; i < blockEvents.getNumUsed(); ++i)
    {
        const auto e = blockEvents.getEvent (i);
        const auto message = e.toMidiMessage();

        // Timestamps count from the start of the render and MIDI offsets from the start of the
        // block: an event at 700 in the block from 512 gets offset 188. One that lies before the
        // block is placed at 0. SysEx messages are left out.
        if (! message.isSysEx())
            midi.addEvent (message, juce::jmax (0, e.getTimeStamp() - position));
    }
}

// Runs at the end of run() and again in the destructor, so it must stay harmless when repeated.
void AudioRendererBase::cleanup()
{
    getMainController()->getKillStateHandler().setAudioExportThread (nullptr);

    channels.clear();
    std::fill (std::begin (channelPointers), std::end (channelPointers), nullptr);
    eventBuffers.clear();
}

//==============================================================================
DebugRenderer::DebugRenderer (MainController* mc, const OrvoEventBuffer& events, Callback callbackToUse)
    : AudioRendererBase (mc),
      callback (std::move (callbackToUse))
{
    // Rendering empties its lists, so it works on a copy and the caller's events stay as they
    // were.
    auto* copy = eventBuffers.add (new OrvoEventBuffer());
    copy->copyFrom (events);
    // Must stay the last step: the thread may start at once, and it uses the callback and this
    // class's override.
    initAfterFillingEventBuffer();
}

DebugRenderer::~DebugRenderer()
{
    // The base destructor would stop the thread too late, when callUpdateCallback() no longer
    // resolves to this class.
    stopThreadCooperatively (*this, stopTimeoutMs);
}

void DebugRenderer::callUpdateCallback (bool isFinished, double)
{
    // Progress reports are ignored; only the completed render reaches the callback.
    if (! isFinished || ! callback)
        return;

    const auto& rendered = getChannels();

    if (rendered.isEmpty())
        return;

    float* pointers[maxNumChannels] = {};

    for (int c = 0; c < rendered.size(); ++c)
        pointers[c] = rendered[c]->buffer.getWritePointer (0);

    // The first channel's length serves for all, since every channel was cut to the same size. The
    // view owns no samples, so it must not be kept beyond the call.
    juce::AudioSampleBuffer view (pointers, rendered.size(), rendered[0]->size);
    callback (view);
}

} // namespace orvo
