#pragma once

#include "scripting/engine/debug/DebugableObjectInformation.h"

namespace orvo
{

/** A documentation object for the autocomplete: it describes a value that scripts receive
    (the graphics context of paint routines, the event of mouse callbacks) but never hold.
*/
class ManualDebugObject  : public DebugableObjectBase
{
public:
    /** The debug entry that owns a documentation object. */
    class Holder  : public DebugableObjectInformation
    {
    public:
        explicit Holder (ManualDebugObject* o)
            : DebugableObjectInformation (o, o->getInstanceName(), DebugInformation::ApiObject), owned (o) {}

    private:
        std::unique_ptr<ManualDebugObject> owned;
    };

    ManualDebugObject (const juce::Identifier& typeName, const juce::Identifier& variableName)
        : type (typeName), variable (variableName) {}

    juce::Identifier getObjectName() const override     { return type; }
    juce::Identifier getInstanceName() const override   { return variable; }
    juce::String getDebugTypeName() const override      { return type.toString(); }
    bool isWatchable() const override                   { return false; }

    /** The event object lists the mouse-event properties of the interface callbacks. */
    int getNumChildElements() const override;
    DebugInformationBase::Ptr getChildElement (int index) override;
    void getAllConstants (juce::Array<juce::Identifier>& ids) const override;

    /** "mouseDownX", "mouseDownY", "x", "y", "clicked", ... "ctrlDown", in this order. */
    static const juce::StringArray& getEventPropertyNames();

    /** The graphics context that paint routines receive ("Graphics", "g"). */
    static DebugInformationBase::Ptr createGraphicsHolder();

    /** The event object that mouse callbacks receive ("event"). */
    static DebugInformationBase::Ptr createEventHolder();

private:
    juce::Identifier type, variable;
};

} // namespace orvo
