/*
 * Converts between the intensity of a matrix slider and the text it shows. Percent mode needs only
 * the number itself, while the other modes go through the target's range and its value converter.
 * An attribute listener refreshes the slider's text when the target moves.
 */
#include "engine/processors/matrix/IntensityTextConverter.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"

namespace orvo
{
namespace MatrixIds
{
namespace Helpers
{

IntensityTextConverter::IntensityTextConverter (MainController* mc, const TargetData& d)
    : Processor::AttributeListener (mc->getRootDispatcher()),
      data (d),
      converter (ValueToTextConverter::createForMode (d.textConverter))
{
    if (auto* p = data.processor.get())
    {
        // The destructor reads the registered flag, so it removes the listener only if this branch
        // added it.
        if (data.secondProcessor.get() != nullptr && data.parameterIndex >= 0)
        {
            const auto index = (juce::uint16) data.parameterIndex;
            p->addAttributeListener (this, &index, 1, dispatch::DispatchType::async);
            registered = true;
        }
    }
}

IntensityTextConverter::~IntensityTextConverter()
{
    getDispatchListener().disconnectAllSignals();

    if (registered)
        if (auto* p = data.processor.get())
            p->removeAttributeListener (this, dispatch::DispatchType::async);
}

juce::String IntensityTextConverter::getText (double value)
{
    if (value == 0.0 && showInactiveForZero)
        return "Inactive";

    if (data.intensityMode == TargetData::Percent)
        return juce::String (juce::roundToInt (value * 100.0)) + "%";

    auto* p = data.processor.get();

    if (p == nullptr)
        return "disconnected";

    const auto& r = data.parameterRange;
    double shown;

    if (r.skew != 1.0)
    {
        // A skewed range shows the change from the target's current value.
        const double current = p->getAttribute (data.parameterIndex);
        // The sum is clamped to the range: from position 0.9, an intensity of 0.3 shows only the
        // distance to the end.
        const double position = r.convertTo0to1 (current);
        shown = r.convertFrom0to1 (juce::jlimit (0.0, 1.0, position + value)) - current;
    }
    else
    {
        // Maps -1..1 to 0..1. In a linear range of -12 to 12, an intensity of 0.5 gives position
        // 0.75 and shows 6.
        shown = r.convertFrom0to1 (value * 0.5 + 0.5);
    }

    const auto text = converter.getTextForValue (shown);

    if (data.intensityMode == TargetData::PlusMinus)
        return "+-" + text.removeCharacters ("+-");

    return text;
}

double IntensityTextConverter::getValue (const juce::String& text)
{
    if (data.intensityMode == TargetData::Percent)
        return text.getDoubleValue() * 0.01;

    if (data.processor.get() == nullptr)
        return 0.0;

    auto v = converter.getValueForText (text);
    FloatSanitizers::sanitizeDoubleNumber (v);

    // Reverses the linear mapping of getText: a typed 6 in -12 to 12 is position 0.75 and gives
    // 0.5.
    const auto n = data.parameterRange.convertTo0to1 (v);
    return (n - 0.5) * 2.0;
}

void IntensityTextConverter::attributeChanged (Processor*, juce::uint16)
{
    // The slider may be deleted before this object, in which case the safe pointer is null.
    if (auto* s = slider.getComponent())
    {
        s->updateText();
        s->repaint();
    }
}

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
