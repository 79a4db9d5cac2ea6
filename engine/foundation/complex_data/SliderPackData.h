#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"

#include <atomic>
#include <vector>

namespace orvo
{

/** A row of slider values in a common range, edited by slider-pack components and scripts and
    read by modules (the array modulator reads one value per note number).

    The values are saved as base64 text of their 32-bit floats. Changing the number of sliders
    takes the data lock for writing; the audio thread reads a value under the read lock.
*/
class SliderPackData  : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SliderPackData>;

    /** Sixteen sliders at 1.0 in the range 0 to 1, step 0.01. */
    SliderPackData();
    ~SliderPackData() override;

    /** Sets the number of sliders; existing values stay, new sliders start at 1.0 (limited to
        the range). Negative numbers count as 0.
    */
    void setNumSliders (int numSliders);
    int getNumSliders() const noexcept;

    /** Makes room for that many sliders, so that growing to them later allocates nothing: an
        owner whose slider count a controller sets on the audio thread calls it beforehand.
        Not on the audio thread.
    */
    void reserveSliders (int maxNumSliders);

    void setRange (double minValue, double maxValue, double stepSize);
    juce::Range<double> getRange() const noexcept           { return range; }
    double getStepSize() const noexcept                     { return stepSize; }

    /** Sets one value, limited to the range (NaN, infinities and denormals count as 0); an
        index outside the sliders changes nothing. With useUndo and an undo manager the change
        is undoable.
    */
    void setValue (int sliderIndex, float value, juce::NotificationType n, bool useUndo = false);

    /** The value of the slider, or the value of new sliders (1.0) for an index outside the
        sliders. Audio-thread safe.
    */
    float getValue (int sliderIndex) const noexcept;

    /** Shows the index as the one being read (a display message for editors). Audio-thread
        safe.
    */
    void setDisplayedIndex (int index) noexcept             { setDisplayedValue ((float) index); }

    /** The values as base64 text of their floats. */
    juce::String toBase64String() const override;

    /** Restores the values from toBase64String() text; the number of sliders follows the text.
        NaN, infinities and denormals in it become 0. Text that decodes to no whole value leaves
        the values as they are.
    */
    bool fromBase64String (const juce::String& b64) override;

private:
    class ValueAction;

    void setValueDirect (int sliderIndex, float value, juce::NotificationType n);

    static constexpr float defaultValue = 1.0f;

    std::vector<float> values;

    // The count as the audio thread asks for it: the vector's own size is two pointers that a
    // resize changes one after the other.
    std::atomic<int> numSliders { 16 };
    juce::Range<double> range { 0.0, 1.0 };
    double stepSize = 0.01;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderPackData)
};

} // namespace orvo
