#pragma once

#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/matrix/MatrixIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
namespace MatrixIds
{
namespace Helpers
{

/** The target a matrix intensity slider modulates. */
struct TargetData
{
    enum IntensityMode
    {
        Percent = 0,
        Plain = 1,
        PlusMinus = 2
    };

    juce::WeakReference<Processor> processor;
    int parameterIndex = -1;
    juce::String textConverter;
    int intensityMode = Percent;
    juce::NormalisableRange<double> parameterRange;
    juce::WeakReference<Processor> secondProcessor;
    /** The mode of the connection: 0 scales the target, 1 adds to it, 2 adds bipolar. */
    int connectionMode = 0;
    /** The matrix connection of the source to this target, when the describer found one
        (a slider on a matrix modulator target); invalid otherwise.
    */
    juce::ValueTree connection;
};

/** The text converter of a matrix intensity slider: shows an intensity as a percentage or as
    the change it makes to the target's value, and reads typed text back. It follows the
    target's attribute, so the shown change stays right when the target value moves.
*/
class IntensityTextConverter  : public ValueToTextConverter::CustomConverter,
                                public Processor::AttributeListener
{
public:
    /** Registers for the target's attribute while the second processor is alive. */
    IntensityTextConverter (MainController* mc, const TargetData& data);
    ~IntensityTextConverter() override;

    juce::String getText (double value);
    double getValue (const juce::String& text);

    juce::String convertToText (double value) override           { return getText (value); }
    double convertToValue (const juce::String& text) override    { return getValue (text); }

    /** Updates the served slider's text and repaints it. */
    void attributeChanged (Processor* p, juce::uint16 attributeIndex) override;

    /** Shows "Inactive" for an intensity of 0. */
    bool showInactiveForZero = false;

    juce::Component::SafePointer<juce::Slider> slider;

private:
    TargetData data;
    ValueToTextConverter converter;
    bool registered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntensityTextConverter)
};

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
