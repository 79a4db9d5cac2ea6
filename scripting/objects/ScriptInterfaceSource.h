#pragma once

#include "engine/processors/base/ScriptInterfaceStateHolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** What a module handle needs of a module that has a script interface: the ids of its
    components in component order and the values tree of its interface.

    The script processors implement it; the handles live below them in the layout and find it
    on a module with a dynamic cast, so that a module without an interface simply has none.
*/
class ScriptInterfaceSource  : public ScriptInterfaceStateHolder
{
public:
    virtual ~ScriptInterfaceSource() = default;

    /** The component ids, in component order (a component's index is its place here). */
    virtual juce::Array<juce::Identifier> getInterfaceComponentIds() const = 0;

    // The values tree of the interface, and its restore, come from ScriptInterfaceStateHolder.

    /** True while the onInit code or a control callback runs. */
    virtual bool isRunningInsideCallback() const = 0;

    /** Every component connected to a module parameter takes that parameter's value. */
    virtual void updateConnectedComponentsFromModuleState() {}
};

} // namespace orvo
