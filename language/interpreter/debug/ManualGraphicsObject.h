#pragma once

#include "language/interpreter/debug/ManualDebugObject.h"

namespace orvo
{

/** The documentation object of the graphics context that paint routines receive as "g". It
    lists no members of its own: the autocomplete finds the methods of the "Graphics" class
    through its type name.
*/
class ManualGraphicsObject  : public ManualDebugObject
{
public:
    ManualGraphicsObject() = default;

    juce::Identifier getObjectName() const override     { return "Graphics"; }
    juce::Identifier getInstanceName() const override   { return "g"; }

    /** A new debug entry owning a new graphics documentation object. */
    static DebugInformationBase::Ptr createHolder()     { return new Holder (new ManualGraphicsObject()); }
};

} // namespace orvo
