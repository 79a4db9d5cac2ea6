#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"

namespace lattix::analyse::Helpers
{

/** The oscilloscope's ring-buffer properties: 128 ... 65536 samples of one or two channels,
    drawn as a waveform per channel (two stacked for a stereo buffer). Message thread only.
*/
class Oscilloscope  : public orvo::SimpleRingBuffer::PropertyObject
{
public:
    static constexpr int classIndex = 3002;

    explicit Oscilloscope (orvo::SimpleRingBuffer::WriterBase* w = nullptr);

    int getClassIndex() const override      { return classIndex; }

    /** True when the value was valid; otherwise it is limited in place. */
    bool validateInt (const juce::Identifier& id, int& value) const override;

    orvo::RingBufferComponentBase* createComponent() override;
    void initialiseRingBuffer (orvo::SimpleRingBuffer* b) override;

    juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                           juce::Rectangle<float> targetBounds, double startValue) const override;

    /** One channel's waveform, or its envelope when a pixel covers over 100 samples. */
    static juce::Path createChannelPath (const float* data, int length, double sampleRate, juce::Rectangle<float> target);

private:
    JUCE_DECLARE_NON_COPYABLE (Oscilloscope)
};

} // namespace lattix::analyse::Helpers
