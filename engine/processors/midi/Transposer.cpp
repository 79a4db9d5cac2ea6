#include "engine/processors/midi/Transposer.h"

namespace orvo
{

namespace
{
    const juce::Identifier transposeAmountId ("TransposeAmount");
}

Transposer::Transposer (MainController* mc, const juce::String& id)
    : MidiProcessor (mc, id)
{
    parameterNames.add (transposeAmountId);
}

Transposer::~Transposer() = default;

void Transposer::applyAttribute (int index, float newValue)
{
    // A non-number keeps the amount; beyond +-255 every sum saturates the field anyway, and
    // casting a float past what an int holds is undefined.
    if (index == TransposeAmount && ! std::isnan (newValue))
        transposeAmount = (int) juce::jlimit (-(float) maxAmount, (float) maxAmount, newValue);
}

void Transposer::processEvent (OrvoEvent& e)
{
    if (! e.isNoteOn())
        return;

    // The field is a signed byte: wrapping would turn a high note into a very low one.
    e.setTransposeAmount (juce::jlimit (-128, 127, e.getTransposeAmount() + transposeAmount));
}

juce::ValueTree Transposer::exportState() const
{
    auto v = MidiProcessor::exportState();
    v.setProperty (transposeAmountId, getAttribute (TransposeAmount), nullptr);
    return v;
}

void Transposer::restoreState (const juce::ValueTree& v)
{
    MidiProcessor::restoreState (v);
    setAttribute (TransposeAmount, (float) v.getProperty (transposeAmountId, 0.0f), dispatch::DispatchType::ignore);
}

} // namespace orvo
