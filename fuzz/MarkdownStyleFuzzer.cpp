// Feeds arbitrary bytes, as a JSON text, to the markdown style's reader, as the scripts' markdown
// objects and the multipage dialogs hand it a style object. Whatever it reads must write out
// and read back to the same colours, (finite) size and bold flag.
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzCorpus.h"
#include "engine/markdown/MarkdownStyleData.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    juce::Font loadFont (const juce::String& name)
    {
        return juce::Font (name, 12.0f, juce::Font::plain);
    }

    bool sameValues (const orvo::MarkdownStyleData& a, const orvo::MarkdownStyleData& b)
    {
        return a.fontSize == b.fontSize && a.useSpecialBoldFont == b.useSpecialBoldFont
            && a.codeBgColour == b.codeBgColour && a.linkBgColour == b.linkBgColour
            && a.textColour == b.textColour && a.codeColour == b.codeColour && a.linkColour == b.linkColour
            && a.headlineColour == b.headlineColour && a.bgColour == b.bgColour && a.tableBgColour == b.tableBgColour
            && a.tableHeaderBgColour == b.tableHeaderBgColour && a.tableLineColour == b.tableLineColour;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (juce::JSON::toString (orvo::MarkdownStyleData().toDynamicObject (false))),
        FuzzCorpus::fromText (juce::JSON::toString (orvo::MarkdownStyleData::createBrightStyle().toDynamicObject (true))),
        FuzzCorpus::fromText ("{\"Font\": \"default\", \"BoldFont\": \"Custom\", \"UseSpecialBoldFont\": 0, \"FontSize\": 1e999,"
                              " \"textColour\": \"184467440737095516161\", \"bgColour\": -1.5e300, \"linkColour\": [1, {}],"
                              " \"codeColour\": 4294967295, \"headlineColour\": null}"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto json = orvo::JsonReader::parse (orvo::JsonReader::textFromBytes (data, size));

    orvo::MarkdownStyleData read;

    if (! read.fromDynamicObject (json, loadFont))
        __builtin_trap();

    // A size that is no finite float is never taken.
    if (! std::isfinite (read.fontSize))
        __builtin_trap();

    read.toDynamicObject (true);

    orvo::MarkdownStyleData readBack;

    if (! readBack.fromDynamicObject (juce::JSON::parse (juce::JSON::toString (read.toDynamicObject (false))), loadFont))
        __builtin_trap();

    if (! sameValues (read, readBack))
        __builtin_trap();

    return 0;
}
