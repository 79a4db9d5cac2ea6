#include "language/interpreter/debug/DynamicObjectDebugInformation.h"
#include "language/interpreter/debug/DebugHelpers.h"

namespace orvo
{

juce::String DynamicObjectDebugInformation::getTextForDataType() const
{
    if (obj == nullptr)
        return "dangling";

    return DebugHelpers::getVarType (obj->getProperty (propertyId));
}

juce::String DynamicObjectDebugInformation::getTextForValue() const
{
    if (obj == nullptr)
        return {};

    return DebugHelpers::getValueText (obj->getProperty (propertyId));
}

bool DynamicObjectDebugInformation::isWatchable() const
{
    static const juce::Identifier hidden[] = { "Array", "String", "Buffer", "Libraries" };

    for (auto& h : hidden)
        if (propertyId == h)
            return false;

    return true;
}

juce::var DynamicObjectDebugInformation::getVariantCopy() const
{
    return obj != nullptr ? obj->getProperty (propertyId) : juce::var();
}

DebugableObjectBase* DynamicObjectDebugInformation::getDebugableObject()
{
    if (obj == nullptr)
        return nullptr;

    auto v = obj->getProperty (propertyId);

    if (auto* d = v.getDynamicObject())
    {
        wrapper = std::make_unique<DynamicDebugableObjectWrapper> (d, propertyId, propertyId);
        return wrapper.get();
    }

    return nullptr;
}

} // namespace orvo
