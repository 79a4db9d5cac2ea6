#pragma once

#include "language/dsp/DspFactory.h"

namespace orvo
{

/** A factory of modules compiled into the program: parallel lists of ids and creators. */
class StaticDspFactory  : public DspFactory
{
public:
    using Creator = DspBaseObject* (*)();

    StaticDspFactory() = default;

    DspBaseObject* createDspBaseObject (const juce::String& name) override;
    void destroyDspBaseObject (DspBaseObject* module) override    { delete module; }
    juce::var getModuleList() override;

    void registerModule (const juce::Identifier& id, Creator creator);

private:
    juce::Array<juce::Identifier> ids;
    juce::Array<Creator> creators;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StaticDspFactory)
};

} // namespace orvo
