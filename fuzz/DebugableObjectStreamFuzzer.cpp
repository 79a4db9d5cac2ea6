// Feeds arbitrary bytes to the binary var reader once the script engine's debuggable objects
// have entered their kind, as a stored value that held a script function reaches it. Whatever
// it reads must write again without a fault.
#include "language/interpreter/debug/DebugableObject.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    /** A debuggable object with properties, as a script function with some set on it. */
    struct PropertyObject  : public juce::DynamicObject,
                             public orvo::DebugableObject
    {
        juce::Identifier getObjectName() const override     { return "Fuzzed"; }
    };

    juce::MemoryBlock createSeed (int numProperties)
    {
        juce::ReferenceCountedObjectPtr<PropertyObject> o (new PropertyObject());

        for (int i = 0; i < numProperties; ++i)
            o->setProperty ("p" + juce::String (i), i % 2 == 0 ? juce::var (i) : juce::var ("text"));

        juce::MemoryOutputStream out;
        juce::ObjectWithJSONConverter::writeVarToStream (juce::Array<juce::var> { juce::var (o.get()), 5 }, out);
        return out.getMemoryBlock();
    }

    /** Kind 2 with one name twice, both empty binary blocks: the second replaces the first. */
    juce::MemoryBlock createRepeatedNameSeed()
    {
        juce::MemoryOutputStream content;
        content.writeByte (2);
        content.writeInt (2);

        for (int i = 0; i < 2; ++i)
        {
            content.writeString ("p");
            juce::ObjectWithJSONConverter::writeVarToStream (juce::var (juce::MemoryBlock()), content);
        }

        juce::MemoryOutputStream out;
        out.writeCompressedInt (1 + (int) content.getDataSize());
        out.writeByte ((char) juce::ObjectWithJSONConverter::objectMarker);
        out << content;
        return out.getMemoryBlock();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    // Made once, so that kind 2 has its reader.
    PropertyObject first;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        createSeed (0),
        createSeed (3),
        createSeed (200),
        createRepeatedNameSeed(),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto value = juce::ObjectWithJSONConverter::readVarFromStream (in);

    juce::MemoryOutputStream again;
    juce::ObjectWithJSONConverter::writeVarToStream (value, again);
    return 0;
}
