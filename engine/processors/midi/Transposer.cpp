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
    if (index == TransposeAmount)
        transposeAmount = (int) newValue;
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
