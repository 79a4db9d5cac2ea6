#include "language/interpreter/debug/ObjectDebugInformation.h"

namespace orvo
{

ObjectDebugInformation::ObjectDebugInformation (DebugableObjectBase* object, int typeNumber)
    : obj (object), type (typeNumber)
{
}

int ObjectDebugInformation::getType() const
{
    if (type >= 0)
        return type;

    if (auto* o = obj.get())
        return o->getTypeNumber();

    return 0;
}

juce::String ObjectDebugInformation::getCodeToInsert() const
{
    if (auto* o = obj.get())
        return o->getInstanceName().toString();

    return {};
}

} // namespace orvo
