#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ComplexGroupManagerLayer.h"
#include "tests/engine/modules/sampler/support/GroupManagerRig.h"
#include "tests/engine/modules/sampler/support/RingingNotes.h"
#include "tests/engine/modules/sampler/support/SamplerRig.h"

#include <atomic>
#include <functional>
#include <thread>

namespace orvo
{
namespace
{

using namespace orvo::testing;

/** A rendering sampler whose sounds carry group bitmasks and whose group manager has the
    test's layers.
*/
struct ComplexGroupManagerRender  : public ::testing::Test
{
    static constexpr int blockSize = 512;

    ComplexGroupManagerRender()
    {
        rig.setNonRealtime (true);
    }

    /** A sound of a sine file of the amplitude, mapped to the key. */
    void addSine (const juce::String& name, int key, float amplitude, std::uint64_t bitmask, int length = 44100)
    {
        auto signal = SamplerRig::makeSine (length, 100.0);
        signal.applyGain (amplitude * 2.0f);
        rig.addSound ({ rig.writeFile (name, signal) }, key, key, key, 0, 127, 8192, (int) bitmask);
    }

    ComplexGroupManager& addLayers (const std::vector<juce::ValueTree>& layers)
    {
        rig.sampler->enableGroupManager (true);
        auto& gm = *rig.sampler->getGroupManager();

        {
            ComplexGroupManager::ScopedUpdateDelayer sud (gm);

            for (const auto& l : layers)
                gm.getLayerData().appendChild (l, nullptr);
        }

        return gm;
    }

    static float peak (const juce::AudioSampleBuffer& b, int start, int end)
    {
        return b.getMagnitude (0, start, end - start);
    }

    SamplerRig rig { 8 };
};

//==============================================================================
TEST_F (ComplexGroupManagerRender, ACrossfadeControllerBlendsTheGroupsOfANote)
{
    addSine ("a", 60, 0.5f, 1);
    addSine ("b", 60, 0.25f, 2);
    addLayers ({ makeLayer ("XFade", "a,b", { { "slotIndex", 1 }, { "fadeTime", 0 } }) });

    auto renderAt = [this] (int controllerValue)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, controllerValue), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        const auto out = rig.render (midi, 8192, blockSize);
        return peak (out, 4096, 8192);
    };

    const auto onlyA = renderAt (0);
    ASSERT_GT (onlyA, 0.01f);

    // Linear: at x = 1 only the half-level group sounds, at 63/127 both half-way.
    EXPECT_NEAR (renderAt (127) / onlyA, 0.5f, 0.01f);
    const auto x = 63.0f / 127.0f;
    EXPECT_NEAR (renderAt (63) / onlyA, (1.0f - x) + 0.5f * x, 0.01f);
}

TEST_F (ComplexGroupManagerRender, AChokedVoiceFadesOutWhenAnotherTokenOfItsGroupStarts)
{
    addSine ("open", 60, 0.5f, 1);
    addSine ("closed", 62, 0.0f, 2);

    const struct { const char* matrix; bool choked; } cases[] = { { "0 0", true }, { "0 1", false } };

    for (const auto& c : cases)
    {
        rig.sampler->enableGroupManager (false);
        addLayers ({ makeLayer ("Choke", "open,closed", { { "ignorable", true }, { "fadeTime", 5 }, { "matrixString", c.matrix } }) });

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 8192);
        const auto out = rig.render (midi, 16384, blockSize);

        ASSERT_GT (peak (out, 4096, 8192), 0.1f);
        const auto after = peak (out, 8192 + 2048, 16384);

        if (c.choked)
            EXPECT_LT (after, 1.0e-4f) << c.matrix;
        else
            EXPECT_GT (after, 0.1f) << c.matrix;
    }
}

TEST_F (ComplexGroupManagerRender, ANoteOffStartsTheReleaseSoundsAndFadesTheAttack)
{
    addSine ("attack", 60, 0.5f, 1);
    addSine ("release", 60, 0.125f, 2);
    addLayers ({ makeLayer ("Release", "attack,release", { { "fadeTime", 5 } }) });

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 8192);
    const auto out = rig.render (midi, 24576, blockSize);

    const auto attack = peak (out, 4096, 8192);
    ASSERT_GT (attack, 0.1f);

    // After the 5 ms fades only the release sound (a quarter of the level) plays, held on.
    EXPECT_NEAR (peak (out, 8192 + 2048, 24576) / attack, 0.25f, 0.02f);
}

TEST_F (ComplexGroupManagerRender, AReleaseWithoutReleaseSoundsStillFadesTheAttack)
{
    addSine ("attack", 60, 0.5f, 1);
    addLayers ({ makeLayer ("Release", "attack,release", { { "fadeTime", 5 } }) });

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 8192);
    const auto out = rig.render (midi, 16384, blockSize);

    ASSERT_GT (peak (out, 4096, 8192), 0.1f);
    EXPECT_LT (peak (out, 8192 + 2048, 16384), 1.0e-4f);
}

TEST_F (ComplexGroupManagerRender, ALegatoNoteStartsTheIntervalInPhaseWithTheHeldNotesLastZeroCrossing)
{
    // Legato keys 60..62: bits 0-1 and the ignore bit 2. The held note's sustain sounds; the
    // interval from 60 and the sustain of 62 are silent, so what remains is the held note's fade.
    addSine ("sustain60", 60, 0.5f, 1 << 2);
    addSine ("sustain62", 62, 0.0f, 1 << 2);
    addSine ("interval", 62, 0.0f, 1);
    auto& gm = addLayers ({ makeLayer ("Legato", "", { { "ignorable", true } }) });
    gm.rebuildGroupCache();

    constexpr int legatoPosition = 4040;

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), legatoPosition);
    const auto out = rig.render (midi, legatoPosition + 8192, blockSize);

    ASSERT_GT (peak (out, 2048, legatoPosition), 0.1f);

    // The held note fades over 50 ms (2205 samples).
    EXPECT_LT (peak (out, legatoPosition + 2400, legatoPosition + 8192), 1.0e-4f);

    // The interval starts where the held note stands past its last upward zero crossing.
    const auto crossings = rig.sampler->getSamplerSound (0)->getMicPosition (0)->getZeroCrossings();
    ASSERT_FALSE (crossings.isEmpty());

    int lastCrossing = -1;

    for (auto c : crossings)
        if (c <= legatoPosition)
            lastCrossing = c;

    const ComplexGroupManager::GroupEventValues* interval = nullptr;

    for (int i = 0; i < gm.getNumGroupEvents(); ++i)
        if (gm.getGroupEvent (i).groupValue == 1)
            interval = &gm.getGroupEvent (i);

    ASSERT_NE (interval, nullptr);
    EXPECT_EQ (interval->values[ComplexGroupManager::EventStartOffset], (double) (legatoPosition - lastCrossing));
    EXPECT_EQ (interval->values[ComplexGroupManager::EventDelay], 0.0);
}

TEST_F (ComplexGroupManagerRender, AMatchedReleaseTakesTheLevelTheAttackHasDecayedTo)
{
    // The attack decays from 0.8 to 0.05 over a second; the release holds its level.
    auto attack = SamplerRig::makeSine (44100, 100.0);

    for (int c = 0; c < attack.getNumChannels(); ++c)
        for (int i = 0; i < attack.getNumSamples(); ++i)
            attack.setSample (c, i, attack.getSample (c, i) * 2.0f * (0.8f - 0.75f * (float) i / (float) attack.getNumSamples()));

    rig.addSound ({ rig.writeFile ("attack", attack) }, 60, 60, 60, 0, 127, 8192, 1);
    addSine ("release", 60, 0.5f, 2);
    addLayers ({ makeLayer ("Release", "attack,release", { { "fadeTime", 5 }, { "matchGain", true }, { "accuracy", 1.0 } }) });

    // The release plays at the level the attack stands at when the key is released.
    auto releaseLevelAfter = [this] (int offPosition)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), offPosition);
        rig.render (midi, offPosition + 8192, blockSize);

        auto& gm = *rig.sampler->getGroupManager();
        const OrvoEvent release (OrvoEvent::Type::NoteOn, 60, 100, 1);
        const auto d = gm.getVoiceStartData (release, rig.sampler->getSamplerSound (1));
        EXPECT_EQ (d.fadeTime, 0.0);    // a constant gain, not a fade-in back to full level
        return (float) d.gain;
    };

    EXPECT_TRUE ((bool) rig.sampler->getSamplerSound (1)->getSampleProperty (SampleIds::Normalized));

    const auto early = releaseLevelAfter (4096);
    const auto late = releaseLevelAfter (32768);
    ASSERT_GT (early, 0.01f);
    EXPECT_LT (late, 0.6f * early);

    // The release keeps that level once the attack has faded: it does not rise to its own.
    auto renderedReleaseAfter = [this] (int offPosition)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), offPosition);
        const auto out = rig.render (midi, offPosition + 16384, blockSize);
        return peak (out, offPosition + 4096, offPosition + 16384);
    };

    const auto renderedEarly = renderedReleaseAfter (4096);
    const auto renderedLate = renderedReleaseAfter (32768);
    ASSERT_GT (renderedEarly, 0.01f);
    EXPECT_LT (renderedLate, 0.6f * renderedEarly);
    EXPECT_NEAR (renderedLate / renderedEarly, late / early, 0.05f);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

using namespace orvo::testing;

// Sounds of two layers of two groups each (the first takes bits 0-1, the second bits 2-3):
// every sound is value 1 (the attack of a release layer) or 2 in each layer.
constexpr std::uint64_t firstIs1 = 1, firstIs2 = 2, secondIs1 = 4, secondIs2 = 8;
constexpr std::uint64_t bitmasks[] = { firstIs1 | secondIs1, firstIs2 | secondIs1, firstIs1 | secondIs2 };

juce::ValueTree makeReleaseLayer (const juce::String& id, bool matchGain)
{
    return makeLayer ("Release", "attack,release", { { "id", id }, { "fadeTime", 5 }, { "matchGain", matchGain } });
}

/** Gives the rig one sound of each of the bitmasks above, all playing one sine of numSamples,
    and a group manager with the layers.
*/
ComplexGroupManager& addSoundsAndLayers (SamplerRig& rig, int numSamples, const std::vector<juce::ValueTree>& layers)
{
    const auto file = rig.writeFile ("attack", SamplerRig::makeSine (numSamples, 100.0));

    for (auto b : bitmasks)
        rig.addSound ({ file }, 60, 60, 61, 0, 127, 8192, (int) b);

    rig.sampler->enableGroupManager (true);
    auto& gm = *rig.sampler->getGroupManager();

    for (const auto& l : layers)
        gm.getLayerData().appendChild (l.createCopy(), nullptr);

    return gm;
}

/** A constant signal, so that any step in the output is a step of the gains. */
juce::AudioBuffer<float> makeConstantSignal (int numSamples, float level)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), level, numSamples);

    return b;
}

TEST_F (ComplexGroupManagerRender, AGroupCrossfadeRampIsSmoothAtEveryBlockSize)
{
    rig.addSound ({ rig.writeFile ("dc", makeConstantSignal (44100, 0.5f)) }, 60, 60, 60, 0, 127, 8192, 1);
    addLayers ({ makeLayer ("XFade", "a,b", { { "slotIndex", 1 }, { "fadeTime", 100 } }) });

    for (const auto hostBlockSize : { 1, 7, 13, 100, 333, 512, 1000, 4096 })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 4096);
        const auto out = rig.render (midi, 16384, hostBlockSize);

        ASSERT_GT (out.getMagnitude (0, 2048, 1024), 0.1f) << hostBlockSize;

        float largestStep = 0.0f;
        int where = 0;

        for (int i = 2048; i < 16384; ++i)
        {
            const auto step = std::abs (out.getSample (0, i) - out.getSample (0, i - 1));

            if (step > largestStep)
            {
                largestStep = step;
                where = i;
            }
        }

        // The 100 ms fade moves the level by well under a thousandth per sample.
        EXPECT_LT (largestStep, 0.005f) << "block size " << hostBlockSize << " at " << where;
        EXPECT_LT (out.getMagnitude (0, 16384 - 1024, 1024), 1.0e-3f) << hostBlockSize;
    }
}

TEST_F (ComplexGroupManagerRender, ATableFadeGroupReadsTheTableOfItsLayerValue)
{
    // RR (one token) on bit 0, TableFade on bits 1-2: the whole bitmask is not the layer value.
    addSine ("first", 60, 0.5f, 1 | (1 << 1));
    addSine ("second", 62, 0.5f, 1 | (2 << 1));
    addLayers ({ makeLayer ("RR", "only"), makeLayer ("TableFade", "a,b") });

    // The empty "Group Fade" chain is constant at 1: each group plays at its table's end value.
    rig.sampler->getCrossfadeTable (0)->setTablePoint (1, 1.0f, 0.25f, 0.5f);
    rig.sampler->getCrossfadeTable (1)->setTablePoint (1, 1.0f, 0.5f, 0.5f);
    rig.sampler->setAttribute (ModulatorSampler::CrossfadeGroups, 1.0f, dispatch::DispatchType::ignore);

    auto levelOf = [this] (int note)
    {
        return rig.render (SamplerRig::noteOnAndOff (note, 100, 0), 8192, blockSize).getRMSLevel (0, 4096, 4096);
    };

    const auto first = levelOf (60);
    ASSERT_GT (first, 0.01f);
    EXPECT_NEAR (levelOf (62) / first, 2.0f, 0.02f);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

using namespace orvo::testing;

TEST_F (ComplexGroupManagerRender, FadeTimesThatAreNotNumbersRenderFiniteAudio)
{
    // Sound 0 at key 60 (token 1), sound 1 at key 62 (token 2) of a two-token layer on bits 0-1.
    addSine ("one", 60, 0.5f, 1);
    addSine ("two", 62, 0.5f, 2);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    const struct { const char* type; juce::NamedValueSet properties; } cases[] =
    {
        { "Choke", { { "fadeTime", nan }, { "matrixString", "0 0" } } },
        { "Choke", { { "fadeTime", inf }, { "matrixString", "0 0" } } },
        { "Choke", { { "fadeTime", -inf }, { "matrixString", "0 0" } } },
        { "XFade", { { "fadeTime", nan }, { "slotIndex", 1 } } },
        { "XFade", { { "fadeTime", inf }, { "slotIndex", 1 } } },
        { "Custom", { { "fadeTime", nan }, { "gainMod", true } } },
        { "Custom", { { "fadeTime", inf }, { "gainMod", true } } },
        { "Release", { { "fadeTime", nan }, { "accuracy", nan }, { "matchGain", true } } },
    };

    for (const auto& c : cases)
    {
        rig.sampler->enableGroupManager (false);
        auto& gm = addLayers ({ makeLayer (c.type, "a,b", c.properties) });
        gm.setGroupVolume (0, 1, 0.25f);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 100), 2048);
        midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 4096);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 6144);
        const auto out = rig.render (midi, 12288, blockSize);

        auto finite = true;

        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                finite = finite && std::isfinite (out.getSample (ch, i)) && std::abs (out.getSample (ch, i)) < 4.0f;

        EXPECT_TRUE (finite) << c.type << " " << c.properties.getValueAt (0).toString();
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

using namespace orvo::testing;

TEST_F (ComplexGroupManagerRender, AGroupFadeInRisesFromItsStartGainToFullLevel)
{
    rig.addSound ({ rig.writeFile ("dc", makeConstantSignal (44100, 0.5f)) }, 60, 60, 60, 0, 127, 8192, 1);
    auto& gm = addLayers ({ makeLayer ("Custom", "a") });

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    const auto full = rig.render (midi, 8192, blockSize).getSample (0, 6000);
    ASSERT_GT (full, 0.1f);

    // A 50 ms fade-in (2205 samples) from each start gain; the voice ends at its full level.
    for (const auto startGain : { 0.0, 0.25, 0.5 })
    {
        gm.fadeInGroupEvent (0, 1, 0.05, startGain);
        const auto out = rig.render (midi, 8192, blockSize);

        EXPECT_NEAR (out.getSample (0, 64) / full, (float) startGain, 0.05f) << "start gain " << startGain;
        EXPECT_NEAR (out.getSample (0, 6000) / full, 1.0f, 0.01f) << "start gain " << startGain;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

using namespace orvo::testing;

/** A layer the tree never builds: it asks every voice it starts to begin earlier. */
struct StartCorrectionLayer  : public ComplexGroupManager::Layer
{
    StartCorrectionLayer (ComplexGroupManager& m, int samples)
        : Layer (m, juce::ValueTree ("Layer"), {}, ComplexGroupManager::LayerType::Ignore, ComplexGroupManager::FlagProcessPostSounds),
          correction (samples)
    {
    }

    int getVoiceStartOffset (ComplexGroupManager&, const OrvoEvent&, std::uint8_t, int) override  { return correction; }

    int correction;
};

/** The first output sample above the threshold, or -1. */
int firstSampleAbove (const juce::AudioSampleBuffer& b, float threshold)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > threshold)
            return i;

    return -1;
}

int lastSampleAbove (const juce::AudioSampleBuffer& b, float threshold)
{
    for (int i = b.getNumSamples(); --i >= 0;)
        if (std::abs (b.getSample (0, i)) > threshold)
            return i;

    return -1;
}

TEST_F (ComplexGroupManagerRender, AStartOffsetCorrectionStartsTheNoteThatMuchEarlierInsideTheSample)
{
    constexpr int stepPosition = 2000, sampleLength = 8000;

    // Silent up to the step, then a constant level: where the output steps up tells where in
    // the file the voice started.
    auto signal = makeConstantSignal (sampleLength, 0.5f);
    signal.clear (0, stepPosition);
    auto* sound = rig.addSound ({ rig.writeFile ("step", signal) }, 60, 60, 60, 0, 127, 8192, 1);
    sound->setSampleProperty (SampleIds::SampleStartMod, 1500, false);
    sound->applyPropertyValue (SampleIds::SampleStartMod, 1500);
    auto& gm = addLayers ({ makeLayer ("Custom", "a") });

    const struct { int startOffset, correction, expectedStart; } cases[] =
    {
        { 0,    0,          0 },
        { 1000, 0,          1000 },
        { 1000, 300,        700 },
        { 200,  300,        0 },        // not before the file's start
        { 0,    -300,       300 },      // a negative correction starts later
        { 0,    -1000000,   sampleLength - 1 },  // not past the sample's end
    };

    for (const auto& c : cases)
    {
        StartCorrectionLayer layer (gm, c.correction);
        gm.setPostCollectLayer (&layer, true);
        gm.clearGroupEvents();

        if (c.startOffset > 0)
            gm.addGroupEventStartOffset (0, 1, (double) c.startOffset);

        const auto out = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), sampleLength, blockSize);
        gm.setPostCollectLayer (&layer, false);

        // The rest of the file plays once.
        EXPECT_LE (lastSampleAbove (out, 0.01f), sampleLength - c.expectedStart + 2) << c.startOffset << " - " << c.correction;

        if (c.expectedStart >= stepPosition)
            continue;

        EXPECT_NEAR (firstSampleAbove (out, 0.01f), stepPosition - c.expectedStart, 2) << c.startOffset << " - " << c.correction;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

using namespace orvo::testing;

TEST_F (ComplexGroupManagerRender, AStartMovedOnByTheCollectorStaysInsideThePreloadOfAStreamedSample)
{
    // A ramp, so that each output sample tells the file position it came from.
    constexpr int sampleLength = 44100, preloadSize = 1024;
    juce::AudioBuffer<float> ramp (2, sampleLength);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < sampleLength; ++i)
            ramp.setSample (c, i, 0.9f * (float) i / (float) sampleLength);

    auto* sound = rig.addSound ({ rig.writeFile ("ramp", ramp) }, 60, 60, 60, 0, 127, preloadSize, 1);
    ASSERT_FALSE (sound->getMicPosition (0)->isEntireSampleLoaded());
    auto& gm = addLayers ({ makeLayer ("Custom", "a") });
    const auto full = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 4096, blockSize);
    const auto step = full.getSample (0, 2000) - full.getSample (0, 1999);
    ASSERT_GT (step, 0.0f);

    for (const auto& [groupOffset, correction] : { std::pair<int, int> { 0, -20000 }, { 20000, 0 } })
    {
        StartCorrectionLayer layer (gm, correction);
        gm.setPostCollectLayer (&layer, true);
        gm.clearGroupEvents();

        if (groupOffset > 0)
            gm.addGroupEventStartOffset (0, 1, (double) groupOffset);

        const auto out = rig.render (SamplerRig::noteOnAndOff (60, 127, 0), 4096, blockSize);
        gm.setPostCollectLayer (&layer, false);

        // The jump goes no further than the preload holds: the voice plays on from there.
        const auto start = juce::roundToInt (out.getSample (0, 0) / step);
        EXPECT_GT (start, 0) << groupOffset << " " << correction;
        EXPECT_LT (start, sound->getMicPosition (0)->getPreloadBuffer().getNumSamples()) << groupOffset << " " << correction;
        EXPECT_NEAR (out.getSample (0, 3000) - out.getSample (0, 0), 3000.0f * step, 20.0f * step) << groupOffset << " " << correction;
    }
}

TEST_F (ComplexGroupManagerRender, FourOverlappingGroupsEachHoldTheirQuarterAndFadeOverTheNext)
{
    // Group i alone on key 60 + i; all four together on key 72, in phase, so that their
    // level is the sum of the gains.
    for (int i = 0; i < 4; ++i)
    {
        addSine ("alone" + juce::String (i), 60 + i, 0.2f, (std::uint64_t) i + 1);
        addSine ("together" + juce::String (i), 72, 0.2f, (std::uint64_t) i + 1);
    }

    addLayers ({ makeLayer ("XFade", "a,b,c,d", { { "fader", "Overlap" }, { "slotIndex", 1 }, { "fadeTime", 0 } }) });

    auto levelAt = [this] (int note, int controllerValue)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, controllerValue), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        return peak (rig.render (midi, 8192, blockSize), 4096, 8192);
    };

    const auto unity = levelAt (60, 0);
    ASSERT_GT (unity, 0.01f);

    // Each group is at full level over its quarter of the controller's range and fades out
    // over the neighbouring quarter: at a boundary both neighbours sound fully, so the sum
    // runs from 1 at the ends to 2 at the boundaries. Controller steps of 1/127 sit within
    // 0.02 of the quarter marks.
    const struct { int controllerValue; float gains[4]; float sum; } cases[] =
    {
        { 0,   { 1.0f, 0.0f, 0.0f, 0.0f }, 1.0f },
        { 16,  { 1.0f, 0.5f, 0.0f, 0.0f }, 1.5f },   // the middle of the first quarter
        { 32,  { 1.0f, 1.0f, 0.0f, 0.0f }, 2.0f },   // x = 1/4
        { 64,  { 0.0f, 1.0f, 1.0f, 0.0f }, 2.0f },   // x = 1/2
        { 95,  { 0.0f, 0.0f, 1.0f, 1.0f }, 2.0f },   // x = 3/4
        { 127, { 0.0f, 0.0f, 0.0f, 1.0f }, 1.0f },
    };

    for (const auto& c : cases)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (levelAt (60 + i, c.controllerValue) / unity, c.gains[i], 0.03f) << "group " << i << " at " << c.controllerValue;

        EXPECT_NEAR (levelAt (72, c.controllerValue) / unity, c.sum, 0.03f) << "sum at " << c.controllerValue;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

using namespace orvo::testing;

/** Legato keys 60..62: bits 0-1 and the ignore bit 2. The held note and the interval from 60
    are the same sine at the same level, so a splice in phase with equal-gain fades holds the
    level; the sustain of 62 starts near the interval's end, after the render. Every sound has
    one file per microphone position of the rig.
*/
void expectLegatoSplicesWithoutAStepOrABump (SamplerRig& rig)
{
    auto addSine = [&rig] (const juce::String& name, int key, float amplitude, int bitmask)
    {
        auto signal = SamplerRig::makeSine (44100, 100.0);
        signal.applyGain (amplitude * 2.0f);
        juce::Array<juce::File> files;

        for (int m = 0; m < rig.sampler->getNumMicPositions(); ++m)
            files.add (rig.writeFile (name + juce::String (m), signal));

        rig.addSound (files, key, key, key, 0, 127, 8192, bitmask);
    };

    addSine ("sustain60", 60, 0.5f, 1 << 2);
    addSine ("sustain62", 62, 0.0f, 1 << 2);
    addSine ("interval", 62, 0.5f, 1);
    rig.setNonRealtime (true);
    rig.sampler->enableGroupManager (true);
    auto& gm = *rig.sampler->getGroupManager();
    gm.getLayerData().appendChild (makeLayer ("Legato", "", { { "ignorable", true } }), nullptr);
    gm.rebuildGroupCache();

    for (const auto legatoPosition : { 4040, 4096, 5000 })
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), legatoPosition);
        const auto out = rig.render (midi, legatoPosition + 8192, 512);
        auto peak = [&out] (int start, int end) { return out.getMagnitude (0, start, end - start); };

        const auto level = peak (2048, legatoPosition);
        ASSERT_GT (level, 0.1f);

        // A sine of period 100 moves by at most 2 pi / 100 of its level per sample.
        float largestStep = 0.0f;

        for (int i = legatoPosition - 200; i < legatoPosition + 4000; ++i)
            largestStep = juce::jmax (largestStep, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));

        EXPECT_LT (largestStep, level * 0.08f) << legatoPosition;

        // Period by period through the crossfade the level neither doubles nor dips.
        for (int start = legatoPosition; start < legatoPosition + 4000; start += 100)
            EXPECT_NEAR (peak (start, start + 100) / level, 1.0f, 0.1f) << legatoPosition << " at " << start;
    }
}

TEST_F (ComplexGroupManagerRender, ALegatoIntervalCrossesTheFadingHeldNoteWithoutAStepOrABump)
{
    expectLegatoSplicesWithoutAStepOrABump (rig);
}

TEST (ComplexGroupManagerMultiMicRender, ALegatoIntervalCrossesTheFadingHeldNoteWithoutAStepOrABump)
{
    SamplerRig rig (8, 2);
    expectLegatoSplicesWithoutAStepOrABump (rig);
}

TEST (ComplexGroupManagerRenderConcurrency, SwitchingTheReleaseGainMatchWhileNotesRingWaitsForTheirVoices)
{
    // The voices of the attack samples track their level in the release data that the match
    // makes for them, and write it on the audio thread.
    SamplerRig rig (8);
    auto attack = SamplerRig::makeSine (4 * 44100, 100.0);
    rig.addSound ({ rig.writeFile ("attack", attack) }, 60, 60, 61, 0, 127, 8192, 1);
    rig.addSound ({ rig.writeFile ("release", attack) }, 60, 60, 61, 0, 127, 8192, 2);
    rig.sampler->enableGroupManager (true);
    auto& gm = *rig.sampler->getGroupManager();
    gm.getLayerData().appendChild (makeLayer ("Release", "attack,release", { { "fadeTime", 5 }, { "matchGain", true } }), nullptr);

    auto* attackMic = rig.sampler->getSamplerSound (0)->getMicPosition (0);
    ASSERT_NE (attackMic->getReleaseStartData(), nullptr);

    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);
    testing::RingingNotes notes (rig.instrument, { 60, 2, 8, 6 });

    ASSERT_TRUE (SamplerRig::waitFor ([&] { return rig.instrument.isAudioRunning() && notes.getNumSoundingBlocks() > 0; }));

    auto layer = gm.getLayerData().getChild (0);
    constexpr int numEdits = 40;

    for (int edit = 0; edit < numEdits; ++edit)
    {
        layer.setProperty ("matchGain", edit % 2 == 1, nullptr);
        juce::Thread::sleep (5);
    }

    EXPECT_TRUE (SamplerRig::waitFor ([&]
    {
        return ! rig.instrument.getSampleManager().hasPendingFunction (rig.sampler)
            && rig.instrument.getKillStateHandler().getNumRunningChanges() == 0;
    }));

    notes.stop();

    EXPECT_TRUE (notes.stayedInRange());
    EXPECT_GT (notes.getNumSoundingBlocks(), 0);

    // The last edit switched the match on: the attack keeps its release data.
    EXPECT_TRUE (attackMic->isReleaseStartAtZero());
    EXPECT_NE (attackMic->getReleaseStartData(), nullptr);
}

TEST (ComplexGroupManagerRenderConcurrency, ReleaseLayersKeepTheReleaseDataAnyOfThemMatchesAndARefreshCutsNoNoteForIt)
{
    struct Case
    {
        const char* name;
        std::vector<juce::ValueTree> layers;
        bool keeps[3];      // whether each sound keeps its release data
    };

    const Case cases[] = {
        { "match in the first",  { makeReleaseLayer ("first", true),  makeReleaseLayer ("second", false) },                   { true, false, true } },
        { "match in the second", { makeReleaseLayer ("first", false), makeReleaseLayer ("second", true) },                    { true, true, false } },
        { "match in both",       { makeReleaseLayer ("first", true),  makeReleaseLayer ("second", true) },                    { true, true, true } },
        { "beside a keyswitch",  { makeReleaseLayer ("first", true),  makeLayer ("Keyswitch", "a,b", { { "id", "ks" } }) }, { true, false, true } },
    };

    for (const auto& c : cases)
    {
        SamplerRig rig (8);
        auto& gm = addSoundsAndLayers (rig, 44100, c.layers);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (rig.sampler->getSamplerSound (i)->getMicPosition (0)->isReleaseStartAtZero(), c.keeps[i])
                << c.name << ", sound " << i;

        // Once the audio runs, a change for the release data waits for the voices: an edit
        // that leaves every sound's groups as they are must not ask for one.
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);
        rig.instrument.renderInBlocks ({}, 256, 256);
        ASSERT_TRUE (rig.instrument.isAudioRunning()) << c.name;

        const std::pair<const char*, std::function<void()>> editsThatChangeNothing[] = {
            { "a refresh of the cache", [&gm] { gm.rebuildGroupCache(); } },
            { "tokens spelled anew",    [&gm]
            {
                // Every layer is made again, with the same groups.
                auto first = gm.getLayerData().getChild (0);
                first.setProperty ("tokens", first["tokens"].toString().replace (",", ", "), nullptr);
            } },
        };

        for (const auto& [edit, apply] : editsThatChangeNothing)
        {
            apply();

            EXPECT_FALSE (rig.instrument.getSampleManager().hasPendingFunction (rig.sampler)) << c.name << ", " << edit;
            EXPECT_TRUE (rig.renderUntilWaitingChangesRan (256)) << c.name << ", " << edit;

            for (int i = 0; i < 3; ++i)
                EXPECT_EQ (rig.sampler->getSamplerSound (i)->getMicPosition (0)->isReleaseStartAtZero(), c.keeps[i])
                    << c.name << ", sound " << i << " after " << edit;
        }
    }
}

TEST (ComplexGroupManagerRenderConcurrency, ReleaseLayersRemovedTakeBackTheReleaseDataNoRemainingLayerAsksFor)
{
    // Kept, the data would let a note-off of a former attack jump back to its sample's start.

    struct Case
    {
        const char* name;
        std::vector<juce::ValueTree> layers;
        std::vector<int> removed;   // indices of the children removed, one after another
        bool keeps[3];
    };

    const Case cases[] = {
        { "the only layer",                 { makeReleaseLayer ("first", true) },                                     { 0 },    { false, false, false } },
        { "the matching one of two",        { makeReleaseLayer ("first", true),  makeReleaseLayer ("second", false) },         { 0 },    { false, false, false } },
        { "the other one of two",           { makeReleaseLayer ("first", true),  makeReleaseLayer ("second", false) },         { 1 },    { true, false, true } },
        { "both, one after the other",      { makeReleaseLayer ("first", true),  makeReleaseLayer ("second", true) },          { 1, 0 }, { false, false, false } },
        { "the layer beside a keyswitch",   { makeLayer ("Keyswitch", "a,b", { { "id", "ks" } }), makeReleaseLayer ("first", true) }, { 1 }, { false, false, false } },
    };

    for (const auto& c : cases)
    {
        SamplerRig rig (8);
        auto& gm = addSoundsAndLayers (rig, 44100, c.layers);

        rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);
        rig.instrument.renderInBlocks ({}, 256, 256);
        ASSERT_TRUE (rig.instrument.isAudioRunning()) << c.name;

        for (auto index : c.removed)
        {
            gm.getLayerData().removeChild (index, nullptr);
            EXPECT_TRUE (rig.renderUntilWaitingChangesRan (256)) << c.name;
        }

        for (int i = 0; i < 3; ++i)
        {
            auto* mic = rig.sampler->getSamplerSound (i)->getMicPosition (0);
            EXPECT_EQ (mic->isReleaseStartAtZero(), c.keeps[i]) << c.name << ", sound " << i;
            EXPECT_EQ (mic->getReleaseStartData() != nullptr, c.keeps[i]) << c.name << ", sound " << i;
        }
    }
}

TEST (ComplexGroupManagerRenderConcurrency, EditingTheLayersWhileReleaseDataChangesWaitForRingingNotesLeavesTheDataTheLastLayersAsk)
{
    // The changes run on the loading thread once the voices are silent; meanwhile the
    // layers they ask are made anew, extended and shrunk here.
    SamplerRig rig (8);
    auto& gm = addSoundsAndLayers (rig, 4 * 44100, { makeReleaseLayer ("first", true), makeReleaseLayer ("second", false) });

    rig.instrument.prepareToPlay (SamplerRig::sampleRate, 256);
    testing::RingingNotes notes (rig.instrument, { 60, 2, 8, 6 });

    ASSERT_TRUE (SamplerRig::waitFor ([&] { return rig.instrument.isAudioRunning() && notes.getNumSoundingBlocks() > 0; }));

    constexpr int numEdits = 60;

    for (int edit = 0; edit < numEdits; ++edit)
    {
        // Queues a change, then edits the layers while it may wait or run.
        auto data = gm.getLayerData();
        data.getChild (0).setProperty ("matchGain", edit % 2 == 1, nullptr);

        switch (edit % 3)
        {
            case 0:
            {
                auto second = data.getChild (1);
                second.setProperty ("tokens", second["tokens"].toString().contains (" ") ? "attack,release" : "attack, release", nullptr);
                break;
            }
            case 1:  data.appendChild (makeLayer ("Keyswitch", "a,b", { { "id", "ks" } }), nullptr); break;
            default: if (data.getNumChildren() > 2) data.removeChild (2, nullptr); break;
        }

        juce::Thread::sleep (1 + edit % 3);
    }

    EXPECT_TRUE (SamplerRig::waitFor ([&]
    {
        return ! rig.instrument.getSampleManager().hasPendingFunction (rig.sampler)
            && rig.instrument.getKillStateHandler().getNumRunningChanges() == 0;
    }));

    notes.stop();
    EXPECT_TRUE (notes.stayedInRange());

    // The last edit switched the match of the first layer on.
    const bool keeps[] = { true, false, true };

    for (int i = 0; i < 3; ++i)
    {
        auto* mic = rig.sampler->getSamplerSound (i)->getMicPosition (0);
        EXPECT_EQ (mic->isReleaseStartAtZero(), keeps[i]) << "sound " << i;
        EXPECT_EQ (mic->getReleaseStartData() != nullptr, keeps[i]) << "sound " << i;
    }
}

} // namespace
} // namespace orvo
