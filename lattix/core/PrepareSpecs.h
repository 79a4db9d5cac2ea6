#pragma once

#include "engine/foundation/events/OrvoEvent.h"

namespace lattix
{

class VoiceIndexHandler;

/** The processing settings that `prepare` receives: sample rate, block size, channel
    count and the network's voice index handler. All zero until a network is prepared.
*/
struct PrepareSpecs
{
    double sampleRate = 0.0;
    int blockSize = 0;
    int numChannels = 0;
    VoiceIndexHandler* voiceIndex = nullptr;

    bool isZero() const noexcept    { return sampleRate == 0.0 && blockSize == 0 && numChannels == 0; }
};

/** One block handed to `process`: channel pointers, the block's events and their counts. */
struct BlockData
{
    float** channels = nullptr;
    orvo::OrvoEvent* events = nullptr;
    int numSamples = 0;
    int numEvents = 0;
    int numChannels = 0;

    /** The same channels from a sample offset on, without events. The caller keeps the
        pointer array alive (at most maxChannels).
    */
    BlockData withOffset (float** pointerStorage, int offset, int length) const noexcept
    {
        BlockData d;
        d.numChannels = numChannels;
        d.numSamples = length;
        d.channels = pointerStorage;

        for (int c = 0; c < numChannels; ++c)
            pointerStorage[c] = channels[c] + offset;

        return d;
    }

    static constexpr int maxChannels = 16;
};

/** One frame handed to `processFrame`: one value per channel, side by side. */
struct FrameSamples
{
    int numChannels = 0;
    float* data = nullptr;

    float& operator[] (int index) noexcept  { return data[index]; }
};

} // namespace lattix
