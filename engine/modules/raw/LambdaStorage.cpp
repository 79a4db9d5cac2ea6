/*
 * Reads and writes a float parameter through two replaceable functions: saving goes through
 * getValue() to the getter and restoring through setValue() to the setter, so an override of
 * either also changes what is saved or restored.
 */
#include "engine/modules/raw/LambdaStorage.h"

namespace raw
{

namespace
{
    const juce::Identifier controlType ("Control");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");
}

LambdaStorage<float>::LambdaStorage (orvo::Processor* p, const juce::Identifier& parameterId)
    : id (parameterId),
      processor (p)
{
}

LambdaStorage<float>::~LambdaStorage() = default;

juce::ValueTree LambdaStorage<float>::exportState() const
{
    juce::ValueTree v (controlType);
    v.setProperty (idProperty, id.toString(), nullptr);
    v.setProperty (valueProperty, getValue(), nullptr);
    return v;
}

void LambdaStorage<float>::restoreState (const juce::ValueTree& state)
{
    // A matching tree without a value yields a void var, which setValue() casts to 0.
    if (state[idProperty].toString() == id.toString())
        setValue (state[valueProperty]);
}

juce::var LambdaStorage<float>::getValue() const
{
    if (getter)
        return juce::var ((double) getter());

    return {};
}

void LambdaStorage<float>::setValue (const juce::var& newValue)
{
    if (setter)
        setter ((float) newValue);
}

} // namespace raw
