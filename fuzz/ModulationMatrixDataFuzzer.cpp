// Feeds arbitrary bytes to the two readers of modulation matrix connections from outside: the
// Base64 text a script restores with "fromBase64" (choice byte 0) and the "MatrixData" part of a
// user preset in JUCE's binary tree form (choice byte 1). Whatever reads is restored into the
// connection tree of a global modulator container that a matrix modulator follows; the tree
// must then hold exactly the children read, store and read back the same, and an undo must give
// the connections back that were there before.
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "fuzz/FuzzController.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/broadcasters/ScriptModulationMatrix.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>

namespace
{
    using namespace orvo;

    using fuzzing::FuzzController;
    using fuzzing::FuzzCorpus;
    using Matrix = ScriptingObjects::ScriptModulationMatrix;

    /** The controller with a container (sources "LFO1" and "LFO2") and a sine whose gain
        chain holds the matrix modulator "Matrix".
    */
    struct Session
    {
        Session()
        {
            registerModuleTypes();

            auto* chain = controller.getMainSynthChain();
            container = dynamic_cast<GlobalModulatorContainer*> (chain->getFactoryType()->createFromType ("GlobalModulatorContainer", "Container").release());
            chain->getHandler()->add (container, nullptr);

            auto* sources = container->getGainChain();

            for (auto* id : { "LFO1", "LFO2" })
                sources->getHandler()->add (sources->getFactoryType()->createFromType ("LFO", id).release(), nullptr);

            auto* sine = chain->getFactoryType()->createFromType ("SineSynth", "Sine").release();
            chain->getHandler()->add (sine, nullptr);

            if (auto* synth = dynamic_cast<ModulatorSynth*> (sine))
            {
                auto* gain = synth->getGainChain();
                gain->getHandler()->add (gain->getFactoryType()->createFromType ("MatrixModulator", "Matrix").release(), nullptr);
            }
        }

        juce::ValueTree connections() const      { return container->getMatrixModulatorConnectionTree(); }

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        FuzzController controller;
        GlobalModulatorContainer* container = nullptr;
    };

    Session& getSession()
    {
        static auto* session = new Session();
        return *session;
    }

    /** Equal as stored: a NaN read from the input equals itself here. */
    bool sameBytes (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        return FuzzCorpus::fromTree (a) == FuzzCorpus::fromTree (b);
    }

    juce::ValueTree storedConnections()
    {
        juce::ValueTree tree ("MatrixData");

        for (int i = 0; i < 3; ++i)
        {
            juce::ValueTree c ("Connection");
            c.setProperty ("SourceIndex", i - 1, nullptr)
             .setProperty ("TargetId", i == 2 ? "Other" : "Matrix", nullptr)
             .setProperty ("Mode", i, nullptr)
             .setProperty ("Inverted", i == 1, nullptr)
             .setProperty ("Intensity", 0.25 * i, nullptr)
             .setProperty ("AuxIndex", i == 1 ? 0 : -1, nullptr)
             .setProperty ("AuxIntensity", 0.5, nullptr);
            tree.appendChild (c, nullptr);
        }

        return tree;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    getSession();

    const auto stored = storedConnections();
    const auto text = Matrix::encodeConnections (stored);

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (text)),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (Matrix::encodeConnections (juce::ValueTree ("MatrixData")))),
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (text.substring (0, text.length() / 2))),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromTree (stored)),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromTree (juce::ValueTree ("MatrixData"))),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    auto& session = getSession();
    const auto choice = data[0] % 2;
    ++data;
    --size;

    juce::ValueTree read;

    if (choice == 0)
        read = Matrix::decodeConnections (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));
    else
        read = ValueTreeReader::readFromData (data, size);

    if (! read.isValid())
        return 0;

    auto tree = session.connections();
    const auto before = tree.createCopy();

    auto* um = session.controller.getControlUndoManager();
    um->clearUndoHistory();
    um->beginNewTransaction();
    Matrix::replaceConnections (tree, read, um);

    if (tree.getNumChildren() != read.getNumChildren())
        __builtin_trap();

    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (! sameBytes (tree.getChild (i), read.getChild (i)))
            __builtin_trap();

    // What is stored reads back the same.
    const auto again = Matrix::decodeConnections (Matrix::encodeConnections (tree));

    if (! sameBytes (again, tree))
        __builtin_trap();

    um->undo();

    if (! sameBytes (tree, before))
        __builtin_trap();

    // The next input starts from nothing.
    tree.removeAllChildren (nullptr);
    um->clearUndoHistory();
    return 0;
}
