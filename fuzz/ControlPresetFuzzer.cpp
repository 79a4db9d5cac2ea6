// Feeds arbitrary bytes to the reader of the interface's control presets: the text of an
// existing preset file, into which a script's values are merged before it is written back,
// and whose stored values are converted as a restore converts them.
#include "fuzz/FuzzCorpus.h"
#include "scripting/components/Content.h"

#include <cstddef>
#include <cstdint>

namespace
{
    juce::ValueTree createValues (const juce::String& processorId, int numControls)
    {
        juce::ValueTree values ("Content");
        values.setProperty ("Processor", processorId, nullptr);

        for (int i = 0; i < numControls; ++i)
        {
            juce::ValueTree control ("Control");
            control.setProperty ("type", "ScriptSlider", nullptr);
            control.setProperty ("id", "Knob" + juce::String (i), nullptr);
            control.setProperty ("value", i % 3 == 0 ? juce::var ("JSON[1, 2, {\"a\": 3}]") : juce::var (0.5 * i), nullptr);
            values.appendChild (control, nullptr);
        }

        return values;
    }

    juce::ValueTree createSeedPreset()
    {
        juce::ValueTree preset ("Preset");
        preset.appendChild (createValues ("Interface", 4), nullptr);
        preset.appendChild (createValues ("Other", 2), nullptr);
        return preset;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    FuzzCorpus::writeSeeds (*argc, *argv, { FuzzCorpus::fromText (createSeedPreset().toXmlString()) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using Content = orvo::ScriptingApi::Content;

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    static const auto values = createValues ("Interface", 3);

    const auto preset = Content::mergeIntoControlPreset (text, values, {});

    for (const auto& entry : preset)
        for (const auto& control : entry)
            Content::convertStoredValue (control.getProperty ("value"), control.getProperty ("type").toString() == "ScriptLabel");

    if (preset.isValid())
        preset.createXml();

    return 0;
}
