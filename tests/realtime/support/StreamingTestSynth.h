#pragma once

#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/sampler/streaming/StreamingSamplerSoundPool.h"
#include "engine/sampler/streaming/StreamingSamplerVoice.h"

namespace orvo::testing
{

/** The smallest generator that plays streamed samples: every note plays one looped,
    crossfaded sample file at its root pitch through a streaming voice, so that the real-time
    guard can watch streaming without the sampler.
*/
class StreamingTestSynth  : public ModulatorSynth
{
public:
    StreamingTestSynth (MainController* mc, const juce::String& id, int numVoices);
    ~StreamingTestSynth() override;

    juce::Identifier getType() const override       { return "StreamingTestSynth"; }
    juce::String getName() const override           { return "Streaming Test Synth"; }
    juce::String getDescription() const override    { return "Streams one sample for the real-time guard"; }

    /** Sizes the voices' shared scratch buffer, then prepares the base. */
    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;

    /** Waits until no voice's read is queued: a disk that keeps up with a real-time host. */
    void waitForTheDisk() const;

    pemra::PemraSampleBuffer& getTemporaryBuffer() noexcept   { return tempBuffer; }

private:
    StreamingSamplerSoundPool soundPool;
    pemra::PemraSampleBuffer tempBuffer { true, 2, 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingTestSynth)
};

} // namespace orvo::testing
