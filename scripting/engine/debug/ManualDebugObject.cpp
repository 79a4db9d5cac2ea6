/*
 * Builds the debug entries for the "g" and "event" documentation objects, each in a Holder that
 * owns it.
 */
#include "scripting/engine/debug/ManualDebugObject.h"

namespace orvo
{

DebugInformationBase::Ptr ManualDebugObject::createGraphicsHolder()
{
    return new Holder (new ManualDebugObject ("Graphics", "g"));
}

DebugInformationBase::Ptr ManualDebugObject::createEventHolder()
{
    return new Holder (new ManualDebugObject ("event", "event"));
}

} // namespace orvo
