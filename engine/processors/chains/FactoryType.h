#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace juce
{
class PopupMenu;
}

namespace orvo
{

class Processor;

//==============================================================================
/** The common base of every rule that restricts which module types a place accepts. */
class BaseConstrainer
{
public:
    virtual ~BaseConstrainer() = default;
};

//==============================================================================
/** The registry of module types that may be created in one chain: type ids (the "Type"
    stored in saved module trees) with display names, filled by each concrete factory in its
    constructor in a fixed order, and an optional Constrainer that forbids some of them.

    A chain creates its factory type in its constructor and owns it. Chain restores create
    modules by type id (createFromType); editors build menus of the permitted types. Factory
    types are used on the message thread and the loading threads and hold no lock.
*/
class FactoryType
{
public:
    //==============================================================================
    /** One module type: its type id, its display name and, in a built menu, its position in
        the permitted list (-1 in the stored list).
    */
    struct TypeEntry
    {
        juce::Identifier type;
        juce::String name;
        int index = -1;
    };

    /** A rule that refuses some module types in a chain, shown to the user as the chain's
        restriction. The classes belong to the modules that install them.
    */
    class Constrainer : public BaseConstrainer
    {
    public:
        ~Constrainer() override = default;

        virtual bool isTypePermitted (const juce::Identifier& typeId) const = 0;

        /** A short text shown as the chain's restriction, e.g. "No poly FX". */
        virtual juce::String getDescription() const = 0;
    };

    //==============================================================================
    /** The owner is the processor the created modules are made for (usually the chain's
        parent); it is held weakly.
    */
    explicit FactoryType (Processor* ownerProcessor);
    virtual ~FactoryType();

    /** Adds the permitted types sorted by display name (natural order, case ignored); each
        item's id is startId plus the type's position in the permitted list. Returns the next
        free id.
    */
    virtual int addTypesToMenu (juce::PopupMenu& menu, int startId) const;

    /** Builds the module at that index of the full list with the owner's main controller and
        the id; null for an index outside the list.
    */
    virtual std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) = 0;

    /** The position in the full list, -1 when absent; the constrainer is not asked. */
    virtual int indexOfType (const juce::Identifier& typeId) const;

    /** The number of permitted types. */
    virtual int getNumTypes() const;

    /** False when the constrainer in force refuses the type; else whether it is listed. */
    virtual bool isTypePermitted (const juce::Identifier& typeId) const;

    /** The entries of the full list that are permitted, in list order. */
    virtual juce::Array<TypeEntry> getPermittedTypes() const;

    /** Puts the constrainer in force. With ownConstrainer the factory also owns it (deleting
        a previously owned different one); without, a previously owned one stays owned but is
        no longer in force.
    */
    virtual void setConstrainer (Constrainer* newConstrainer, bool ownConstrainer = true);

    /** Every type this factory knows, in its fixed order. */
    virtual const juce::Array<TypeEntry>& listTypes() const = 0;

    //==============================================================================
    /** createProcessor (indexOfType (typeId), id): the form a chain restore uses. */
    std::unique_ptr<Processor> createFromType (const juce::Identifier& typeId, const juce::String& id);

    /** The type id of the permitted entry result - 1 (null outside), for menus built with
        start id 1.
    */
    juce::Identifier getTypeFromMenuResult (int result) const;

    /** The display name of the permitted entry result - 1 (empty outside). */
    juce::String getNameFromMenuResult (int result) const;

    /** The owned constrainer when there is one, else the one in force (or null). */
    Constrainer* getConstrainer() const noexcept;

    /** The processor the created modules are made for; null once it is gone. */
    Processor* getOwnerProcessor() const noexcept;

    /** A unique id for the processor within its main controller's tree: the name (or the
        processor's id when the name is empty) without its trailing number, followed by the
        count of processors with that base up to and including this one in tree order. The
        main synth chain keeps its id. Walks the tree: call off the audio thread.
    */
    static juce::String getUniqueName (Processor* processor, juce::String name = {});

protected:
    //==============================================================================
    /** The processor the created modules are made for. */
    juce::WeakReference<Processor> owner;

private:
    std::unique_ptr<Constrainer> ownedConstrainer;
    Constrainer* constrainer = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FactoryType)
};

} // namespace orvo
