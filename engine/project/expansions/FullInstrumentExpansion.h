#pragma once

#include "engine/project/expansions/Expansion.h"

namespace orvo
{

/** An expansion that carries a whole instrument (presets, interface and encrypted scripts)
    rather than only content. Only projects whose expansion type is "Full" use it.
*/
class FullInstrumentExpansion  : public Expansion
{
public:
    using Expansion::Expansion;

    /** The main controller's listener of the expansion handler in the "Full" mode
        (see FullInstrumentDefaultHandler.h).
    */
    class DefaultHandler;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullInstrumentExpansion)
};

} // namespace orvo
