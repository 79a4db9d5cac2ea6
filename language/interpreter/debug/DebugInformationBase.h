#pragma once

#include "language/interpreter/debug/DebugableObjectBase.h"

#include <functional>

namespace orvo
{

/** One row of a debug view (watch table, autocomplete, value popup): it names a value and gives
    its texts and children, usually by delegating to a DebugableObjectBase. Entries are shared
    by counted reference and never own the engine object they describe.
*/
class DebugInformationBase  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DebugInformationBase>;
    using List = juce::ReferenceCountedArray<DebugInformationBase>;

    DebugInformationBase() = default;
    ~DebugInformationBase() override                      { masterReference.clear(); }

    //==============================================================================
    virtual void doubleClickCallback (const juce::MouseEvent& e, juce::Component* c);

    /** Names the debuggable object after getCodeToInsert() and asks it for a popup. */
    virtual juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* c);

    virtual int getType() const;
    virtual int getNumChildElements() const;
    virtual Ptr getChildElement (int index);
    virtual juce::String getTextForName() const;
    virtual juce::String getDebugText() const;
    virtual DebugableObjectBase::Location getLocation() const;
    virtual juce::String getTextForType() const          { return "unknown"; }
    virtual juce::String getTextForDataType() const;
    virtual juce::String getTextForValue() const;
    virtual bool isWatchable() const;
    virtual bool isAutocompleteable() const;
    virtual juce::String getCodeToInsert() const         { return {}; }
    virtual juce::String getExtraText() const            { return {}; }
    virtual juce::AttributedString getDescription() const;

    /** The object the text operations delegate to. */
    virtual DebugableObjectBase* getObject()                   { return nullptr; }
    DebugableObjectBase* getObject() const                     { return const_cast<DebugInformationBase*> (this)->getObject(); }

    /** The object used for double click, popups, children and autocomplete. */
    virtual DebugableObjectBase* getDebugableObject()          { return nullptr; }

    virtual juce::var getVariantCopy() const             { return {}; }

    //==============================================================================
    /** The text after the last "%PARENT%" behind the parent's text, or the text as it is when
        it has no wildcard: children name themselves "%PARENT%.name".
    */
    static juce::String replaceParentWildcard (const juce::String& text, const juce::String& parentText);

    /** The data-type text of a value ("undefined", "Array", "bool", "int", "Buffer", the
        object's type name or "Object", "double", "String", "function").
    */
    static juce::String getVarType (const juce::var& v);

    /** The four column texts: type, data type, name and value. */
    juce::StringArray getColumnTexts() const;

    /** Takes the definition place of the value's debuggable object when it knows one (a
        position other than 0); leaves the location as it was otherwise.
    */
    static void readLocationFromValue (DebugableObjectBase::Location& location, const juce::var& v);

    /** Whether the predicate holds for this entry or, depth first in child order, any of its
        descendants. An empty predicate throws std::bad_function_call.
    */
    bool searchRecursive (const std::function<bool (DebugInformationBase&)>& predicate);

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (DebugInformationBase)
};

} // namespace orvo
