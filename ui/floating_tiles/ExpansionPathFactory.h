#pragma once

#include "engine/foundation/ui/PathFactory.h"

namespace orvo
{

/** The icons of the expansion edit bar and the expansion popups. A requested id is compared
    in its documentation link form ("Undo" finds "undo"); every lookup lists all nine ids.
*/
class ExpansionPathFactory  : public PathFactory
{
public:
    juce::String getId() const override                         { return "Expansion Pack"; }
    juce::Path createPath (const juce::String& name) override;

    /** The ids in their fixed order. */
    static const juce::StringArray& getIconIds();

    /** The circular arrow that "rebuild" here and "reload" of the pool tables share. */
    static juce::Path createRebuildIcon();
};

/** Helpers of the pool tables: their icon factory. */
struct PoolTableHelpers
{
    /** "preview" and "reload" (the expansion factory's "rebuild" shape). */
    class Factory  : public PathFactory
    {
    public:
        juce::String getId() const override                     { return "Pool Table Icons"; }
        juce::Path createPath (const juce::String& name) override;
    };
};

/** Looks a text up in a factory's table the way the interface panels do: the text in its
    documentation link form against each id in order, registering every id on the way.
*/
juce::Path createPathFromTable (juce::StringArray& registeredIds, const juce::String& requestedName,
                                const juce::StringArray& tableIds, const std::function<juce::Path (int)>& createIcon);

} // namespace orvo
