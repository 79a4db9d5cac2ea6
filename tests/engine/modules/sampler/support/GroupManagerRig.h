#pragma once

#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace orvo::testing
{

/** One sound of a test map: its key range and its group bitmask. */
struct MappedSound
{
    int loKey, hiKey;
    std::uint64_t bitmask;
    int loVel = 0, hiVel = 127;
};

/** One layer of a test map, as its "Layers" child. */
inline juce::ValueTree makeLayer (const juce::String& type, const juce::String& tokens, juce::NamedValueSet extra = {})
{
    juce::ValueTree t ("Layer");
    t.setProperty ("type", type, nullptr);
    t.setProperty ("tokens", tokens, nullptr);

    for (const auto& p : extra)
        t.setProperty (p.name, p.value, nullptr);

    return t;
}

inline juce::String makeTokens (int n)
{
    juce::StringArray t;

    for (int i = 0; i < n; ++i)
        t.add ("t" + juce::String (i));

    return t.joinIntoString (",");
}

/** A sampler with sounds made by the test and a group manager whose layers the test adds;
    note-ons go through the manager's event hook and collection as the render loop sends them.
*/
struct ComplexGroupManagerFixture  : public ::testing::Test
{
    ComplexGroupManagerFixture()
    {
        registerTestFormats (soundPool.getFormatManager());
        folder.createDirectory();
        file = writeSampleFile (folder, { "wav", 2, 16 }, createTestSignal (2, 4096));
    }

    ~ComplexGroupManagerFixture() override
    {
        sampler.enableGroupManager (false);
        sampler.clearSounds();
        folder.deleteRecursively();
    }

    int addSound (const MappedSound& s)
    {
        StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        mic->checkFileReference();
        mic->setPreloadSize (1024);

        ModulatorSamplerSound::MicSounds mics;
        mics.add (mic);

        auto tree = ModulatorSamplerSound::createSampleTree (60, s.loKey, s.hiKey, s.loVel, s.hiVel, 1);
        tree.setProperty (SampleIds::RRGroup, (juce::int64) s.bitmask, nullptr);
        sampler.addSamplerSound (new ModulatorSamplerSound (tree, nullptr, mics));
        return sampler.getNumSounds() - 1;
    }

    /** The sounds first, then the layers: each added layer lays out and caches the sounds. */
    ComplexGroupManager& makeMap (const std::vector<MappedSound>& sounds, const std::vector<juce::ValueTree>& layers)
    {
        for (const auto& s : sounds)
            addSound (s);

        sampler.enableGroupManager (true);
        auto& gm = *sampler.getGroupManager();

        {
            ComplexGroupManager::ScopedUpdateDelayer sud (gm);

            for (const auto& l : layers)
                gm.getLayerData().appendChild (l, nullptr);
        }

        return gm;
    }

    std::set<int> send (OrvoEvent e)
    {
        e.setEventId ((std::uint16_t) ++lastEventId);
        sampler.getGroupManager()->handleEvent (e);

        std::set<int> picked;

        if (! e.isNoteOn())
            return picked;

        sampler.gatherMatchingSounds (e);
        auto& list = sampler.getSoundsToStart();

        for (int i = 0; i < list.size(); ++i)
            for (int j = 0; j < sampler.getNumSounds(); ++j)
                if (sampler.getSound (j).get() == list[i])
                    picked.insert (j);

        return picked;
    }

    std::set<int> noteOn (int note, int velocity = 100, int transpose = 0)
    {
        OrvoEvent e (OrvoEvent::Type::NoteOn, note, velocity, 1);
        e.setTransposeAmount (transpose);
        return send (e);
    }

    juce::File folder { juce::File::createTempFile ("groupmanager") };
    juce::File file;
    StreamingSamplerSoundPool soundPool;
    TestMainController mc;
    ModulatorSampler sampler { &mc, "Sampler", 8 };
    int lastEventId = 0;
};

} // namespace orvo::testing
