#pragma once

#include "ui/multipage/Dialog.h"

namespace orvo::multipage
{

/** The record that creates one page element: its JSON object, the function that builds the
    element type, the records of its children and an optional extra check.
*/
struct Dialog::PageInfo  : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<PageInfo>;
    using CreateFunction = std::function<PageBase* (Dialog&, int width, const juce::var& data)>;
    using CheckFunction = std::function<juce::Result (PageBase&, const juce::var& value)>;

    PageInfo() = default;
    explicit PageInfo (const juce::var& elementData) : data (elementData) {}

    /** A new element owned by the caller, or null without a create function. */
    std::unique_ptr<PageBase> create (Dialog& dialog, int width) const;

    /** A writable property of the data, added with a void value when missing. */
    juce::var& operator[] (const juce::Identifier& id);

    /** The record (this or one below) whose data has the ID; this one when none has. */
    PageInfo* getChildRecursive (const juce::String& id);

    void setCreateFunction (CreateFunction f)   { createFunction = std::move (f); }
    void setCustomCheckFunction (CheckFunction f)   { customCheck = std::move (f); }

    /** A record for the element class T with a description holding only T's Type. */
    template <typename T>
    static Ptr createInfo()
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("Type", T::getStaticId().toString());

        Ptr record (new PageInfo (juce::var (object)));
        record->setCreateFunction ([] (Dialog& d, int width, const juce::var& description) -> PageBase*
        {
            return new T (d, width, description);
        });

        return record;
    }

    /** Appends a record for T whose description gets the pairs in order; it returns it. */
    template <typename T>
    PageInfo& addChild (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties = {})
    {
        auto record = createInfo<T>();

        for (const auto& p : properties)
            record->data.getDynamicObject()->setProperty (p.first, p.second);

        childItems.add (record);
        return *record;
    }

    /** Elements made from this record store their values in this object. */
    void setStateObject (const juce::var& newStateObject);

    bool useGlobalState = false;
    juce::var stateObject;
    juce::var data;
    CreateFunction createFunction;
    juce::ReferenceCountedArray<PageInfo> childItems;
    CheckFunction customCheck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageInfo)
};

} // namespace orvo::multipage
