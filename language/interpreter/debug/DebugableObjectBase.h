#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
class MouseEvent;
class Component;
}

namespace orvo
{

class DebugInformationBase;

/** What an object that a script can hold tells the debug views about itself: its name, type,
    value, children, constants, description and source location.

    The watch table, the autocomplete and the value popups never look at engine objects
    directly; they reach them through this interface, held by weak reference, so that a view
    that outlives an object reads nothing.
*/
class DebugableObjectBase
{
public:
    /** A file name and a character position; empty means an empty name and position 0. */
    struct Location
    {
        juce::String fileName;
        int charNumber = 0;
    };

    DebugableObjectBase() = default;

    // Weak references read empty before any member of a derived class goes.
    virtual ~DebugableObjectBase()                                   { masterReference.clear(); }

    //==============================================================================
    virtual juce::Identifier getObjectName() const = 0;
    virtual juce::String getDebugValue() const                        { return {}; }
    virtual juce::String getDebugName() const                         { return getInstanceName().toString(); }
    virtual juce::String getDebugTypeName() const                     { return getDebugName(); }
    virtual juce::AttributedString getDescription() const             { return createEmptyDescription(); }
    virtual juce::String getDebugText() const                         { return {}; }
    virtual bool isHiddenFromAutocomplete() const                     { return false; }
    virtual int getTypeNumber() const                                 { return 0; }
    virtual bool isWatchable() const                                  { return true; }
    virtual bool isAutocompleteable() const                           { return true; }

    /** -1 means the object has no children. */
    virtual int getNumChildElements() const                           { return -1; }

    /** A debug view that shows the object's children tells it when it starts and stops doing so
        (calls are counted): an object whose children cost to keep up to date (a function's
        last-call values) keeps them only while some view watches. Any thread.
    */
    virtual void setWatchedByDebugger (bool isWatched)                { juce::ignoreUnused (isWatched); }
    virtual juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index);
    virtual juce::Identifier getInstanceName() const                  { return getObjectName(); }
    virtual juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElementForName (const juce::Identifier& id);
    virtual void getAllFunctionNames (juce::Array<juce::Identifier>& ids) const   { juce::ignoreUnused (ids); }
    virtual void getAllConstants (juce::Array<juce::Identifier>& ids) const       { juce::ignoreUnused (ids); }
    virtual const juce::var& getConstantValue (int index) const;
    virtual void doubleClickCallback (const juce::MouseEvent& e, juce::Component* c)  { juce::ignoreUnused (e, c); }

    /** A popup for the object, owned by the caller; none by default. */
    virtual juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* c)
    {
        juce::ignoreUnused (e, c);
        return nullptr;
    }

    virtual Location getLocation() const                              { return {}; }

    /** Left-justified, word-wrapped and without attributes. */
    static juce::AttributedString createEmptyDescription();

    /** Written by the popup code (the entry's text to insert) before it asks for a popup. */
    juce::String lastExpression;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (DebugableObjectBase)
};

} // namespace orvo
