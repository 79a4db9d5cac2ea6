#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** The interface of objects that write themselves as JSON text and in the binary var form.

    The binary var form extends JUCE's (markers 1 to 9) with marker 10 for objects: the number
    of bytes after the marker (compressed int), the marker, a kind byte and the kind's content.
    Kind 1 is a plain DynamicObject (its properties), kind 3 a VariantBuffer (its samples).
    An object class that wants a kind of its own derives from DynamicObject and from this
    interface and registers a reader for its kind.

    JUCE's var and DynamicObject are used unchanged: a plain DynamicObject gets its JSON from
    DynamicObject::writeAsJSON (which the classes of this interface override) and its binary
    content from writeObjectToStream(); the var functions below take the place of
    var::writeToStream() and var::readFromStream() wherever a value may hold objects.
*/
class ObjectWithJSONConverter
{
public:
    /** The kind bytes of the binary form. */
    enum Kind : uint8
    {
        dynamicObjectKind = 1,
        variantBufferKind = 3
    };

    /** The marker byte that JUCE's own markers 1 to 9 are followed by. */
    static constexpr uint8 objectMarker = 10;

    /** The capacity of the kind table. */
    static constexpr int maxNumKinds = 32;

    /** Reads one kind's content (after the kind byte) and returns the value. */
    using KindReader = var (*) (InputStream& input);

    virtual ~ObjectWithJSONConverter() = default;

    /** Writes the object as JSON text (the arguments are those of JSON::toString()). */
    virtual void writeAsJSON (OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) = 0;

    /** Writes the kind byte and the content of the binary form. */
    virtual void writeToStream (OutputStream& output) = 0;

    //==============================================================================
    /** Writes a value in the binary var form: objects and buffers (also inside arrays and
        objects) with marker 10, everything else as JUCE writes it. Methods and objects that
        are no DynamicObject are written as void, as JUCE does.
    */
    static void writeVarToStream (const var& value, OutputStream& output);

    /** Reads a value written by writeVarToStream() (or by var::writeToStream()). A kind that
        has no reader gives an object var holding null.
    */
    static var readVarFromStream (InputStream& input);

    /** Writes any DynamicObject's kind and content: its own form when it implements this
        interface, else kind 1 with its properties.
    */
    static void writeObjectToStream (DynamicObject& object, OutputStream& output);

    /** The JSON text of a value as JSON::toString() writes it, except that objects of this
        interface that are no DynamicObject (which JUCE's writer cannot reach) write their own
        text, also inside arrays and plain DynamicObjects. Values without such objects are
        written as they are.
    */
    static String toJSONText (const var& value, bool allOnOneLine, int maximumDecimalPlaces);

    /** Adds a reader for a kind to the process-wide table. Returns false when the kind is 0,
        already has a reader or the table is full.
    */
    static bool registerKindReader (uint8 kind, KindReader reader);
};

} // namespace juce
