#pragma once

#include "tools/multipage/Dialog.h"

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
