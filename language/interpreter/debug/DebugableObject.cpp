#include "language/interpreter/debug/DebugableObject.h"

namespace orvo
{

DebugableObject::DebugableObject()
{
    // Later ones find the kind in the table, which refuses it again and stays as it is.
    static const bool entered = juce::ObjectWithJSONConverter::registerKindReader (converterKind, readFromStream);
    juce::ignoreUnused (entered);
}

void DebugableObject::writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    if (auto* d = dynamic_cast<juce::DynamicObject*> (this))
        d->juce::DynamicObject::writeAsJSON (output, indentLevel, allOnOneLine, maximumDecimalPlaces);
    else
        output << "{}";
}

void DebugableObject::writeToStream (juce::OutputStream& output)
{
    output.writeByte ((char) converterKind);

    auto* d = dynamic_cast<juce::DynamicObject*> (this);

    if (d == nullptr)
    {
        output.writeInt (0);
        return;
    }

    const auto& properties = d->getProperties();
    output.writeInt (properties.size());

    for (int i = 0; i < properties.size(); ++i)
    {
        output.writeString (properties.getName (i).toString());
        juce::ObjectWithJSONConverter::writeVarToStream (properties.getValueAt (i), output);
    }
}

juce::var DebugableObject::readFromStream (juce::InputStream& input)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());
    const int numProperties = input.readInt();

    for (int i = 0; i < numProperties && ! input.isExhausted(); ++i)
    {
        const auto name = input.readString();
        auto value = juce::ObjectWithJSONConverter::readVarFromStream (input);

        // JUCE has no identifier for an empty name.
        if (name.isEmpty())
            continue;

        // A repeated name takes the later value in the first place, as setProperty() would,
        // without its comparison of the two values, which hands memcmp() a null pointer for
        // an empty binary block.
        if (auto* existing = object->getProperties().getVarPointer (name))
            *existing = std::move (value);
        else
            object->setProperty (name, std::move (value));
    }

    return juce::var (object.get());
}

} // namespace orvo
