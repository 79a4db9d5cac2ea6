#pragma once

#include "language/interpreter/debug/ManualDebugObject.h"

namespace orvo
{

/** The documentation object of the event that mouse callbacks receive as "event": its
    children are the mouse-event properties, each with a type and a description.
*/
class ManualEventObject  : public ManualDebugObject
{
public:
    ManualEventObject() = default;

    juce::Identifier getObjectName() const override     { return "event"; }
    juce::Identifier getInstanceName() const override   { return "event"; }

    int getNumChildElements() const override;
    DebugInformationBase::Ptr getChildElement (int index) override;
    void getAllConstants (juce::Array<juce::Identifier>& ids) const override;

    /** "mouseDownX", "mouseDownY", "x", "y", "clicked", ... "ctrlDown", in this order. */
    static const juce::StringArray& getEventPropertyNames();

    /** The entry of one property: name "event." + name, its type, the category "Event Callback
        property" and its description; none for a name that is not a mouse-event property.
    */
    static DebugInformationBase::Ptr createPropertyDescription (const juce::String& name);

    /** A new debug entry owning a new event documentation object. */
    static DebugInformationBase::Ptr createHolder()     { return new Holder (new ManualEventObject()); }
};

} // namespace orvo
