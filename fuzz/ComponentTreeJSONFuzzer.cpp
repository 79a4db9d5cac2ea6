// Feeds arbitrary bytes, read as JSON with the guarded reader, to the conversion between the
// JSON the interface designer edits and the component trees of a Content: the JSON becomes a
// tree, the tree JSON again and that JSON a tree once more, which must equal the first tree
// converted back (the form is stable after one pass).
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/api/ScriptValueConversion.h"
#include "language/interpreter/ValueTreeConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (R"([{"type": "ScriptSlider", "id": "Knob1", "x": 10, "y": 20}])"),
        FuzzCorpus::fromText (R"({"type": "ScriptPanel", "id": "P", "bounds": [1, 2, 3, 4], "childComponents": [{"id": "C", "childComponents": []}]})"),
        FuzzCorpus::fromText (R"({"id": "P", "bounds": [1, 2], "childComponents": [1, "x", null, [{"id": "deep"}]]})"),
        FuzzCorpus::fromText (R"([[[]], {"childComponents": {"id": "notAnArray"}}])"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using orvo::ScriptValueConversion;
    using orvo::ValueTreeConversion;

    const auto value = orvo::JsonReader::parse (orvo::JsonReader::textFromBytes (data, size));
    const auto first = ScriptValueConversion::objectToValueTree (value);

    if (! first.isValid())
        return 0;

    const auto second = ScriptValueConversion::objectToValueTree (ValueTreeConversion::componentTreeToVar (first));
    const auto third = ScriptValueConversion::objectToValueTree (ValueTreeConversion::componentTreeToVar (second));

    if (! second.isEquivalentTo (third))
        std::abort();

    return 0;
}
