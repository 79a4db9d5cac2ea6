#include "engine/modules/sampler/TimestretchOptions.h"

#include "engine/foundation/valuetree/TreeFunctions.h"

namespace orvo
{

juce::StringArray TimestretchOptions::getModeNames()
{
    return { "Disabled", "VoiceStart", "TimeVariant", "TempoSynced" };
}

juce::ValueTree TimestretchOptions::exportState() const
{
    return valuetree::fromJSON (toJSON(), treeType);
}

void TimestretchOptions::restoreState (const juce::ValueTree& state)
{
    if (state.getType() == treeType)
        fromJSON (valuetree::toJSON (state));
    else
        *this = TimestretchOptions();
}

juce::var TimestretchOptions::toJSON() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty (tonalityId, tonality);
    object->setProperty (skipLatencyId, skipLatency);
    object->setProperty (modeId, getModeNames()[mode]);
    object->setProperty (numQuartersId, numQuarters);
    object->setProperty (preferredEngineId, preferredEngine);
    return juce::var (object);
}

void TimestretchOptions::fromJSON (const juce::var& json)
{
    tonality = juce::jlimit (0.0, 1.0, (double) json.getProperty (tonalityId, 0.0));
    skipLatency = (bool) json.getProperty (skipLatencyId, false);
    // A name outside the list (a misspelt or a newer mode) does not stretch: stretching
    // without a known mode would play with a ratio that nothing sets.
    mode = juce::jmax ((int) Mode::Disabled, getModeNames().indexOf (json.getProperty (modeId, "Disabled").toString()));
    numQuarters = (double) json.getProperty (numQuartersId, 0.0);
    preferredEngine = json.getProperty (preferredEngineId, juce::String()).toString();
}

} // namespace orvo
