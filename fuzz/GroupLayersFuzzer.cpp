// Feeds arbitrary "Layers" trees (the child a sample-map file carries) to the sampler's group
// manager: every layer is created as a loaded map would create it, refusals included, and a few
// notes are then picked through the result.
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

namespace
{
    // Builds the one seed: a "Layers" root with five "Layer" children, each of a different type,
    // so that mutations start from varied properties.
    juce::ValueTree createSeedLayers()
    {
        juce::ValueTree layers ("Layers");

        auto add = [&layers] (const char* type, const char* tokens, juce::NamedValueSet extra)
        {
            juce::ValueTree l ("Layer");
            l.setProperty ("type", type, nullptr);
            l.setProperty ("tokens", tokens, nullptr);

            // Extras are set last, so one named "type" or "tokens" would replace the value set
            // above.
            for (const auto& p : extra)
                l.setProperty (p.name, p.value, nullptr);

            layers.appendChild (l, nullptr);
        };

        add ("RR", "a,b,c", {});
        add ("Keyswitch", "sustain,staccato", { { "LoKey", 24 }, { "isChromatic", true }, { "cached", true } });
        add ("XFade", "soft,hard", { { "fader", "RMS" }, { "slotIndex", 1 } });
        add ("Choke", "open,closed", { { "ignorable", true }, { "matrixString", "0 0" } });
        add ("Custom", "x,y", { { "gainMod", true }, { "groupStart", true } });
        return layers;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    FuzzCorpus::writeSeeds (*argc, *argv, { FuzzCorpus::fromTree (createSeedLayers()) });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The root's type is not checked here; its children are taken whatever it is called. Without
    // children, the loop below adds nothing.
    const auto tree = orvo::ValueTreeReader::readFromData (data, size);

    orvo::ComplexGroupManager manager;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    manager.prepare (spec);

    for (const auto& child : tree)
    {
        try
        {
            // Copied because a tree node can have only one parent: the child still belongs to the
            // tree being iterated. The try block sits inside the loop, so one refused layer does
            // not keep the later ones out.
            manager.getLayerData().appendChild (child.createCopy(), nullptr);
        }
        catch (const juce::Result&)
        {
        }
    }

    orvo::ModulatorSynth::SoundList sounds;

    // Steps of 7 give 19 notes, 0 to 126.
    for (int note = 0; note < 128; note += 7)
    {
        orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, note, 100, 1);
        manager.handleEvent (e);
        manager.collectSounds (e, sounds);
        manager.computeGroupGain (e, note, 0, 512, (std::uint64_t) note * 0x9e3779b97f4a7c15ull, note == 0);
    }

    // The input's bytes also drive the voice services and layer edits an editor or script makes.
    for (std::size_t i = 0; i + 2 < size && i < 64; i += 3)
    {
        // At most 22 triples are read, from the same bytes that were parsed as the tree. Layer and
        // value range over 0 to 255, whatever number of layers exists.
        const auto layer = data[i], value = data[i + 1], op = data[i + 2];

        switch (op % 5)
        {
            case 0: manager.setLayerValue (layer, value, 0); break;
            case 1: manager.setLayerBypassed (layer, (op & 8) != 0, value); break;
            // The byte that picks the case also supplies the arguments: op 252 gives 252 % 5 = 2,
            // then 31 * 0.01 = 0.31 and 4 * 0.25 = 1.0.
            case 2: manager.fadeInGroupEvent (layer, value, (double) (op >> 3) * 0.01, (double) (op & 7) * 0.25); break;
            case 3: manager.setGroupVolume (layer, value, (float) op / 255.0f); break;
            default: manager.getVoiceStartData ({}, nullptr); manager.getGroupFilters (layer); break;
        }
    }

    // Backwards, so a removal does not shift the indices still to come; a refused one is passed
    // over.
    for (int i = manager.getLayerData().getNumChildren(); --i >= 0;)
    {
        try
        {
            manager.getLayerData().removeChild (i, nullptr);
        }
        catch (const juce::Result&)
        {
        }
    }

    return 0;
}
