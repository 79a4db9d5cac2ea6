// Feeds arbitrary bytes, read as a binary value tree by the engine's guarded reader, to the
// state restore of a table and a slider-pack component, as presets and the processor state
// bring their "Control" trees with the "data" text. Whatever is restored must hold finite
// values inside the data's range, and storing and restoring it again must give the same data.
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/components/ScriptSliderPack.h"
#include "scripting/components/ScriptTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    using namespace orvo;
    using Content = ScriptingApi::Content;

    bool tableIsSound (Content::ScriptTable& t)
    {
        auto* table = t.getCurrentTable();

        if (table == nullptr)
            return false;

        for (int i = 0; i < table->getNumGraphPoints(); ++i)
        {
            const auto p = table->getGraphPoint (i);

            for (auto v : { p.x, p.y, p.curve })
                if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                    return false;
        }

        return true;
    }

    bool packIsSound (Content::ScriptSliderPack& p)
    {
        auto* d = p.getSliderPackData();

        if (d == nullptr || d->getNumSliders() > SliderPackData::maxNumSliders)
            return false;

        for (int i = 0; i < d->getNumSliders(); ++i)
            if (! std::isfinite (d->getValue (i)))
                return false;

        return true;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    static juce::ScopedJuceInitialiser_GUI juceInitialiser;

    Content::ScriptTable t (nullptr, nullptr, "Table", 0, 0, 0, 0);
    t.addTablePoint (0.25f, 0.75f);
    t.addTablePoint (0.5f, 0.1f);

    Content::ScriptSliderPack p (nullptr, nullptr, "Pack", 0, 0, 0, 0);
    p.setAllValues (juce::Array<juce::var> { 0.1, 0.5, 0.9 });

    juce::Array<juce::MemoryBlock> seeds;
    seeds.add (FuzzCorpus::fromTree (t.exportState()));
    seeds.add (FuzzCorpus::fromTree (p.exportState()));

    FuzzCorpus::writeSeeds (*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto stored = ValueTreeReader::readFromData (data, size);

    Content::ScriptTable t (nullptr, nullptr, "Table", 0, 0, 0, 0);
    t.restoreState (stored);

    Content::ScriptSliderPack p (nullptr, nullptr, "Pack", 0, 0, 0, 0);
    p.restoreState (stored);

    if (! tableIsSound (t) || ! packIsSound (p))
        __builtin_trap();

    Content::ScriptTable tableAgain (nullptr, nullptr, "Table", 0, 0, 0, 0);
    tableAgain.restoreState (t.exportState());

    Content::ScriptSliderPack packAgain (nullptr, nullptr, "Pack", 0, 0, 0, 0);
    packAgain.restoreState (p.exportState());

    if (tableAgain.getCurrentTable()->toBase64String() != t.getCurrentTable()->toBase64String()
        || packAgain.getSliderPackData()->toBase64String() != p.getSliderPackData()->toBase64String())
        __builtin_trap();

    return 0;
}
