// Feeds arbitrary text to the reader of a dynamic container child's saved state, as a script's
// fromBase64 call or a user preset hands it back. Whatever decodes must be a component tree,
// and its values tree (when there is one) must be readable.
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Utf8Text.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/components/ScriptDynamicContainerChildReference.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using Reference = orvo::ScriptingApi::Content::ScriptDynamicContainer::ChildReference;

    juce::String storedState (bool withValues)
    {
        juce::ValueTree saved ("panel");
        juce::ValueTree component ("Component");
        component.setProperty ("id", "panel", nullptr).setProperty ("type", "Panel", nullptr);

        juce::ValueTree child ("Component");
        child.setProperty ("id", "b", nullptr).setProperty ("type", "Button", nullptr).setProperty ("defaultValue", 1, nullptr);
        component.appendChild (child, nullptr);
        saved.appendChild (component, nullptr);

        if (withValues)
        {
            juce::ValueTree values ("Values");
            values.setProperty ("panel", juce::var(), nullptr).setProperty ("b", true, nullptr);
            saved.appendChild (values, nullptr);
        }

        juce::MemoryBlock mb;
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
        compressor.compress (saved, mb);
        return mb.toBase64Encoding();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (storedState (true)),
        FuzzCorpus::fromText (storedState (false)),
        FuzzCorpus::fromText (storedState (true).substring (0, 40)),
        FuzzCorpus::fromText ("12.AAAA"),
        FuzzCorpus::fromText ("nonsense"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A script's texts are always well-formed: JUCE's own Base64 reader is not asked to cope
    // with broken UTF-8.
    if (! orvo::Utf8Text::isValid (data, size))
        return 0;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    juce::ValueTree component, values;

    if (Reference::decodeState (text, component, values))
    {
        if (! component.isValid() || component.getType() != juce::Identifier ("Component"))
            __builtin_trap();

        for (int i = 0; i < values.getNumProperties(); ++i)
            juce::ignoreUnused (values.getProperty (values.getPropertyName (i)).toString());

        juce::ignoreUnused (component.createCopy().toXmlString());
    }

    return 0;
}
