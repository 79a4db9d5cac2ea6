#include "engine/foundation/variant/ObjectWithJSONConverter.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/foundation/variant/VarBinaryMarkers.h"

#include <array>
#include <mutex>
#include <typeinfo>

namespace juce
{

namespace
{
    using namespace orvo::VarBinaryMarkers;

    var readDynamicObject (InputStream& input);

    /** The process-wide table of kind readers. Both kinds of this library are entered when
        the table is first used, so that a stream can be read before any object of a kind
        has been constructed.
    */
    class KindTable
    {
    public:
        KindTable()
        {
            add (ObjectWithJSONConverter::dynamicObjectKind, readDynamicObject);
            add (ObjectWithJSONConverter::variantBufferKind, VariantBuffer::readFromStream);
        }

        bool add (uint8 kind, ObjectWithJSONConverter::KindReader reader)
        {
            if (kind == 0 || reader == nullptr)
                return false;

            const std::lock_guard<std::mutex> lock (mutex);

            for (auto& entry : entries)
                if (entry.kind == kind)
                    return false;

            for (auto& entry : entries)
            {
                if (entry.kind == 0)
                {
                    entry = { kind, reader };
                    return true;
                }
            }

            return false;
        }

        ObjectWithJSONConverter::KindReader find (uint8 kind)
        {
            const std::lock_guard<std::mutex> lock (mutex);

            for (auto& entry : entries)
                if (entry.kind == kind && kind != 0)
                    return entry.reader;

            return nullptr;
        }

    private:
        struct Entry
        {
            uint8 kind = 0;
            ObjectWithJSONConverter::KindReader reader = nullptr;
        };

        std::mutex mutex;
        std::array<Entry, (size_t) ObjectWithJSONConverter::maxNumKinds> entries {};
    };

    KindTable& getKindTable()
    {
        static KindTable table;
        return table;
    }

    void writeDynamicObjectContent (DynamicObject& object, OutputStream& output)
    {
        auto& properties = object.getProperties();

        output.writeByte ((char) ObjectWithJSONConverter::dynamicObjectKind);
        output.writeInt (properties.size());

        for (int i = 0; i < properties.size(); ++i)
        {
            output.writeString (properties.getName (i).toString());
            ObjectWithJSONConverter::writeVarToStream (properties.getValueAt (i), output);
        }
    }

    void writeArray (const Array<var>& array, OutputStream& output)
    {
        MemoryOutputStream content (512);
        content.writeCompressedInt (array.size());

        for (auto& element : array)
            ObjectWithJSONConverter::writeVarToStream (element, content);

        output.writeCompressedInt (1 + (int) content.getDataSize());
        output.writeByte ((char) arrayMarker);
        output << content;
    }

    var readDynamicObject (InputStream& input)
    {
        DynamicObject::Ptr object (new DynamicObject());
        const int numProperties = input.readInt();

        for (int i = 0; i < numProperties && ! input.isExhausted(); ++i)
        {
            const auto name = input.readString();
            auto value = ObjectWithJSONConverter::readVarFromStream (input);

            // JUCE has no identifier for an empty name; such a property cannot be stored.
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

        return var (object.get());
    }
}

//==============================================================================
namespace
{
    /** Stands in for a converter that is no DynamicObject, so that JUCE's writer, which asks
        only DynamicObjects for their text, reaches it at its place and indentation.
    */
    struct ConverterStandIn  : public DynamicObject
    {
        explicit ConverterStandIn (const var& objectToWrite) : object (objectToWrite) {}

        void writeAsJSON (OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override
        {
            if (auto* converter = dynamic_cast<ObjectWithJSONConverter*> (object.getObject()))
                converter->writeAsJSON (output, indentLevel, allOnOneLine, maximumDecimalPlaces);
        }

        var object;
    };

    bool isConverterOutsideDynamicObjects (const var& value)
    {
        auto* object = value.getObject();
        return object != nullptr && value.getDynamicObject() == nullptr
                && dynamic_cast<ObjectWithJSONConverter*> (object) != nullptr;
    }

    /** The value with every such converter replaced by a stand-in; arrays and plain objects are
        rebuilt only when something inside them was replaced (changed is then set).
        DynamicObject subclasses write their own text and are left as they are.
    */
    var withStandIns (const var& value, bool& changed)
    {
        if (isConverterOutsideDynamicObjects (value))
        {
            changed = true;
            return var (new ConverterStandIn (value));
        }

        if (auto* array = value.getArray())
        {
            Array<var> copy;
            bool anyReplaced = false;

            for (const auto& element : *array)
                copy.add (withStandIns (element, anyReplaced));

            if (! anyReplaced)
                return value;

            changed = true;
            return copy;
        }

        auto* object = value.getDynamicObject();

        if (object == nullptr || typeid (*object) != typeid (DynamicObject))
            return value;

        DynamicObject::Ptr copy (new DynamicObject());
        bool anyReplaced = false;

        for (const auto& property : object->getProperties())
            copy->setProperty (property.name, withStandIns (property.value, anyReplaced));

        if (! anyReplaced)
            return value;

        changed = true;
        return var (copy.get());
    }
}

String ObjectWithJSONConverter::toJSONText (const var& value, bool allOnOneLine, int maximumDecimalPlaces)
{
    bool changed = false;
    return JSON::toString (withStandIns (value, changed), allOnOneLine, maximumDecimalPlaces);
}

//==============================================================================
void ObjectWithJSONConverter::writeObjectToStream (DynamicObject& object, OutputStream& output)
{
    if (auto* converter = dynamic_cast<ObjectWithJSONConverter*> (&object))
        converter->writeToStream (output);
    else
        writeDynamicObjectContent (object, output);
}

void ObjectWithJSONConverter::writeVarToStream (const var& value, OutputStream& output)
{
    if (value.isMethod())
    {
        output.writeCompressedInt (0);
        return;
    }

    if (auto* array = value.getArray())
    {
        writeArray (*array, output);
        return;
    }

    if (value.isObject())
    {
        if (auto* object = value.getDynamicObject())
        {
            MemoryOutputStream content (512);
            writeObjectToStream (*object, content);

            output.writeCompressedInt ((int) content.getDataSize());
            output.writeByte ((char) objectMarker);
            output << content;
        }
        else
        {
            output.writeCompressedInt (0);
        }

        return;
    }

    value.writeToStream (output);
}

var ObjectWithJSONConverter::readVarFromStream (InputStream& input)
{
    const int numBytes = input.readCompressedInt();

    if (numBytes <= 0)
        return {};

    // Kind readers come back here for their values, so the depth is counted per thread
    // rather than passed down. A value nested deeper is skipped whole: its byte count
    // covers all it contains, and the stack stays bounded on any thread.
    constexpr int maxDepth = 256;
    thread_local int depth = 0;

    if (depth >= maxDepth)
    {
        input.skipNextBytes (numBytes);
        return {};
    }

    ++depth;
    const ScopeGuard leave { [] { --depth; } };

    switch ((uint8) input.readByte())
    {
        case intMarker:         return var (input.readInt());
        case int64Marker:       return var (input.readInt64());
        case boolTrueMarker:    return var (true);
        case boolFalseMarker:   return var (false);
        case doubleMarker:      return var (input.readDouble());

        case stringMarker:
        {
            MemoryOutputStream text;
            text.writeFromInputStream (input, numBytes - 1);
            return var (text.toUTF8());
        }

        case binaryMarker:
        {
            // Grows as it reads: a damaged count allocates no more than the stream holds.
            MemoryOutputStream block;
            block.writeFromInputStream (input, numBytes - 1);
            return var (block.getMemoryBlock());
        }

        case arrayMarker:
        {
            Array<var> array;

            for (int i = input.readCompressedInt(); --i >= 0 && ! input.isExhausted();)
                array.add (readVarFromStream (input));

            return var (std::move (array));
        }

        case objectMarker:
        {
            const auto kind = (uint8) input.readByte();

            if (auto reader = getKindTable().find (kind))
                return reader (input);

            // Skip the unknown content so that what follows stays readable.
            input.skipNextBytes (numBytes - 1);
            return var ((ReferenceCountedObject*) nullptr);
        }

        default:
            input.skipNextBytes (numBytes - 1);
            return {};
    }
}

bool ObjectWithJSONConverter::registerKindReader (uint8 kind, KindReader reader)
{
    return getKindTable().add (kind, reader);
}

} // namespace juce
