#pragma once

#include "language/interpreter/debug/DebugableObjectInformation.h"

#include <memory>

namespace orvo
{

/** The base of the documentation objects of the autocomplete: each describes a value that
    scripts receive (the graphics context of paint routines, the event of mouse callbacks) but
    never hold. The engine appends one Holder per object to its debug list.
*/
class ManualDebugObject  : public DebugableObjectBase
{
public:
    /** The debug entry that owns a documentation object: no parent, no index, and a weak
        reference to the object it owns.
    */
    class Holder  : public DebugableObjectInformation
    {
    public:
        explicit Holder (ManualDebugObject* o)
            : DebugableObjectInformation (o, o->getInstanceName(), DebugInformation::ApiObject), owned (o) {}

    private:
        std::unique_ptr<ManualDebugObject> owned;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Holder)
    };

    ManualDebugObject() = default;

    /** The type column shows the documented type. */
    juce::String getDebugTypeName() const override      { return getObjectName().toString(); }
    bool isWatchable() const override                   { return false; }

private:
    JUCE_DECLARE_NON_COPYABLE (ManualDebugObject)
};

} // namespace orvo
