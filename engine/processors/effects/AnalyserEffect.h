#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/effects/MasterEffectProcessor.h"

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

    static juce::Identifier getClassType()                  { return "Analyser"; }

    AnalyserEffect (MainController* mc, const juce::String& id);
    ~AnalyserEffect() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Analyser"; }
    juce::String getDescription() const override            { return "A audio analysis module"; }

    bool hasTail() const override                           { return false; }
    bool canSuspendOnSilence() const override               { return false; }

    /** "BufferSize" answers the length of the ring buffer's read buffer. */
    float getAttribute (int index) const override;
    float getDefaultValue (int) const override              { return 1.0f; }

    /** "PreviewType" 2, 3 and 4 choose the display kind; "BufferSize" resizes the ring buffer
        (which validates the length). Not on the audio thread.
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
    int previewType = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyserEffect)
};

} // namespace orvo
