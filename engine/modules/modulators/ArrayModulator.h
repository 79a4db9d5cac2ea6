#pragma once

#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/SliderPackProcessor.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

/** The voice-start modulator that reads one of 128 slider values by the note number of the
    starting note. Attribute i is slider i.
*/
class ArrayModulator  : public VoiceStartModulator,
                        public SliderPackProcessor
{
public:
    static constexpr int numSliders = 128;

    ArrayModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~ArrayModulator() override;

    static juce::Identifier getClassType()                     { return "ArrayModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Array Modulator"; }
    juce::String getDescription() const override               { return "Creates a modulation signal from an array (note-number based)."; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    /** The value of slider i. */
    float getAttribute (int index) const override;

    /** Sets slider i, with a notification and without undo. */
    void applyAttribute (int index, float newValue) override;

    /** The slider of the note number; the slider pack shows it as the one read. Audio thread. */
    float computeStartValue (const OrvoEvent& e) override;

    /** Takes the replaced slider pack with 128 sliders from 0 to 1 (its values kept). */
    void onDataObjectChanged (DataType t, int index) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    void updateSliderPack();

    SliderPackData* sliderPack = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrayModulator)
};

} // namespace orvo
