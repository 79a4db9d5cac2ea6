// Feeds arbitrary bytes to the restore of the hardcoded script processors' state, as a preset
// or a host's saved state brings it. The first byte picks the processor type; the rest is read
// as a binary value tree (by the engine's guarded reader, as presets are) and restored into a
// new processor of that type, which then handles a few events with whatever control values the
// state gave it.
#include "engine/main_controller/MainController.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "fuzz/FuzzController.h"
#include "fuzz/StateRestoreHarness.h"
#include "scripting/processors/hardcoded/HardcodedScriptFactoryType.h"
#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    using namespace orvo;

    using fuzzing::FuzzController;
    using fuzzing::StateRestoreHarness;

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
    auto& session = getSession();
    StateRestoreHarness::writeSeeds (*argc, *argv, numTypes, [&] (int type) { return session.create (type); },
                                     [] (HardcodedScriptProcessor&, int) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& session = getSession();

    return StateRestoreHarness::restoreAndPlay (data, size, numTypes, [&] (int type) { return session.create (type); },
                                                [&] (HardcodedScriptProcessor& p)
    {
        for (auto e : StateRestoreHarness::getEvents())
            p.processEvent (e);

        // What the processors handed to the owner's chain must not pile up across inputs.
        session.sine->getMidiProcessorChain()->renderNextEventBuffer (session.sine->getEventBuffer(), 512);
        session.sine->getEventBuffer().clear();
    });
}
