#pragma once

#include "engine/foundation/ui/PathFactory.h"

namespace lattix
{

/** Lists the icon names of the graph window's bar; the bar draws the shapes itself. */
class DspNetworkPathFactory  : public orvo::PathFactory
{
public:
    juce::String getId() const override                     { return "Lattix Toolbar"; }
    juce::Path createPath (const juce::String&) override    { return {}; }
    juce::Array<Description> getDescriptionList() const override;
};

} // namespace lattix
