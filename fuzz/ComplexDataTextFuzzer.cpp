// Feeds arbitrary text to the restores that scripts hand their texts to: a slider pack's and a
// lookup table's text forms (the "fromBase64" of slider-pack data, the table handle's
// "restoreFromBase64"). Whatever loads must hold only finite values and store and load back to
// the same data.
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "fuzz/FuzzCorpus.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::SampleLookupTable;
    using orvo::SliderPackData;

    juce::String storedPack()
    {
        SliderPackData pack;
        pack.setNumSliders (8);

        for (int i = 0; i < 8; ++i)
            pack.setValue (i, (float) i / 8.0f, juce::dontSendNotification);

        return pack.toBase64String();
    }

    juce::String storedTable()
    {
        SampleLookupTable table;
        table.addTablePoint (0.25f, 0.75f, 0.3f);
        table.addTablePoint (0.5f, 0.1f, 0.9f);
        return table.exportData();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (storedPack()),
        FuzzCorpus::fromText (storedTable()),
        FuzzCorpus::fromText (storedPack().substring (0, 10)),
        FuzzCorpus::fromText ("99999999999.AAAA"),
        FuzzCorpus::fromText ("4.AAAAAA"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    SliderPackData pack;
    pack.fromBase64 (text);

    for (int i = 0; i < pack.getNumSliders(); ++i)
        if (! std::isfinite (pack.getValue (i)))
            __builtin_trap();

    SliderPackData packAgain;
    packAgain.fromBase64 (pack.toBase64String());

    if (pack.getNumSliders() > 0 && packAgain.getNumSliders() != pack.getNumSliders())
        __builtin_trap();

    SampleLookupTable table;
    table.restoreData (text);

    for (int i = 0; i < table.getNumGraphPoints(); ++i)
    {
        const auto p = table.getGraphPoint (i);

        if (! std::isfinite (p.x) || ! std::isfinite (p.y) || ! std::isfinite (p.curve))
            __builtin_trap();
    }

    SampleLookupTable tableAgain;
    tableAgain.restoreData (table.exportData());

    if (tableAgain.exportData() != table.exportData())
        __builtin_trap();

    return 0;
}
