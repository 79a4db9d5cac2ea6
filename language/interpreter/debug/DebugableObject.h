#pragma once

#include "language/interpreter/debug/DebugableObjectBase.h"
#include "engine/foundation/variant/ObjectWithJSONConverter.h"

namespace orvo
{

/** The base of the engine's own debuggable objects (namespaces, callbacks, function objects):
    a debuggable object that values can hold and that the value writers reach.

    In the binary var form it is kind 2, written as the object of its properties (none unless
    it is a juce::DynamicObject) and read back as a plain object with them: the engine's
    objects belong to their engine and cannot be rebuilt from bytes. Its JSON text is that of a
    plain object with its properties too, unless a class writes its own.
*/
class DebugableObject  : public DebugableObjectBase,
                         public juce::ObjectWithJSONConverter
{
public:
    static constexpr juce::uint8 converterKind = 2;

    /** The first one made in a run enters kind 2 into the value readers' table. */
    DebugableObject();
    ~DebugableObject() override = default;

    void writeAsJSON (juce::OutputStream& output, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;
    void writeToStream (juce::OutputStream& output) override;

    /** The reader of kind 2: a plain object with the properties that were written. */
    static juce::var readFromStream (juce::InputStream& input);

    /** A name and a pointer that a class may keep for its debug views; empty and null at
        creation.
    */
    juce::String storedName;
    void* storedPointer = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (DebugableObject)
};

} // namespace orvo
