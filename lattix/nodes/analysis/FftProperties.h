#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"

namespace lattix::analyse::Helpers
{

/** The spectrum analyser's ring-buffer properties: the buffer holds (overlap + 1) x N samples
    of one channel; each read turns it into the smoothed magnitudes of windowed N-point FFTs,
    drawn on a logarithmic 20 Hz ... 20 kHz axis. Message thread only; the audio thread only
    writes the buffer.
*/
class FFT  : public orvo::SimpleRingBuffer::PropertyObject
{
public:
    static constexpr int classIndex = 3001;

    explicit FFT (orvo::SimpleRingBuffer::WriterBase* w = nullptr);

    int getClassIndex() const override      { return classIndex; }

    /** "BufferLength" becomes (overlap + 1) x N with N in 1024 ... 32768; "NumChannels" 1. True
        when the value changed.
    */
    bool validateInt (const juce::Identifier& id, int& value) const override;

    orvo::RingBufferComponentBase* createComponent() override;
    void initialiseRingBuffer (orvo::SimpleRingBuffer* b) override;

    juce::var getProperty (const juce::Identifier& id) const override;
    void setProperty (const juce::Identifier& id, const juce::var& newValue) override;

    /** Replaces the samples by the smoothed spectrum (N values). */
    void transformReadBuffer (juce::AudioSampleBuffer& b) override;

    juce::Path createPath (juce::Range<int> sampleRange, juce::Range<float> valueRange,
                           juce::Rectangle<float> targetBounds, double startValue) const override;

    static const juce::StringArray& getWindowNames();

    /** The number of samples one FFT covers for a ring buffer of that length. */
    int getFftSize (int ringBufferLength) const noexcept;

    /** The ring buffer's length for an FFT of N samples. */
    int getRingBufferLength (int fftSize) const noexcept;

    int windowType = 4;
    bool useLogarithmicFreqAxis = true;
    bool useDecibelScale = true;
    juce::Range<float> decibelRange { -100.0f, 0.0f };
    float yGamma = 1.0f;
    float decay = 0.7f;
    float overlap = 0.0f;
    int fftSize = 8192;
    bool usePeakDecay = false;

    juce::AudioSampleBuffer window, lastValues;

private:
    void fillWindow (int n);
    void notifyContentChange();
    void resizeRingBuffer();

    JUCE_DECLARE_NON_COPYABLE (FFT)
};

} // namespace lattix::analyse::Helpers
