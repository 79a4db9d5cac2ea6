#pragma once

#include "scripting/components/dyncomp/Data.h"

#include <functional>

namespace orvo::dyncomp
{

class Base;

/** Turns a node of a dynamic component tree into its component, by the node's "type".

    Each Data owns one. The constructor lists the known types in a fixed order; a type whose
    component class is given a creation function later (registerType) keeps its place.
*/
class Factory  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Factory>;
    using CreateFunction = std::function<Base* (Data::Ptr, const juce::ValueTree&)>;

    Factory();
    ~Factory() override;

    /** A new component for the node (the caller owns it), or null when no entry has the
        node's "type" or the entry has no creation function yet.
    */
    Base* create (Data::Ptr data, const juce::ValueTree& node) const;

    /** Gives the type this creation function: the first entry of the type takes it, or a new
        entry is appended.
    */
    void registerType (const juce::Identifier& type, CreateFunction f);

    /** True when an entry of the type has a creation function. */
    bool canCreate (const juce::Identifier& type) const;

    /** The types of the entries, in order. */
    juce::Array<juce::Identifier> getTypes() const;

private:
    struct Item
    {
        juce::Identifier type;
        CreateFunction f;
    };

    juce::Array<Item> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Factory)
};

} // namespace orvo::dyncomp
