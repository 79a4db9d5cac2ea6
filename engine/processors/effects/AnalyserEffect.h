#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/processors/base/DeferredAttribute.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

#include <atomic>

namespace orvo
{

//==============================================================================
/** A master effect that leaves the audio unchanged and copies it into a display ring buffer,
    which analyser panels draw as a goniometer, an oscilloscope or a spectrum.
*/
class AnalyserEffect  : public MasterEffectProcessor,
                        public ProcessorWithStaticExternalData
{
public:
    enum Parameters
    {
        PreviewType = 0,
        BufferSize,
        numParameters
    };

    /** The display class indexes of the three preview types. */
    enum DisplayClassIndex
    {
        SpectrumClassIndex = 3001,
        OscilloscopeClassIndex = 3002,
        GoniometerClassIndex = 3003
    };

    /** The lengths the ring buffer takes; others are limited to them. */
    static constexpr int minBufferSize = 512;
    static constexpr int maxBufferSize = 131072;

    static juce::Identifier getClassType()                  { return "Analyser"; }

    AnalyserEffect (MainController* mc, const juce::String& id);
    ~AnalyserEffect() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Analyser"; }
    juce::String getDescription() const override            { return "A audio analysis module"; }

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return false; }

    /** "BufferSize" answers the length of the ring buffer's read buffer, or the length it is
        about to take while a new one waits for the message thread.
    */
    float getAttribute (int index) const override;
    float getDefaultValue (int) const override              { return 1.0f; }

    /** "PreviewType" 2, 3 and 4 choose the display kind; "BufferSize" resizes the ring buffer
        (which validates the length); set on the audio thread, the resize is made later on
        the message thread.
    */
    void applyAttribute (int index, float newValue) override;

    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int) const override  { return nullptr; }

    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Copies the range into the ring buffer; the audio is not changed. Audio thread. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    /** "BufferSize" before "PreviewType". */
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    SimpleRingBuffer* getRingBuffer() const noexcept        { return ringBuffer.get(); }

private:
    juce::ReferenceCountedObjectPtr<SimpleRingBuffer> ringBuffer;
    std::atomic<int> previewType { 1 };
    DeferredAttribute previewTypeSetting, bufferSizeSetting;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyserEffect)
};

} // namespace orvo
