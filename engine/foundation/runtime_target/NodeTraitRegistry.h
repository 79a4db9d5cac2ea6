#pragma once

#include <juce_core/juce_core.h>

namespace lattix
{

/** The process-wide table of static node facts: for each trait key ("IsPolyphonic",
    "IsControlNode", "IsDynamicRuntimeTarget", "IsFixRuntimeTarget", ...) the ids of the node
    types that have it, each once. Node types register themselves when they are first built;
    the factories, the network and the editor ask it by node id.

    It lives from the first juce::SharedResourcePointer to the last; the main controller
    holds one for its whole life, so registrations outlast every network. Registrations are
    never removed.
*/
class NodeTraitRegistry
{
public:
    NodeTraitRegistry() = default;

    /** Adds the node id to the trait's list unless it is there. Any thread but the audio
        thread (it may allocate).
    */
    static void addNodeToTrait (const juce::Identifier& nodeId, const juce::Identifier& traitKey);

    /** Whether the node id is listed under the trait. */
    static bool hasTrait (const juce::Identifier& nodeId, const juce::Identifier& traitKey);

    /** Whether node class T is a runtime target: its id is listed under "IsDynamicRuntimeTarget"
        or "IsFixRuntimeTarget". Ask after constructing a T, since constructors list their ids.
        Both lists are read every time; the lists hold id texts, so every class with T's id
        text (1 and 256 voices) gets the same answer.
    */
    template <typename T>
    static bool isRuntimeTarget()
    {
        const auto id = T::getStaticId();
        const auto dynamicTarget = hasTrait (id, "IsDynamicRuntimeTarget");
        const auto fixTarget = hasTrait (id, "IsFixRuntimeTarget");
        return dynamicTarget || fixTarget;
    }

    /** Stores the names of a node type's outputs, replacing earlier ones. Any thread but the
        audio thread (it may allocate).
    */
    static void setNodeOutputs (const juce::Identifier& nodeId, const juce::StringArray& names);

    /** The name at the index of a node type's outputs; empty when the id has no names or the
        index is out of range.
    */
    static juce::String getNodeOutputName (const juce::Identifier& nodeId, int index);

    /** The node ids listed under the trait, in registration order. */
    static juce::StringArray getNodeIds (const juce::Identifier& traitKey);

    /** Set once every node type's traits were registered; they are not registered again. */
    bool initialised = false;

    /** Trait key to an array of node ids. */
    juce::NamedValueSet traits;

    /** Node id to an array of values (the parameters that take unnormalised modulation). */
    juce::NamedValueSet nodeValues;

    /** Node id to an array of names (an envelope's modulation outputs). */
    juce::NamedValueSet nodeOutputs;

    /** Guards the tables: networks are built on the message and the loading thread at once. */
    juce::CriticalSection lock;

private:
    JUCE_DECLARE_NON_COPYABLE (NodeTraitRegistry)
};

} // namespace lattix
