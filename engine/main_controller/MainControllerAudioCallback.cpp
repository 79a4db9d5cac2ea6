// The real-time half of the main controller: preparing, the audio callback and what it
// measures. The rest of the controller lives in MainController.cpp.

#include "engine/main_controller/MainController.h"
#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/main_controller/audio/BlockSizeAdapter.h"
#include "engine/main_controller/audio/PluginBypassHandler.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "engine/foundation/helpers/ScopedFlushToZero.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

namespace orvo
{

namespace
{
/** Zeroes every channel of the host's buffer. JUCE's "is clear" flag is no proof of silence
    (a caller may write through pointers it kept from before the clear), and the main chain adds
    into this buffer.
*/
void clearHostBuffer (juce::AudioSampleBuffer& buffer) noexcept
{
    buffer.setNotClear();
    buffer.clear();
}

bool isNoteOffMessage (const juce::MidiMessageMetadata& meta) noexcept
{
    if (meta.numBytes < 3)
        return false;

    const auto status = meta.data[0] & 0xf0;
    return status == 0x80 || (status == 0x90 && meta.data[2] == 0);
}

/** A lift of the sustain pedal ends the notes it holds, and its channel's pedal state outlives
    the voices: it is kept like a note-off.
*/
bool isSustainPedalLift (const juce::MidiMessageMetadata& meta) noexcept
{
    return meta.numBytes >= 3 && (meta.data[0] & 0xf0) == 0xb0 && meta.data[1] == 64 && meta.data[2] < 64;
}

/** Moves every timestamp to the nearest multiple of 8 below the block end. */
void rasterEvents (OrvoEventBuffer& events, int blockSize) noexcept
{
    events.alignEventsToRaster (blockSize);
}

/** Pulls every timestamp above the limit (rounded down to the raster) back to it. */
void applyChunkLimit (OrvoEventBuffer& events, int limit) noexcept
{
    limit -= limit % BlockSizeAdapter::rasterSize;

    OrvoEventBuffer::Iterator it (events);

    while (auto* e = it.getNextEventPointer (false, false))
        if (e->getTimeStamp() > limit)
            e->setTimeStamp (limit);
}
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void MainController::processBlockCommon (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi)
{
    pluginBypassHandler->bumpWatchdog();

    // While a host state is restored nothing may touch the module tree.
    if (killStateHandler->isStopFlagSet())
    {
        skipChunkKeepingNoteOffs (buffer, midi);
        return;
    }

    sampleManager->handleNonRealtimeState (true);

    // Opened before the audio lock is tried, so that it closes after it is released.
    DebugLogger::ScopedPerformanceCheck performanceCheck (Processor::getMainSynthChainAsProcessor (this), DebugLogger::MainRenderCallback);
    debugLogger.checkAudioSettings (audioProcessor != nullptr ? audioProcessor->getSampleRate() : 0.0, buffer.getNumSamples());

    ScopedFlushToZero noDenormals;
    debugLogger.checkPriorityInversion (audioLock);

    const auto hostRate = hostSampleRate;
    const auto advanceUptime = [this, hostRate] (int numSamples) noexcept
    {
        if (processingSampleRate > 0.0 && hostRate > 0.0)
            uptime.fetch_add ((double) numSamples / hostRate, std::memory_order_relaxed);
    };

    if (! killStateHandler->handleKillState())
    {
        skipChunkKeepingNoteOffs (buffer, midi);

        if (! killStateHandler->isOfflineRenderThreadRegistered())
            advanceUptime (buffer.getNumSamples());

        return;
    }

    const juce::ScopedTryLock audioLockTry (audioLock);

    if (! audioLockTry.isLocked())
    {
        cpuUsage.store (0.0f);

        // Also the host-state restore holds the lock for a moment: a note released then must
        // still end. The chunk size is left alone: an export rendering under the lock uses it.
        skipChunkKeepingNoteOffs (buffer, midi);
        advanceUptime (buffer.getNumSamples());
        return;
    }

    if (buffer.getNumSamples() != currentBlockSize)
    {
        currentBlockSize = buffer.getNumSamples();
        blockSizeBroadcaster.sendMessage (juce::sendNotificationAsync, currentBlockSize);
    }

    // A restore that started after the first check waits for this lock before it changes
    // anything, so a flag seen here keeps the chunk away from the tree as well. So does a
    // held-off change that suspended the audio side after the step: it works without the lock.
    if (killStateHandler->isStopFlagSet() || ! killStateHandler->mayRenderUnderAudioLock())
    {
        skipChunkKeepingNoteOffs (buffer, midi);
        return;
    }

    auto* mainChain = getMainSynthChain();

    const auto previousActive = audioCallbackActive.exchange (true);
    const auto previousThread = audioCallbackThread.exchange (juce::Thread::getCurrentThreadId());
    const auto previousHolder = killStateHandler->exchangeLockHolder (LockHelpers::AudioLock, killStateHandler->getCurrentThread());

    cpuReferenceBlockSize = hostBlockSize;
    cpuMeasurementStart = juce::Time::getMillisecondCounterHiRes() * 0.001;

    const auto allNotesOffRequested = allNotesOffPending.exchange (false);

    // The incoming MIDI alone goes to the raw listeners, before the keys pressed on screen join
    // it. The requester of all notes off released the keys; resetting before they are merged
    // drops what the keyboard still holds and keeps it from showing a key as up whose note-on
    // plays.
    keyboardState.sendRawMidi (midi);
    keyboardState.processNextMidiBufferWithoutWaiting (midi, currentBlockSize, allNotesOffRequested);

    macroSection->getMidiControlAutomationHandler()->processMidiBuffer (midi);

    masterEventBuffer.addEvents (midi);
    rasterEvents (masterEventBuffer, currentBlockSize);

    if (chunkLimit != 0)
        applyChunkLimit (masterEventBuffer, chunkLimit);

    insertStoredNoteOffs();

    if (! masterEventBuffer.isEmpty())
        midiInputFlag.store (true);

    // The request was made before this chunk's events arrived: it opens the chunk, and the
    // events still play after it. A full buffer gives up its last event for it.
    if (allNotesOffRequested)
    {
        if (masterEventBuffer.getNumUsed() == OrvoEventBuffer::bufferSize)
            masterEventBuffer.popEvent (OrvoEventBuffer::bufferSize - 1);

        masterEventBuffer.insertEventAtPosition (OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1), 0);
    }

    eventIdHandler->handleEventIds();
    debugLogger.logEvents (masterEventBuffer);

    transportHandler.updateTransport (audioProcessor != nullptr ? audioProcessor->getPlayHead() : nullptr,
                                      buffer.getNumSamples(), *tempoSource,
                                      killStateHandler->getCurrentThread() == KillStateHandler::AudioExportThread);

    clearHostBuffer (buffer);

    const auto factor = oversamplingFactor.load();

    if (oversampler != nullptr)
        masterEventBuffer.multiplyTimeStamps (factor);

    // Nothing renders before the first prepare, or for a chunk longer than was prepared.
    const auto canRender = mainChain != nullptr
                        && internalBuffer.getNumChannels() > 0
                        && currentBlockSize <= internalBuffer.getNumSamples();

    // A stereo chain rendered at the host's rate adds straight into the host's stereo buffer,
    // zeroed above, as it would into the cleared scratch that is then copied there: the same
    // samples, without clearing and copying a buffer that lies cold in memory at every block.
    const auto rendersIntoOutput = canRender
                                && (factor == 1 || oversampler == nullptr)
                                && buffer.getNumChannels() == 2
                                && internalBuffer.getNumChannels() == 2
                                && buffer.getNumSamples() == currentBlockSize;

    if (rendersIntoOutput)
    {
        bufferPreview.mixThroughInstrument (buffer, currentBlockSize);
        mainChain->renderSynthBlock (buffer, masterEventBuffer);
    }
    else if (canRender)
    {
        juce::AudioSampleBuffer working (internalBuffer.getArrayOfWritePointers(), internalBuffer.getNumChannels(), currentBlockSize);
        internalBuffer.setNotClear();
        working.clear();

        bufferPreview.mixThroughInstrument (working, currentBlockSize);

        juce::dsp::AudioBlock<float> upsampled;

        if (factor != 1 && oversampler != nullptr)
        {
            upsampled = oversampler->processSamplesUp (juce::dsp::AudioBlock<const float> (working));

            float* channels[BlockSizeAdapter::maxNumChannels] = {};
            const auto numUpChannels = juce::jmin ((int) upsampled.getNumChannels(), BlockSizeAdapter::maxNumChannels);

            for (int c = 0; c < numUpChannels; ++c)
                channels[c] = upsampled.getChannelPointer ((size_t) c);

            working.setDataToReferTo (channels, numUpChannels, (int) upsampled.getNumSamples());
        }

        mainChain->renderSynthBlock (working, masterEventBuffer);

        const auto numOutputChannels = buffer.getNumChannels() == 2
                                         ? 2
                                         : juce::jmin (buffer.getNumChannels(),
                                                       mainChain->getMatrix().getNumSourceChannels(),
                                                       working.getNumChannels());

        if (factor != 1 && oversampler != nullptr)
        {
            juce::dsp::AudioBlock<float> output (buffer.getArrayOfWritePointers(), (size_t) numOutputChannels,
                                                 (size_t) (buffer.getNumChannels() == 2 ? buffer.getNumSamples() : currentBlockSize));
            oversampler->processSamplesDown (output);
        }
        else
        {
            for (int c = 0; c < numOutputChannels; ++c)
                buffer.copyFrom (c, 0, working, c, 0, currentBlockSize);
        }
    }

    bufferPreview.mixIntoOutput (buffer, buffer.getNumSamples());

    if (DeviceType::getCurrent() != DeviceType::Desktop)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::clip (buffer.getWritePointer (c), buffer.getReadPointer (c), -1.0f, 1.0f, buffer.getNumSamples());

    stopCpuBenchmark();
    advanceUptime (currentBlockSize);

    midi.clear();
    processMidiOutputBuffer (midi, currentBlockSize);

    killStateHandler->exchangeLockHolder (LockHelpers::AudioLock, previousHolder);
    audioCallbackThread.store (previousThread);
    audioCallbackActive.store (previousActive);
}

//==============================================================================
void MainController::prepareToPlay (double sampleRate, int blockSize)
{
    if (sampleRate <= 0.0 || blockSize <= 0)
        return;

    const auto previousRate = processingSampleRate;
    const auto previousBlockSize = processingBlockSize.load();

    hostBlockSize = blockSize;
    hostSampleRate = sampleRate;

    const auto factor = oversamplingFactor.load();
    auto newBlockSize = juce::jmin (blockSize, maximumChunkSize) * factor;
    processingSampleRate = factor * sampleRate;

    const auto deviceType = DeviceType::getCurrent();

    if (deviceType == DeviceType::iPadAUv3 || deviceType == DeviceType::iPhoneAUv3)
        newBlockSize = juce::jmin (newBlockSize, 1024);

    processingBlockSize.store (newBlockSize);

    audioProcessor = getAsAudioProcessor();

    // The tempo used without a host tempo is the global tempo setting, when there is one.
    if (auto* settings = dynamic_cast<GlobalSettingManager*> (this))
        tempoSource = &settings->getGlobalBPMReference();

    auto* mainChain = getMainSynthChain();

    if (mainChain != nullptr)
    {
        setNumChannels (mainChain->getMatrix().getNumSourceChannels());
        mainChain->getMatrix().setNumDestinationChannels (2);
    }
    else
    {
        setNumChannels (2);
    }

    processingSpecsBroadcaster.sendMessage (juce::sendNotificationAsync, newBlockSize, processingSampleRate);

    if (mainChain != nullptr)
        mainChain->prepareToPlay (processingSampleRate, newBlockSize);

    LockHelpers::ScopedTypeLock iteratorSection (this, LockHelpers::IteratorLock);
    LockHelpers::ScopedTypeLock audioSection (this, LockHelpers::AudioLock);

    if (mainChain != nullptr)
        mainChain->setLive (true);

    if (oversampler != nullptr)
        oversampler->initProcessing ((size_t) hostBlockSize);

    if (processingSampleRate != previousRate || newBlockSize != previousBlockSize)
    {
        // The rate keeps its decimal point ("44100.0"), as every earlier log line had it.
        codeHandler->postConsoleMessage ("New Buffer Specifications: Samplerate: " + juce::var (processingSampleRate).toString()
                                           + ", Buffersize: " + juce::String (newBlockSize),
                                         0, mainChain);
    }

    masterClock.prepareToPlay (processingSampleRate, newBlockSize);
}

void MainController::setNumChannels (int numChannels)
{
    const auto blockSize = processingBlockSize.load();

    if (blockSize == -1)
        return;

    {
        LockHelpers::ScopedTypeLock sl (this, LockHelpers::AudioLock);
        internalBuffer.setSize (juce::jmax (numChannels, 2), blockSize, true, true, true);
    }

    updateOversampling();
}

void MainController::setMinimumProcessingRate (double rate)
{
    minimumProcessingRate = juce::jlimit (1.0, maxMinimumProcessingRate, rate);
    updateOversampling();
}

bool MainController::updateOversampling()
{
    const auto target = hostSampleRate > 0.0 ? (int) (minimumProcessingRate / hostSampleRate) : 0;
    const auto newFactor = juce::jlimit (1, maxOversamplingFactor, (int) juce::nextPowerOfTwo (juce::jmax (1, target)));

    const auto mismatch = oversampler != nullptr
                       && oversampler->numChannels > 0
                       && (int) oversampler->numChannels != internalBuffer.getNumChannels();

    if (newFactor == oversamplingFactor.load() && ! mismatch)
        return false;

    allNotesOff();

    auto* mainChain = getMainSynthChain();

    killStateHandler->killVoicesAndCall (mainChain, [this, newFactor] (Processor*)
    {
        applyOversamplingFactor (newFactor);
        return SafeFunctionCall::OK;
    }, KillStateHandler::SampleLoadingThread);

    return true;
}

void MainController::applyOversamplingFactor (int newFactor)
{
    std::unique_ptr<juce::dsp::Oversampling<float>> newOversampler;

    if (newFactor != 1)
    {
        newOversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            (size_t) juce::jmax (2, internalBuffer.getNumChannels()),
            (size_t) juce::findHighestSetBit ((juce::uint32) newFactor),
            juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
            true, false);
    }

    {
        LockHelpers::ScopedTypeLock sl (this, LockHelpers::AudioLock);
        oversampler.swap (newOversampler);
        oversamplingFactor.store (newFactor);
        prepareToPlay (hostSampleRate, hostBlockSize);
    }

    // The old oversampler goes after the lock is released.
    newOversampler.reset();
}

//==============================================================================
void MainController::startCpuBenchmark (int blockSize) noexcept
{
    cpuReferenceBlockSize = blockSize;
    cpuMeasurementStart = juce::Time::getMillisecondCounterHiRes() * 0.001;
}

ORVO_AUDIO_HOT_PATH void MainController::stopCpuBenchmark() noexcept
{
    if (cpuReferenceBlockSize <= 0)
        return;

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() * 0.001 - cpuMeasurementStart;
    const auto usage = (float) (elapsed * hostSampleRate / (double) cpuReferenceBlockSize * 100.0);
    const auto stored = cpuUsage.load();

    cpuUsage.store (usage > stored ? usage : stored * 0.99f);
}

ORVO_AUDIO_HOT_PATH void MainController::processMidiOutputBuffer (juce::MidiBuffer& midi, int numSamples)
{
    SpinReadWriteLock::ScopedTryReadLock sl (midiOutputLock);

    if (! sl.isHeld() && ! midiOutputLock.isWriteLockedByCurrentThread())
        return;

    if (midiOutputBuffer.isEmpty())
        return;

    OrvoEventBuffer thisBlock;
    midiOutputBuffer.moveEventsBelow (thisBlock, numSamples);

    for (int i = 0; i < thisBlock.getNumUsed(); ++i)
    {
        const auto e = thisBlock.getEvent (i);
        const auto message = e.toMidiMessage();

        if (! message.isSysEx())
            midi.addEvent (message, e.getTimeStamp());
    }

    midiOutputBuffer.subtractFromTimeStamps (numSamples);
}

ORVO_AUDIO_HOT_PATH void MainController::insertStoredNoteOffs() noexcept
{
    const auto isExport = killStateHandler->isOfflineRenderThread();
    auto* events = isExport ? exportNoteOffs : storedNoteOffs;
    auto& numEvents = isExport ? numExportNoteOffs : numStoredNoteOffs;

    for (int i = 0; i < numEvents; ++i)
        masterEventBuffer.addEvent (events[i]);

    numEvents = 0;
}

void MainController::skipChunkKeepingNoteOffs (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi) noexcept
{
    clearHostBuffer (buffer);

    // Their chunk is gone: they play at the start of the next rendered chunk.
    for (const auto meta : midi)
        if (isNoteOffMessage (meta) || isSustainPedalLift (meta))
            storeNoteOff (OrvoEvent::fromRawMidiData (meta.data, meta.numBytes, 0.0));

    // The host's input is no output of this instrument.
    midi.clear();
}

void MainController::storeNoteOff (const OrvoEvent& noteOff) noexcept
{
    const auto isExport = killStateHandler->isOfflineRenderThread();
    auto* events = isExport ? exportNoteOffs : storedNoteOffs;
    auto& numEvents = isExport ? numExportNoteOffs : numStoredNoteOffs;

    for (int i = 0; i < numEvents; ++i)
        if (events[i] == noteOff)
            return;

    if (numEvents < maxStoredNoteOffs)
        events[numEvents++] = noteOff;
}

} // namespace orvo
