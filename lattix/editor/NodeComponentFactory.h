#pragma once

#include "engine/foundation/ui/PathFactory.h"

namespace lattix
{

/** The icons of node components, their headers, containers and breadcrumbs, by node factory id
    or editor verb. Ids starting with "fix" and ids containing "frame" share one icon each.
*/
class NodeComponentFactory  : public orvo::PathFactory
{
public:
    juce::String getId() const override                     { return "Lattix"; }
    juce::Path createPath (const juce::String& name) override;
    juce::Array<Description> getDescriptionList() const override;

    /** The names of the icon table, in its order. */
    static const juce::StringArray& getTableNames();
};

} // namespace lattix
