#include "language/interpreter/debug/LambdaValueInformation.h"
#include "language/interpreter/debug/DebugHelpers.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/foundation/variant/GlobalVariableObject.h"

namespace orvo
{

static juce::AttributedString createDescription (const juce::String& text)
{
    auto s = DebugableObjectBase::createEmptyDescription();

    if (text.isNotEmpty())
        s.append (text, juce::Font (13.0f));

    return s;
}

LambdaValueInformation::LambdaValueInformation (const ValueFunction& f, const juce::Identifier& id_,
                                                const juce::Identifier& namespaceId_, int category,
                                                DebugableObjectBase::Location location_, const juce::String& text)
    : DebugInformation (category), id (id_), namespaceId (namespaceId_), location (location_),
      description (createDescription (text)), valueFunction (f)
{
    jassert (valueFunction != nullptr);
    cachedValue = valueFunction != nullptr ? valueFunction() : juce::var();

    if (auto* obj = DebugHelpers::getDebugableObject (cachedValue))
    {
        auto l = obj->getLocation();

        if (l.charNumber != 0)
            location = l;
    }
}

juce::var LambdaValueInformation::getValue (bool forceRefresh) const
{
    if ((forceRefresh || cachedValue.isUndefined()) && valueFunction != nullptr)
        cachedValue = valueFunction();

    return cachedValue;
}

juce::String LambdaValueInformation::getTextForName() const
{
    return namespaceId.isValid() ? namespaceId.toString() + "." + id.toString() : id.toString();
}

juce::String LambdaValueInformation::getTextForDataType() const
{
    return DebugHelpers::getVarType (getValue());
}

juce::String LambdaValueInformation::getTextForValue() const
{
    return DebugHelpers::getValueText (getValue (true));
}

bool LambdaValueInformation::isAutocompleteable() const
{
    return autocompleteSet ? autocompleteable : getValue().isObject();
}

int LambdaValueInformation::getNumChildElements() const
{
    const auto v = getValue();

    if (auto* obj = DebugHelpers::getDebugableObject (v))
    {
        const int n = obj->getNumChildElements();

        if (n != -1)
            return n;
    }

    if (auto* b = juce::VariantBuffer::getBuffer (v))
        return b->size <= DebugHelpers::maxBufferChildren ? b->size : 0;

    if (auto* g = GlobalVariableObject::getFrom (v))
        return g->getNumProperties();

    if (auto* d = v.getDynamicObject())
        return d->getProperties().size();

    if (auto* a = v.getArray())
        return juce::jmin (a->size(), DebugHelpers::maxArrayChildren);

    return 0;
}

DebugInformationBase::Ptr LambdaValueInformation::getChildElement (int index)
{
    const auto v = getValue();

    if (auto* obj = DebugHelpers::getDebugableObject (v))
        if (index < obj->getNumChildElements())
            return obj->getChildElement (index);

    juce::WeakReference<LambdaValueInformation> parent (this);

    auto readParent = [parent]() -> juce::var
    {
        auto* p = parent.get();
        return p != nullptr ? p->getValue() : juce::var();
    };

    ValueFunction f;
    juce::Identifier childId;

    if (juce::VariantBuffer::isBuffer (v))
    {
        childId = "%PARENT%[" + juce::String (index) + "]";
        f = [readParent, index]() -> juce::var
        {
            // Held while read: the parent's value may be the buffer's only owner.
            const auto parent = readParent();
            auto* b = juce::VariantBuffer::getBuffer (parent);
            return b != nullptr && juce::isPositiveAndBelow (index, b->size) ? b->getSample (index) : juce::var (0.0);
        };
    }
    else if (const auto walked = GlobalVariableObject::getWalkableValue (v);
             walked.getDynamicObject() != nullptr && juce::isPositiveAndBelow (index, walked.getDynamicObject()->getProperties().size()))
    {
        const auto propertyId = walked.getDynamicObject()->getProperties().getName (index);
        childId = id.toString() + "." + propertyId.toString();
        f = [readParent, propertyId]() -> juce::var
        {
            auto pv = readParent();
            auto* obj = pv.getDynamicObject();
            return obj != nullptr ? obj->getProperty (propertyId) : juce::var();
        };
    }
    else if (v.isArray())
    {
        childId = id.toString() + "[" + juce::String (index) + "]";
        f = [readParent, index]() -> juce::var
        {
            auto pv = readParent();
            auto* a = pv.getArray();
            return a != nullptr && juce::isPositiveAndBelow (index, a->size()) ? a->getReference (index) : juce::var();
        };
    }
    else
    {
        return new DebugInformationBase();
    }

    return new LambdaValueInformation (f, childId, namespaceId, getType(), location);
}

DebugableObjectBase* LambdaValueInformation::getDebugableObject()
{
    return DebugHelpers::getDebugableObject (getValue());
}

} // namespace orvo
