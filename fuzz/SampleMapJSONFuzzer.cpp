// Feeds arbitrary JSON to the conversion of the sample maps that scripts give as arrays of
// sample objects (Sampler.loadSampleMapFromJSON) and loads what it builds into a sampler, as
// the script call does. Only an array builds a map, with one sample per element.
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "fuzz/FuzzController.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/api/Sampler.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
    using namespace orvo;

    struct Session
    {
        Session()
        {
            registerModuleTypes();
            sampler = new ModulatorSampler (&controller, "Sampler", 8);
            controller.getMainSynthChain()->getHandler()->add (sampler, nullptr);
        }

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        fuzzing::FuzzController controller;
        ModulatorSampler* sampler = nullptr;
    };

    Session& getSession()
    {
        static auto* session = new Session();
        return *session;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    getSession();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (R"([{ "FileName": "{PROJECT_FOLDER}kick.wav", "Root": 40, "LoKey": 40, "HiKey": 41, "Volume": -4 }])"),
        FuzzCorpus::fromText (R"([{ "FileName": "{PROJECT_FOLDER}a.wav", "SampleStart": 100, "SampleEnd": 50, "LoopEnabled": 1, "LoopStart": -5 }, {}, 5, null])"),
        FuzzCorpus::fromText (R"([{ "FileName": [1, 2], "Root": "abc", "RRGroup": 100000, "GainTable": { "a": 1 } }])"),
        FuzzCorpus::fromText (R"({ "FileName": "{PROJECT_FOLDER}kick.wav" })"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Read as the engine reads the JSON files that scripts load.
    const auto json = JsonReader::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    const auto map = ScriptingApi::Sampler::sampleMapFromJSON (json);

    if (map.isValid() != json.isArray())
        std::abort();

    if (! map.isValid())
        return 0;

    if (map.getNumChildren() != json.size())
        std::abort();

    // The map is loaded once the voices are killed; without audio that happens here.
    getSession().sampler->loadSampleMapFromValueTree (map);
    return 0;
}
