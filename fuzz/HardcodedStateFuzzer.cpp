// Feeds arbitrary bytes to the restore of the hardcoded script processors' state, as a preset
// or a host's saved state brings it. The first byte picks the processor type; the rest is read
// as a binary value tree (by the engine's guarded reader, as presets are) and restored into a
// new processor of that type, which then handles a few events with whatever control values the
// state gave it.
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "fuzz/FuzzController.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/processors/hardcoded/HardcodedScriptFactoryType.h"
#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>

namespace
{
    using namespace orvo;

    using fuzzing::FuzzController;

    constexpr int numTypes = 8;

    struct Session
    {
        Session()
        {
            registerModuleTypes();
            registerHardcodedScriptTypes();

            sine = new SineSynth (&controller, "Sine", 8);
            controller.getMainSynthChain()->getHandler()->add (sine, nullptr);

            factory = std::make_unique<HardcodedScriptFactoryType> (sine);
        }

        /** A new processor of the type: restores only ever add data objects to one. */
        std::unique_ptr<HardcodedScriptProcessor> create (int type)
        {
            auto created = factory->createProcessor (HardcodedScriptFactoryType::firstIndex + type, "P");
            return std::unique_ptr<HardcodedScriptProcessor> (dynamic_cast<HardcodedScriptProcessor*> (created.release()));
        }

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        FuzzController controller;
        SineSynth* sine = nullptr;
        std::unique_ptr<HardcodedScriptFactoryType> factory;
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

    auto& session = getSession();
    juce::Array<juce::MemoryBlock> seeds;

    for (int i = 0; i < numTypes; ++i)
        seeds.add (FuzzCorpus::withChoice ((std::uint8_t) i, FuzzCorpus::fromTree (session.create (i)->exportState())));

    FuzzCorpus::writeSeeds (*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    auto& session = getSession();
    auto p = session.create ((int) data[0] % numTypes);

    const auto tree = ValueTreeReader::readFromData (data + 1, size - 1);
    p->restoreState (tree);
    p->exportState();

    const OrvoEvent events[] = {
        OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1),
        OrvoEvent (OrvoEvent::Type::Controller, 1, 64, 1),
        OrvoEvent (OrvoEvent::Type::NoteOff, 60, 64, 1),
        OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1),
    };

    for (auto e : events)
        p->processEvent (e);

    // What the processors handed to the owner's chain must not pile up across inputs.
    session.sine->getMidiProcessorChain()->renderNextEventBuffer (session.sine->getEventBuffer(), 512);
    session.sine->getEventBuffer().clear();
    return 0;
}
