// Feeds arbitrary bytes, as a text, to the reader of the state texts that scripts pass to a
// module handle's "restoreState" and "restoreScriptControls" (a size, a dot and base64 of a
// gzip-compressed tree). A text that decodes is restored into a gain effect and an LFO the way
// the handle restores it: under the stored id, then back to the module's own id, which the
// module must keep whatever the text held.
#include "engine/main_controller/MainController.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/effects/GainEffect.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "fuzz/FuzzController.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/objects/ProcessorHandle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>

namespace
{
    using namespace orvo;

    using fuzzing::FuzzController;

    struct Session
    {
        Session()    { registerModuleTypes(); }

        std::unique_ptr<Processor> createLfo()
        {
            return controller.getMainSynthChain()->getGainChain()->getFactoryType()->createFromType ("LFO", "Lfo");
        }

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        FuzzController controller;
    };

    Session& getSession()
    {
        static auto* session = new Session();
        return *session;
    }

    juce::MemoryBlock asSeed (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    using orvo::ScriptingObjects::ProcessorHandle;

    auto& session = getSession();
    GainEffect gain (&session.controller, "Gain");
    auto lfo = session.createLfo();

    FuzzCorpus::writeSeeds (*argc, *argv, { asSeed (ProcessorHandle::exportStateText (gain)),
                                            asSeed (ProcessorHandle::exportStateText (*lfo)) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using orvo::ScriptingObjects::ProcessorHandle;

    auto& session = getSession();
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto tree = ProcessorHandle::stateTextToTree (text);

    if (! tree.isValid())
        return 0;

    GainEffect gain (&session.controller, "Gain");
    ProcessorHandle::restoreKeepingId (gain, tree);

    if (gain.getId() != "Gain")
        __builtin_trap();

    auto lfo = session.createLfo();
    ProcessorHandle::restoreKeepingId (*lfo, tree);

    if (lfo->getId() != "Lfo")
        __builtin_trap();

    ProcessorHandle::exportStateText (*lfo);
    return 0;
}
