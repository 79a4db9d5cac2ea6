#pragma once

#include "language/dsp/StaticDspFactory.h"

namespace orvo
{

/** The factory "core": the twelve modules built into the instrument, listed in the order they
    are registered.
*/
class OrvoCoreDspFactory  : public StaticDspFactory
{
public:
    OrvoCoreDspFactory();

    juce::Identifier getId() const override;

    /** Registers the modules; called once by the constructor. */
    virtual void registerModules();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoCoreDspFactory)
};

} // namespace orvo
