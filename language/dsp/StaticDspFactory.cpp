/*
 * Creates modules by name from two parallel lists. registerModule appends to both, so an id and
 * its creator share one index; a name that is not registered gives null.
 */
#include "language/dsp/StaticDspFactory.h"

namespace orvo
{

DspBaseObject* StaticDspFactory::createDspBaseObject (const juce::String& name)
{
    const auto index = ids.indexOf (juce::Identifier (name));
    return index >= 0 ? creators[index]() : nullptr;
}

juce::var StaticDspFactory::getModuleList()
{
    juce::Array<juce::var> names;

    for (const auto& id : ids)
        names.add (id.toString());

    return names;
}

void StaticDspFactory::registerModule (const juce::Identifier& id, Creator creator)
{
    ids.add (id);
    creators.add (creator);
}

} // namespace orvo
