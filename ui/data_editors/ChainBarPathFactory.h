#pragma once

#include "engine/foundation/ui/PathFactory.h"

namespace orvo
{

/** The icons of the processor kinds that chain bars and module headers show ("gain",
    "envelope", "script" ...), looked up by their link-form id.
*/
class ChainBarPathFactory  : public PathFactory
{
public:
    juce::String getId() const override         { return "Processor Icons"; }

    /** The icon of the id in its link form; every lookup registers all known ids. */
    juce::Path createPath (const juce::String& id) override;

    /** The known ids, in the order they are registered. */
    static const juce::StringArray& getKnownIds();

    /** Makes this factory the one modules draw their kind's icon from. */
    static void installAsProcessorIcons();
};

} // namespace orvo
