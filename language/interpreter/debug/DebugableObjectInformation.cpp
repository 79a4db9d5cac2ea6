#include "language/interpreter/debug/DebugableObjectInformation.h"

namespace orvo
{

DebugableObjectInformation::DebugableObjectInformation (DebugableObjectBase* object, const juce::Identifier& id_,
                                                        int category, const juce::Identifier& namespaceId_,
                                                        const juce::String& text)
    : DebugInformation (category), description (DebugableObjectBase::createEmptyDescription()),
      obj (object), id (id_), namespaceId (namespaceId_)
{
    if (text.isNotEmpty())
        description.append (text, juce::Font (13.0f));
}

juce::String DebugableObjectInformation::getTextForName() const
{
    auto* o = obj.get();

    if (o == nullptr)
        return {};

    return namespaceId.isValid() ? namespaceId.toString() + "." + o->getDebugName() : o->getDebugName();
}

juce::String DebugableObjectInformation::getTextForDataType() const
{
    auto* o = obj.get();
    return o != nullptr ? o->getDebugTypeName() : juce::String();
}

juce::String DebugableObjectInformation::getTextForValue() const
{
    auto* o = obj.get();
    return o != nullptr ? o->getDebugValue() : juce::String();
}

int DebugableObjectInformation::getNumChildElements() const
{
    auto* o = obj.get();
    return o != nullptr ? juce::jmax (0, o->getNumChildElements()) : 0;
}

DebugInformationBase::Ptr DebugableObjectInformation::getChildElement (int index)
{
    auto* o = obj.get();
    return o != nullptr ? o->getChildElement (index) : nullptr;
}

bool DebugableObjectInformation::isWatchable() const
{
    auto* o = obj.get();
    return o != nullptr && o->isWatchable();
}

} // namespace orvo
