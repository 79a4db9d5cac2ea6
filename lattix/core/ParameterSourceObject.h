#pragma once

#include "lattix/core/ParameterRange.h"
#include "lattix/core/PrepareSpecs.h"

namespace lattix
{

/** Something that shares a node's value tree and the undo manager its edits go through. */
class ObjectWithValueTree
{
public:
    virtual ~ObjectWithValueTree() = default;

    /** The node's tree (sharing its data). */
    virtual juce::ValueTree getValueTree() const = 0;

    /** The network's undo manager, or null when undo is off. */
    virtual juce::UndoManager* getUndoManager() const = 0;
};

//==============================================================================
/** Where node editors read the current values and ranges of a node's parameters: the node
    itself or a view that shows it. Editors find it as their nearest parent of this type.
*/
class ParameterSourceObject  : public ObjectWithValueTree
{
public:
    ~ParameterSourceObject() override = default;

    virtual PrepareSpecs getCurrentSpecs() const = 0;

    /** The current value of the parameter at the index; 0 beyond the node's parameters. */
    virtual double getParameterValue (int index) const = 0;

    /** The parameter's range; 0..1 beyond the node's parameters. */
    virtual ParameterRange getParameterRange (int index) const = 0;
};

} // namespace lattix
