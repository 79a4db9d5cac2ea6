// Feeds arbitrary bytes, as a text, to the readers of the short texts that presets and module
// states keep in properties: the first byte picks a value converter's description (a mode name,
// or a size, a dot and base64 of a compressed tree) or a table's points (a size, a dot and
// base64 of the points) or a slider pack's values (a size, a dot and base64 of the floats, in
// the pack's own reader and in the one scripts call). What they accept must give finite lookup
// and slider values, and a pack no longer than its maximum.
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "fuzz/FuzzCorpus.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    enum Form : std::uint8_t
    {
        valueConverter = 0,
        tablePoints,
        sliderPackValues,
        numForms
    };

    juce::String createSeedConverter()
    {
        orvo::ValueToTextConverter converter (juce::StringArray { "Sine", "Saw", "Square" });
        return converter.toString();
    }

    juce::String createSeedTable()
    {
        orvo::SampleLookupTable table;
        table.addTablePoint (0.25f, 0.75f);
        table.addTablePoint (0.5f, 0.125f);
        return table.exportData();
    }

    juce::String createSeedSliderPack()
    {
        orvo::SliderPackData pack;
        pack.setNumSliders (8);
        pack.setValue (3, 0.25f, juce::dontSendNotification);
        return pack.toBase64();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (valueConverter, FuzzCorpus::fromText (createSeedConverter())),
        FuzzCorpus::withChoice (valueConverter, FuzzCorpus::fromText ("Decibel")),
        FuzzCorpus::withChoice (tablePoints, FuzzCorpus::fromText (createSeedTable())),
        FuzzCorpus::withChoice (sliderPackValues, FuzzCorpus::fromText (createSeedSliderPack())),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A choice byte and at least one character: JUCE reads the first character of a range
    // before it looks at the range's end.
    if (size < 2)
        return 0;

    const auto* start = reinterpret_cast<const char*> (data + 1);
    const juce::String text (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size - 1));

    if (data[0] % numForms == valueConverter)
    {
        const auto converter = orvo::ValueToTextConverter::fromString (text);

        for (const auto value : { -1.0e20, -1.0, 0.0, 0.5, 1.0, 127.0, 1.0e12 })
            converter.getValueForText (converter.getTextForValue (value));
    }
    else if (data[0] % numForms == sliderPackValues)
    {
        orvo::SliderPackData pack;
        pack.fromBase64String (text);

        const auto numSliders = pack.getNumSliders();

        if (numSliders < 1 || numSliders > orvo::SliderPackData::maxNumSliders)
            __builtin_trap();

        for (int i = 0; i < numSliders; ++i)
            if (! std::isfinite (pack.getValue (i)))
                __builtin_trap();

        const auto values = orvo::SliderPackData::base64ToArray (text);

        if (values.size() > orvo::SliderPackData::maxNumSliders)
            __builtin_trap();
    }
    else
    {
        orvo::SampleLookupTable table;
        table.restoreData (text);

        const auto* values = table.getReadPointer();

        for (int i = 0; i < table.getTableSize(); ++i)
            if (! std::isfinite (values[i]))
                __builtin_trap();
    }

    return 0;
}
