#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace lattix
{

/** The list of every node type that the built-in node factories offer, by factory and in each
    factory's registration order: which voice forms a type has, which node class wraps it,
    which complex-data slot it carries and the description that the node and the editor show.

    Each factory registers the types listed for it here, in this order; the catalogue says what
    each of them must be, and lets the network's callers tell a factory path that names a type
    from one that names nothing.
*/
struct NodeCatalogue
{
    /** The voice forms of a type. */
    enum class Voices
    {
        mono,               ///< one class in the mono list; a polyphonic network builds it too
        monoAndPoly,        ///< a 1-voice class in the mono list, a 256-voice class in the poly list
        polyNotAvailable,   ///< the poly list holds a form whose preparation fails
        oneClass            ///< the same creator in both lists
    };

    /** The node class that wraps the type's object. */
    enum class NodeClass { interpreted, modulation, cable, ownCreator };

    /** The type's complex-data slot. */
    enum class DataSlot { none, table, sliderPack, audioFile, filter, displayBuffer };

    struct Entry
    {
        const char* factoryId;
        const char* nodeId;
        Voices voices;
        NodeClass nodeClass;
        DataSlot dataSlot;
        const char* description;

        /** "factory.node". */
        juce::String getFactoryPath() const             { return juce::String (factoryId) + "." + nodeId; }

        /** Whether the type stands in its factory's poly list as well. */
        bool hasPolyEntry() const noexcept              { return voices != Voices::mono; }
    };

    /** Every type, factory by factory in the network's order, each factory's types in its
        registration order.
    */
    static const std::vector<Entry>& getEntries();

    /** The entry of a factory path; null when the catalogue has no such type. */
    static const Entry* find (const juce::String& factoryPath);

    /** The factory paths of one factory's types, in registration order. */
    static juce::StringArray getModuleList (const juce::String& factoryId);

    /** The factories of the catalogue in the order a network asks them (after "container"). */
    static juce::StringArray getFactoryIds();

    /** The description of the poly form of a type that a polyphonic network cannot run. */
    static constexpr const char* notAvailableDescription = "(not available in a poly network)";
};

} // namespace lattix
