#include "engine/main_controller/audio/BlockSizeAdapter.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

namespace
{
/** Room that the scratch MIDI buffers reserve, so that ordinary blocks never allocate. */
constexpr size_t midiScratchBytes = 8192;

template <typename Function>
void forEachChannel (int numChannels, Function&& f)
{
    for (int c = 0; c < numChannels; ++c)
        f (c);
}
}

BlockSizeAdapter::BlockSizeAdapter (MainController& mc)
    : controller (mc)
{
}

BlockSizeAdapter::~BlockSizeAdapter() = default;

void BlockSizeAdapter::prepare (double sampleRate, int blockSize)
{
    if (sampleRate <= 0.0 || blockSize <= 0)
        return;

    if (blockSize % rasterSize != 0)
        blockSize += rasterSize - blockSize % rasterSize;

    const auto chunkSize = juce::jmin (blockSize, controller.getMaximumChunkSize());

    // Room for the longest chunk any later limit allows, so that no change of the limit can
    // make a padded chunk outgrow it.
    workStorage.setSize (maxNumChannels, MainController::defaultMaximumBlockSize + rasterSize, false, true, true);

    for (auto* m : { &scratchMidi, &mergedMidi, &gatheredOutput })
        m->ensureSize (midiScratchBytes);

    // A new start plays nothing of the last one: no carried samples, no held events.
    numCarried = 0;
    juce::zeromem (carry, sizeof (carry));
    pendingEvents.clear();

    controller.prepareToPlay (sampleRate, chunkSize);
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void BlockSizeAdapter::process (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();

    // A call without samples still carries the host's events: they wait for the next chunk,
    // as those of a block served from the carry do.
    if (numSamples <= 0)
    {
        holdEvents (midi);
        return;
    }

    auto maxChunk = juce::jmin (controller.hostBlockSize, controller.getMaximumChunkSize());

    if (maxChunk <= 0)
        maxChunk = controller.getMaximumChunkSize();

    if (numSamples <= maxChunk)
    {
        processChunk (buffer, midi);
        return;
    }

    auto& transport = controller.getTransportHandler();
    gatheredOutput.clear();

    for (int start = 0; start < numSamples; start += maxChunk)
    {
        const auto length = juce::jmin (maxChunk, numSamples - start);

        transport.setHostPositionOffset (start);

        scratchMidi.clear();

        for (const auto meta : midi)
            if (meta.samplePosition >= start && meta.samplePosition < start + length)
                scratchMidi.addEvent (meta.data, meta.numBytes, meta.samplePosition - start);

        juce::AudioSampleBuffer chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processChunk (chunk, scratchMidi);

        // Each chunk's output goes back to the host at the chunk's place; the host's input is
        // not handed back as if it were output.
        for (const auto meta : scratchMidi)
            gatheredOutput.addEvent (meta.data, meta.numBytes, meta.samplePosition + start);
    }

    transport.setHostPositionOffset (0);
    midi.swapWith (gatheredOutput);
}

ORVO_AUDIO_HOT_PATH void BlockSizeAdapter::processChunk (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi)
{
    if (buffer.getNumSamples() % rasterSize == 0 && numCarried == 0)
        processAligned (buffer, midi);
    else
        processWithCarry (buffer, midi);
}

ORVO_AUDIO_HOT_PATH void BlockSizeAdapter::processAligned (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi)
{
    if (! pendingEvents.isEmpty())
        mergePendingEvents (midi, 0, buffer.getNumSamples());

    controller.processBlockCommon (buffer, midi);
}

void BlockSizeAdapter::processWithCarry (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();
    const auto need = numSamples - numCarried;

    if (need <= 0)
    {
        serveFromCarry (buffer, midi);
        return;
    }

    const auto pad = (rasterSize - need % rasterSize) % rasterSize;
    const auto length = need + pad;
    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxNumChannels);

    juce::AudioSampleBuffer work (workStorage.getArrayOfWritePointers(), numChannels, 0, length);
    work.clear();

    forEachChannel (numChannels, [&] (int c)
    {
        work.copyFrom (c, 0, buffer, c, 0, juce::jmin (numSamples, length));
    });

    // The chunk starts after the carried samples, which were rendered already: the block's
    // events move back by as much, so that they sound where they would in aligned blocks.
    if (numCarried > 0 || ! pendingEvents.isEmpty())
        mergePendingEvents (midi, numCarried, need);

    controller.chunkLimit = need;
    controller.processBlockCommon (work, midi);
    controller.chunkLimit = 0;

    forEachChannel (numChannels, [&] (int c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* rendered = work.getReadPointer (c);

        std::copy (carry[c], carry[c] + numCarried, out);
        std::copy (rendered, rendered + need, out + numCarried);
        std::copy (rendered + need, rendered + length, carry[c]);
    });

    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    numCarried = pad;
}

void BlockSizeAdapter::serveFromCarry (juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi)
{
    const auto numSamples = buffer.getNumSamples();

    holdEvents (midi);

    const auto numChannels = juce::jmin (buffer.getNumChannels(), maxNumChannels);

    forEachChannel (numChannels, [&] (int c)
    {
        std::copy (carry[c], carry[c] + numSamples, buffer.getWritePointer (c));
        std::copy (carry[c] + numSamples, carry[c] + numCarried, carry[c]);
    });

    for (int c = numChannels; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    numCarried -= numSamples;
}

void BlockSizeAdapter::holdEvents (juce::MidiBuffer& midi)
{
    if (midi.isEmpty())
        return;

    // The next chunk starts where the carry ends, so these events lie before its start.
    for (const auto meta : midi)
    {
        auto e = OrvoEvent::fromRawMidiData (meta.data, meta.numBytes, (double) juce::jmax (0, meta.samplePosition - numCarried));

        if (! e.isEmpty())
            pendingEvents.addEvent (e);
    }

    // The input waits for the next rendered chunk; it is not output of this block.
    midi.clear();
}

void BlockSizeAdapter::mergePendingEvents (juce::MidiBuffer& midi, int numSamplesBeforeChunk, int maxPosition)
{
    mergedMidi.clear();

    for (int i = 0; i < pendingEvents.getNumUsed(); ++i)
    {
        const auto message = pendingEvents.getEvent (i).toMidiMessage();

        // Engine-only kinds have no MIDI form (they come back as an empty system-exclusive).
        if (! message.isSysEx())
            mergedMidi.addEvent (message, juce::jmin (pendingEvents.getEvent (i).getTimeStamp(), maxPosition));
    }

    for (const auto meta : midi)
        mergedMidi.addEvent (meta.data, meta.numBytes,
                             juce::jlimit (0, maxPosition, meta.samplePosition - numSamplesBeforeChunk));

    midi.swapWith (mergedMidi);
    pendingEvents.clear();
}

} // namespace orvo
