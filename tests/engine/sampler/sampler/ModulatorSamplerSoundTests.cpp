/*
 * These tests build a ModulatorSamplerSound over small WAV files in a temporary folder and check
 * the values it caches against the ValueTree it is built on. A write goes through the sound's
 * setter into the tree, and a listener on the tree then hands the new value back to the sound,
 * which updates its cached values or its streaming positions. What the constructor restores is
 * tested by filling the tree before the sound exists. The fixture owns the folder, the sound pool,
 * the undo manager and the current sound, so a new sound replaces the last one. Some tests add a
 * second thread that reads the sound, or closes and reopens its file, while the test thread works
 * on it.
 */
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace orvo
{
namespace
{
// 16384 samples. The loop, release and range positions that tests write as valid values lie below
// it, and twice this length serves as a value past the end.
constexpr int fileLength = 4 * 4096;

/** Hands tree changes back to the sound the way the sample map does: streaming properties
    straight to the positions (the tests run where blocking is fine), the rest as cached values.
*/
struct TreeForwarder  : public juce::ValueTree::Listener
{
    // Runs for undo as well as for direct writes, since both change the tree. That is how cached
    // values follow an undone write without the sound listening to its own tree.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
    {
        if (sound == nullptr)
            return;

        // Read after the change, so this is the new value. If an undo removed the property it is a
        // void var, which converts to 0 as an int.
        const auto value = sound->getSampleTree().getProperty (id);

        if (ModulatorSamplerSound::isStreamingProperty (id))
            sound->setStreamingProperty (id, (int) value);
        else
            sound->applyPropertyValue (id, value);
    }

    // Not owned. make() points it at each new sound before it adds the listener.
    ModulatorSamplerSound* sound = nullptr;
};

class ModulatorSamplerSoundFixture  : public ::testing::Test
{
protected:
    // The formats must be registered before a position opens a file through the pool.
    ModulatorSamplerSoundFixture()
    {
        testing::registerTestFormats (soundPool.getFormatManager());
        // createTempFile() only picks an unused name, so the directory has to be made before
        // writeFile() can put anything in it.
        folder.createDirectory();
    }

    ~ModulatorSamplerSoundFixture() override
    {
        // The sound goes first, so that file handles held through it are closed before the folder
        // is deleted. Windows refuses to delete a file that is still open.
        sound = nullptr;
        folder.deleteRecursively();
    }

    // The name comes without its extension: "room" ends up as room.wav in the folder. A level of 0
    // keeps the generated test signal; any other level fills both channels with that constant, so
    // the file's peak is known in advance.
    juce::File writeFile (const juce::String& name, float constantLevel = 0.0f)
    {
        auto signal = testing::createTestSignal (2, fileLength);

        if (constantLevel != 0.0f)
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (signal.getWritePointer (c), constantLevel, fileLength);

        return testing::writeSampleFile (folder, { "wav", 2, 24 }, signal, name);
    }

    // Checks the file first and then sets a preload size, so the position is ready to play. A test
    // that needs a position whose length is still unknown has to build it by hand and leave out
    // setPreloadSize().
    StreamingSamplerSound::Ptr makeMic (const juce::File& file)
    {
        StreamingSamplerSound::Ptr s (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        s->checkFileReference();
        s->setPreloadSize (2048);
        return s;
    }

    /** A sound of the tree with one position per file (one file when none are given). */
    ModulatorSamplerSound& make (juce::ValueTree tree, juce::StringArray micNames = { "close" }, float level = 0.0f)
    {
        // The order of the names is the order of the positions, so getMicPosition (0) belongs to
        // the first name.
        ModulatorSamplerSound::MicSounds mics;

        for (const auto& name : micNames)
            mics.add (makeMic (writeFile (name, level)));

        // A ValueTree is a handle to shared data, so the caller's tree and this member see the
        // same properties afterwards.
        sampleTree = tree;
        // The constructor applies what the tree already holds. On a first call the forwarder is
        // not listening yet, so values seen right after make() were restored by the constructor
        // alone.
        sound = new ModulatorSamplerSound (sampleTree, &undoManager, mics);
        forwarder.sound = sound.get();
        sampleTree.addListener (&forwarder);
        return *sound;
    }

    // The arguments are root note, lowest and highest key, lowest and highest velocity, and group.
    // The tree holds no volume, pan, pitch or loop, so those start from their defaults.
    ModulatorSamplerSound& makeFullRange()
    {
        return make (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1));
    }

    juce::File folder { juce::File::createTempFile ("samplersound") };
    // Declared before the sound and therefore destroyed after it, because the positions are
    // created with a reference to this pool.
    StreamingSamplerSoundPool soundPool;
    juce::UndoManager undoManager;
    juce::ValueTree sampleTree;
    TreeForwarder forwarder;
    ModulatorSamplerSound::Ptr sound;
};

//==============================================================================
struct VelocityLayer
{
    // Both velocities are inclusive, and a fade is a number of velocities. { 30, 90, 10, 15 }
    // fades in over 30..39 and out over 76..90.
    int lo, hi, lowerFade, upperFade;
};

/** Writes the layer's mapping and fades through the sound's own setter. */
void setLayer (ModulatorSamplerSound& s, const VelocityLayer& layer)
{
    // Widest first, so that the previous layer's values don't clamp the new ones.
    s.setSampleProperty (SampleIds::LowerVelocityXFade, 0, false);
    s.setSampleProperty (SampleIds::UpperVelocityXFade, 0, false);
    s.setSampleProperty (SampleIds::HiVel, 127, false);
    s.setSampleProperty (SampleIds::LoVel, layer.lo, false);
    // Comes after LoVel. A new top that lies below the previous layer's bottom would otherwise be
    // clamped.
    s.setSampleProperty (SampleIds::HiVel, layer.hi, false);
    // The fades come last because the width of the range limits them together: hi - lo has to hold
    // both. { 40, 42, 1, 1 } just fits, as 42 - 40 = 1 + 1.
    s.setSampleProperty (SampleIds::LowerVelocityXFade, layer.lowerFade, false);
    s.setSampleProperty (SampleIds::UpperVelocityXFade, layer.upperFade, false);
}

TEST_F (ModulatorSamplerSoundFixture, TheVelocityCrossfadeIsContinuousAndNeverSilentInsideTheRange)
{
    auto& s = makeFullRange();

    // The layers cover a fade on one side only, fades on both sides, a range so narrow that the
    // fades meet at its middle velocity, a single velocity without fades, and the shortest fades
    // over the full range.
    const VelocityLayer layers[] = { { 0, 127, 0, 20 }, { 0, 127, 20, 0 }, { 30, 90, 10, 15 },
                                     { 40, 42, 1, 1 }, { 64, 64, 0, 0 }, { 0, 127, 1, 1 } };

    for (const auto& layer : layers)
    {
        setLayer (s, layer);
        SCOPED_TRACE (juce::String::formatted ("layer %d..%d, fades %d/%d", layer.lo, layer.hi, layer.lowerFade, layer.upperFade).toStdString());
        // juce::Range excludes its end, hence hi + 1. These checks stop the test if the setter
        // clamped the layer, since the loop below would then walk the wrong velocities.
        ASSERT_EQ (s.getVelocityLimits(), juce::Range<int> (layer.lo, layer.hi + 1));
        ASSERT_EQ ((int) s.getSampleProperty (SampleIds::LowerVelocityXFade), layer.lowerFade);
        ASSERT_EQ ((int) s.getSampleProperty (SampleIds::UpperVelocityXFade), layer.upperFade);

        // A fade over n velocities may move by 1 / (n + 1) per step, plus a little for rounding.
        // The shorter fade sets the limit and a missing fade counts as 1: fades of 10 and 15 allow
        // 1/11, while 0 and 20 allow 1/2.
        const float maxStep = 1.0f / (float) (juce::jmin (juce::jmax (layer.lowerFade, 1), juce::jmax (layer.upperFade, 1)) + 1) + 1.0e-5f;
        float previous = 0.0f;

        for (int v = layer.lo; v <= layer.hi; ++v)
        {
            const float g = s.getVelocityCrossfadeGain (v);
            EXPECT_GT (g, 0.0f) << "velocity " << v << " of the range is silent";
            EXPECT_LE (g, 1.0f);

            // The first velocity has no neighbour below it inside the range, so there is no step
            // to measure.
            if (v > layer.lo)
            {
                EXPECT_LE (std::abs (g - previous), maxStep) << "the gain jumps at velocity " << v;
            }

            previous = g;
        }

        if (layer.upperFade > 0)
        {
            // Strictly less, so a fade of 1 must already show. In { 0, 127, 1, 1 } velocity 127
            // has to be quieter than 126.
            EXPECT_LT (s.getVelocityCrossfadeGain (layer.hi), s.getVelocityCrossfadeGain (layer.hi - 1))
                << "the top velocity keeps fading out";
        }

        if (layer.lowerFade > 0)
        {
            EXPECT_LT (s.getVelocityCrossfadeGain (layer.lo), s.getVelocityCrossfadeGain (layer.lo + 1))
                << "the bottom velocity is the quietest of the fade-in";
        }
    }
}

TEST_F (ModulatorSamplerSoundFixture, OverlappingVelocityLayersCrossfadeToConstantGain)
{
    // A soft layer fading out over 70..79 and a loud one fading in over the same velocities.
    auto& soft = makeFullRange();
    setLayer (soft, { 0, 79, 0, 10 });

    // The next makeFullRange() overwrites the fixture's pointer, which is the owner of this sound.
    // Without a second reference, soft would dangle.
    ModulatorSamplerSound::Ptr keepSoft (&soft);
    juce::ValueTree softTree = sampleTree;
    softTree.removeListener (&forwarder);

    auto& loud = makeFullRange();
    setLayer (loud, { 70, 127, 10, 0 });

    // Only the soft layer matches at 0..69, both match at 70..79, and only the loud one from 80
    // up.
    for (int v = 0; v < 128; ++v)
    {
        // The range check decides whether a layer plays, and the gain counts only then. Ramps that
        // fit are 1/11 up to 10/11 for the loud layer against 10/11 down to 1/11 for the soft one,
        // which add up to 1 at each velocity.
        const float total = (soft.matchesVelocity (v) ? soft.getVelocityCrossfadeGain (v) : 0.0f)
                          + (loud.matchesVelocity (v) ? loud.getVelocityCrossfadeGain (v) : 0.0f);
        EXPECT_NEAR (total, 1.0f, 1.0e-5f) << "velocity " << v;
    }
}

//==============================================================================
TEST_F (ModulatorSamplerSoundFixture, RangeWritesKeepTheVelocityAndKeyBitsInStep)
{
    auto& s = make (juce::ValueTree ("sample"));

    EXPECT_FALSE (s.matchesVelocity (64)) << "a tree without a velocity range plays no velocity";
    EXPECT_FALSE (s.appliesToNote (60));

    // LoVel is still unset here, and the range starts at 0 in that case.
    s.setSampleProperty (SampleIds::HiVel, 100, false);
    EXPECT_TRUE (s.matchesVelocity (0));
    EXPECT_TRUE (s.matchesVelocity (100));
    EXPECT_FALSE (s.matchesVelocity (101));

    // Raising the bottom has to clear the bits for 0..19 that the previous write had set, and
    // leave the top alone.
    s.setSampleProperty (SampleIds::LoVel, 20, false);
    EXPECT_FALSE (s.matchesVelocity (19));
    EXPECT_TRUE (s.matchesVelocity (20));
    EXPECT_TRUE (s.matchesVelocity (100));

    s.setSampleProperty (SampleIds::LoKey, 48, false);
    s.setSampleProperty (SampleIds::HiKey, 72, false);
    // The stored HiKey of 72 is playable, so the exclusive end is 73.
    EXPECT_EQ (s.getKeyLimits(), juce::Range<int> (48, 73));
    EXPECT_TRUE (s.appliesToNote (48));
    EXPECT_TRUE (s.appliesToNote (72));
    EXPECT_FALSE (s.appliesToNote (73));

    s.setSoundPurged (true);
    EXPECT_FALSE (s.appliesToNote (60)) << "a purged sound plays no note";
    // Purging must not lose the key range: the same note plays again with no new write to LoKey or
    // HiKey.
    s.setSoundPurged (false);
    EXPECT_TRUE (s.appliesToNote (60));
}

TEST_F (ModulatorSamplerSoundFixture, PropertyWritesAreClampedToTheirAllowedRange)
{
    auto& s = makeFullRange();
    // These values set the limits for the cases below, which run in order on the same sound, so an
    // earlier case also narrows the later ones.
    s.setSampleProperty (SampleIds::LoVel, 30, false);
    s.setSampleProperty (SampleIds::HiVel, 90, false);
    s.setSampleProperty (SampleIds::LoopEnd, 12000, false);
    s.setSampleProperty (SampleIds::LoopStart, 4000, false);

    struct Case { juce::Identifier id; int written, expected; };
    // Several limits depend on other properties. With velocities 30..90 the lower fade stops at
    // 60; LoVel may then rise no further than 90 - 60 = 30, and the upper fade gets 60 - 60 = 0.
    // The loop crossfade is limited to the 4000 samples between the sample start at 0 and the loop
    // start.
    const Case cases[] = {
        { SampleIds::Root, 200, 127 },
        { SampleIds::Volume, 40, 18 },
        { SampleIds::Volume, -300, -100 },
        { SampleIds::Pan, -150, -100 },
        { SampleIds::Pitch, 150, 100 },
        { SampleIds::HiKey, -5, 0 },
        { SampleIds::LowerVelocityXFade, 100, 60 },
        { SampleIds::LoVel, 120, 30 },
        { SampleIds::UpperVelocityXFade, 5, 0 },
        { SampleIds::SampleEnd, fileLength * 2, fileLength },
        { SampleIds::SampleStartMod, fileLength * 2, fileLength },
        { SampleIds::LoopXFade, 100000, 4000 },
        { SampleIds::NumQuarters, 500, 128 },
        { SampleIds::SampleState, 7, 2 },
        { SampleIds::Reversed, 1, 0 },
    };

    for (const auto& c : cases)
    {
        s.setSampleProperty (c.id, c.written, false);
        // Reads the tree itself instead of asking the sound, which shows that the clamped number
        // is what gets stored.
        EXPECT_EQ ((int) sampleTree.getProperty (c.id), c.expected) << c.id.toString();
        EXPECT_TRUE (sampleTree.getProperty (c.id).isInt()) << c.id.toString() << " is stored as an integer";
    }
}

TEST_F (ModulatorSamplerSoundFixture, MovingTheSampleRangeMovesTheLoopAndReleaseWithIt)
{
    auto& s = makeFullRange();
    s.setSampleProperty (SampleIds::LoopEnd, 12000, false);
    s.setSampleProperty (SampleIds::LoopStart, 4000, false);
    s.setSampleProperty (SampleIds::LoopXFade, 1000, false);
    s.setSampleProperty (SampleIds::ReleaseStart, 10000, false);
    // Makes sure the crossfade really was 1000, so that the 0 further down is the effect of moving
    // the start.
    ASSERT_EQ (s.getPropertyAsInt (SampleIds::LoopXFade), 1000);

    // The new start lies past the loop start at 4000, so it pushes the loop start along to 5000.
    // The crossfade needs samples between the two, and 5000 - 5000 leaves none.
    s.setSampleProperty (SampleIds::SampleStart, 5000, false);
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::LoopStart), 5000);
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::LoopXFade), 0) << "no room for the crossfade before the loop";
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::SampleStart), 5000);

    // The new end lies before both the loop end at 12000 and the release start at 10000, so both
    // are pulled back to 8000.
    s.setSampleProperty (SampleIds::SampleEnd, 8000, false);
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::LoopEnd), 8000);
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::ReleaseStart), 8000);
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::SampleEnd), 8000);

    // An end before the start is raised to the start. The sample range and the loop both shrink to
    // nothing at 5000, and no value ends up before the start.
    s.setSampleProperty (SampleIds::SampleEnd, 4000, false);
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::SampleEnd), 5000) << "the end stays at or after the start";
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::LoopStart), 5000);
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::LoopEnd), 5000);

    auto* mic = s.getMicPosition (0);
    // This value took the whole route: setter, tree, forwarder, setStreamingProperty() and then
    // the position.
    EXPECT_EQ (mic->getSampleStart(), 5000) << "the streaming values reach the position";
}

//==============================================================================
TEST_F (ModulatorSamplerSoundFixture, CachedGainPitchAndBalanceFollowTheTree)
{
    auto& s = makeFullRange();

    // Volume is in decibels: 10^(6/20) = 1.9953.
    s.setSampleProperty (SampleIds::Volume, 6, false);
    EXPECT_NEAR (s.getGainFactor(), 1.9953f, 1.0e-3f);
    s.setSampleProperty (SampleIds::Volume, -100, false);
    // The bottom of the range counts as silence and must give exactly 0, where the decibel formula
    // alone would give 0.00001.
    EXPECT_EQ (s.getGainFactor(), 0.0f);
    EXPECT_EQ (s.getPropertyText (SampleIds::Volume), "-100.0 dB");
    s.setSampleProperty (SampleIds::Volume, 0, false);
    EXPECT_EQ (s.getGainFactor(), 1.0f);
    EXPECT_EQ (s.getPropertyText (SampleIds::Volume), "0.0 dB");

    s.setSampleProperty (SampleIds::Pitch, 100, false);
    // Pitch is in cents, so 100 is one semitone up, about 1.0595.
    EXPECT_NEAR (s.getPitchFactor(), std::pow (2.0, 1.0 / 12.0), 1.0e-6);
    EXPECT_EQ (s.getPropertyText (SampleIds::Pitch), "100 ct");

    s.setSampleProperty (SampleIds::Pan, -100, false);
    // Balance follows an equal-power curve scaled by the square root of 2. Hard left gives 1.414
    // on the left and 0 on the right; the argument selects the right channel when true.
    EXPECT_NEAR (s.getBalanceGain (false), std::sqrt (2.0f), 1.0e-5f);
    EXPECT_NEAR (s.getBalanceGain (true), 0.0f, 1.0e-5f);
    s.setSampleProperty (SampleIds::Pan, -30, false);
    EXPECT_EQ (s.getPropertyText (SampleIds::Pan), "30 L");
    EXPECT_GT (s.getBalanceGain (false), s.getBalanceGain (true));
    s.setSampleProperty (SampleIds::Pan, 0, false);
    // The scaling makes the centre exactly 1 on both channels, so a sound without pan is not
    // changed in level.
    EXPECT_EQ (s.getBalanceGain (false), 1.0f);
    EXPECT_EQ (s.getBalanceGain (true), 1.0f);
    EXPECT_EQ (s.getPropertyText (SampleIds::Pan), "C");

    EXPECT_EQ (s.getPropertyText (SampleIds::Root), "C3");

    // Starts a fresh transaction so that undo() takes back just the write below.
    undoManager.beginNewTransaction();
    // The last argument sends the write through the undo manager.
    s.setSampleProperty (SampleIds::Volume, -12, true);
    undoManager.undo();
    EXPECT_EQ (s.getGainFactor(), 1.0f) << "an undone write restores the cached gain too";
}

TEST_F (ModulatorSamplerSoundFixture, StoredPropertiesAreRestoredOnConstruction)
{
    auto tree = ModulatorSamplerSound::createSampleTree (48, 40, 52, 10, 100, 3);
    // Set on the bare tree before any sound exists, so the constructor has to pick these values up
    // without a change message.
    tree.setProperty (SampleIds::Volume, -6, nullptr);
    tree.setProperty (SampleIds::Pitch, -50, nullptr);
    tree.setProperty (SampleIds::LoopStart, 2000, nullptr);
    tree.setProperty (SampleIds::LoopEnd, 9000, nullptr);
    tree.setProperty (SampleIds::LoopEnabled, 1, nullptr);
    tree.setProperty (SampleIds::SampleStart, 500, nullptr);

    auto& s = make (tree, { "close", "room" });

    EXPECT_EQ (s.getRootNote(), 48);
    EXPECT_EQ (s.getGroupValue(), 3);
    EXPECT_EQ (s.getKeyLimits(), juce::Range<int> (40, 53));
    EXPECT_EQ (s.getVelocityLimits(), juce::Range<int> (10, 101));
    // 10^(-6/20) is about 0.501, and -50 cents is half a semitone down, hence the exponent -0.5 /
    // 12.
    EXPECT_NEAR (s.getGainFactor(), 0.501f, 1.0e-3f);
    EXPECT_NEAR (s.getPitchFactor(), std::pow (2.0, -0.5 / 12.0), 1.0e-6);

    ASSERT_EQ (s.getNumMicPositions(), 2);

    // Each position streams its own file, so the restored loop and start must reach both of them.
    for (int m = 0; m < 2; ++m)
    {
        auto* mic = s.getMicPosition (m);
        EXPECT_TRUE (mic->isLoopEnabled()) << "position " << m;
        EXPECT_EQ (mic->getLoopStart(), 2000);
        EXPECT_EQ (mic->getLoopEnd(), 9000);
        EXPECT_EQ (mic->getSampleStart(), 500);
        EXPECT_GT (mic->getPreloadBuffer().getNumSamples(), 0) << "the preload is built after the restore";
    }
}

TEST_F (ModulatorSamplerSoundFixture, StoredGainPitchRootAndFadesBeyondTheirRangesPlayAtTheRangeLimits)
{
    // A sample map file may hold any number; only writes through the sound are clamped.
    struct Case { int volume, pitch; float gain; double pitchFactor; };
    // Volume is held to -100..18 dB and pitch to -100..100 cents, so 1000 dB plays as 10^(18/20),
    // about 7.94, and -1000 dB as silence. The last case uses the ends of the int range, where
    // careless integer arithmetic would overflow.
    const Case cases[] = { { 1000, 1000000, std::pow (10.0f, 18.0f / 20.0f), std::pow (2.0, 100.0 / 1200.0) },
                           { -1000, -1000000, 0.0f, std::pow (2.0, -100.0 / 1200.0) },
                           { std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), std::pow (10.0f, 18.0f / 20.0f), std::pow (2.0, -100.0 / 1200.0) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.volume);
        auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
        tree.setProperty (SampleIds::Volume, c.volume, nullptr);
        tree.setProperty (SampleIds::Pitch, c.pitch, nullptr);

        auto& s = make (tree);
        EXPECT_NEAR (s.getGainFactor(), c.gain, 1.0e-4f);
        EXPECT_NEAR (s.getPitchFactor(), c.pitchFactor, 1.0e-6);
    }

    // The root note reads as the property does, within the key range.
    for (const auto& c : { std::pair<int, int> { 1000, 127 }, { std::numeric_limits<int>::min(), 0 } })
    {
        auto& s = make (ModulatorSamplerSound::createSampleTree (c.first, 0, 127, 0, 127, 1));
        EXPECT_EQ (s.getRootNote(), c.second);
        // The cached root and the property must agree on the same out-of-range number: 1000 reads
        // as 127 from both, and the lowest int as 0.
        EXPECT_EQ (s.getRootNote(), (int) s.getSampleProperty (SampleIds::Root));
        EXPECT_TRUE (std::isfinite (s.getHighestPitchRatio()));
    }

    // A fade longer than any velocity range fades over the whole range, never past 0 or 1.
    for (const int fade : { 1000, std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (fade);
        auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
        // Both fades cover the whole range at once here. The largest int is also the case where
        // adding 1 to the fade as an int would overflow.
        tree.setProperty (SampleIds::UpperVelocityXFade, fade, nullptr);
        tree.setProperty (SampleIds::LowerVelocityXFade, fade, nullptr);

        auto& s = make (tree);

        for (int v = 0; v < 128; ++v)
        {
            const auto g = s.getVelocityCrossfadeGain (v);
            // Written as one condition that must hold, so a NaN fails as well: each comparison
            // with NaN is false.
            EXPECT_TRUE (g >= 0.0f && g <= 1.0f) << "velocity " << v << ": " << g;
        }
    }
}

//==============================================================================
TEST_F (ModulatorSamplerSoundFixture, EveryMicrophonePositionFollowsTheSoundAndCanBePurgedAlone)
{
    auto& s = make (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1), { "close", "room", "far" });

    s.setSampleProperty (SampleIds::LoopEnd, 10000, false);
    s.setSampleProperty (SampleIds::LoopStart, 3000, false);
    // The property is not in the tree yet and counts as off, so the flip stores 1.
    s.flipBooleanProperty (SampleIds::LoopEnabled);

    for (int m = 0; m < 3; ++m)
    {
        EXPECT_TRUE (s.getMicPosition (m)->isLoopEnabled());
        EXPECT_EQ (s.getMicPosition (m)->getLoopStart(), 3000);
    }

    EXPECT_EQ ((int) sampleTree.getProperty (SampleIds::LoopEnabled), 1);
    EXPECT_EQ (s.getPropertyText (SampleIds::LoopEnabled), "Enabled");

    // Purges a single position; its neighbours on both sides must stay as they were.
    s.setMicPurged (1, true);
    EXPECT_TRUE (s.isMicPurged (1));
    EXPECT_TRUE (s.getMicPosition (1)->isPurged());
    EXPECT_FALSE (s.getMicPosition (0)->isPurged());
    EXPECT_FALSE (s.getMicPosition (2)->isPurged());
    EXPECT_TRUE (s.appliesToNote (60)) << "one purged position leaves the sound playing";

    // State 1 purges the sound as a whole, and with it the positions that were not purged one by
    // one.
    s.setSampleProperty (SampleIds::SampleState, 1, false);
    EXPECT_TRUE (s.isPurged());

    for (int m = 0; m < 3; ++m)
        EXPECT_TRUE (s.getMicPosition (m)->isPurged());

    s.setMicPurged (2, false);
    EXPECT_TRUE (s.getMicPosition (2)->isPurged()) << "a purged sound ignores single positions";
}

TEST_F (ModulatorSamplerSoundFixture, AMissingPositionFileSilencesTheSoundUntilItIsFound)
{
    // Only a path so far. It has to match the name writeFile ("room") produces later, since the
    // position is created with this path.
    const auto roomFile = folder.getChildFile ("room.wav");
    ModulatorSamplerSound::MicSounds mics;
    mics.add (makeMic (writeFile ("close")));
    mics.add (makeMic (roomFile));

    sampleTree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
    // Built without make(), because make() writes the file of each position it creates.
    sound = new ModulatorSamplerSound (sampleTree, &undoManager, mics);
    EXPECT_FALSE (sound->areAllFilesFound());
    // Note 60 is inside the key range, so the missing file is the reason it does not play.
    EXPECT_FALSE (sound->appliesToNote (60));

    writeFile ("room");
    sound->recheckFiles();
    EXPECT_TRUE (sound->areAllFilesFound());
    EXPECT_TRUE (sound->appliesToNote (60));
}

//==============================================================================
TEST_F (ModulatorSamplerSoundFixture, NormalisationLiftsThePeakToFullScaleWithinLimits)
{
    struct Case { float level, expectedGain; };

    // The gain is 1 / peak, up to a limit: 0.25 gives 4, 0.0001 would give 10000 and is held at
    // 1024, and full scale stays at 1.
    for (const auto& c : { Case { 0.25f, 4.0f }, Case { 0.0001f, 1024.0f }, Case { 1.0f, 1.0f } })
    {
        auto& s = make (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1), { "close" }, c.level);
        EXPECT_EQ (s.getNormalizationGain(), 1.0f) << "not normalised yet";

        s.flipBooleanProperty (SampleIds::Normalized);
        EXPECT_TRUE (s.isNormalized());
        // The tolerance grows with the gain, about 0.004 at 4 and about 1 at 1024.
        EXPECT_NEAR (s.getNormalizationGain(), c.expectedGain, c.expectedGain * 1.0e-3f) << "level " << c.level;
        EXPECT_TRUE (sampleTree.hasProperty (SampleIds::NormalizedPeak));

        s.flipBooleanProperty (SampleIds::Normalized);
        EXPECT_FALSE ((bool) sampleTree.getProperty (SampleIds::Normalized));
        // Switching the flag off brings the gain back to 1, whatever was measured before.
        EXPECT_EQ (s.getNormalizationGain(), 1.0f);

        // Listeners belong to the ValueTree object and stay with it when make() assigns the next
        // tree. Removing the forwarder keeps it quiet while the next sound is being built, when it
        // still points at this one.
        sampleTree.removeListener (&forwarder);
    }
}

TEST_F (ModulatorSamplerSoundFixture, AGroupMaskIsStoredWithAllSixtyFourBits)
{
    auto& s = makeFullRange();
    // Bits 63, 2 and 0. An int would drop the top bit and a double, with its 53 bits of precision,
    // would lose the low ones, so only a full 64-bit path keeps the mask. As a signed number it is
    // negative.
    const auto mask = (juce::int64) ((juce::uint64) 1 << 63 | 0x5);

    s.setGroupValue (mask, false);
    EXPECT_EQ (s.getGroupValue(), mask);
    EXPECT_EQ ((juce::int64) sampleTree.getProperty (SampleIds::RRGroup), mask);
    EXPECT_EQ ((juce::int64) s.getSampleProperty (SampleIds::RRGroup), mask);
    EXPECT_EQ (s.getBitmask(), (juce::uint64) 1 << 63 | 0x5);
}

TEST_F (ModulatorSamplerSoundFixture, DefaultsAndTextsComeFromTheFirstPosition)
{
    auto tree = ModulatorSamplerSound::createSampleTree (61, 0, 127, 0, 127, 1);

    for (auto name : { "close", "room" })
    {
        juce::ValueTree mic ("file");
        // The same paths that make() writes its files to, with one child per position in the same
        // order.
        mic.setProperty (SampleIds::FileName, folder.getChildFile (juce::String (name) + ".wav").getFullPathName(), nullptr);
        tree.appendChild (mic, nullptr);
    }

    juce::ValueTree map ("samplemap");
    // A sample in front of the tested one, so that its index in the map is 1 and can't be mistaken
    // for a default of 0.
    map.appendChild (juce::ValueTree ("sample"), nullptr);
    map.appendChild (tree, nullptr);

    auto& s = make (tree, { "close", "room" });

    EXPECT_EQ ((int) s.getSampleProperty (SampleIds::ID), 1);
    EXPECT_EQ (s.getSampleProperty (SampleIds::FileName).toString(), folder.getChildFile ("close.wav").getFullPathName());
    EXPECT_EQ (s.getPropertyText (SampleIds::FileName), folder.getChildFile ("close.wav").getFullPathName());
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::SampleEnd), fileLength) << "an unset end is the file's length";
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::LoopEnd), fileLength);
    EXPECT_EQ ((int) s.getSampleProperty (SampleIds::HiVel), 127);
    // Note 61 is one semitone above C3, the text that note 60 gives.
    EXPECT_EQ (s.getPropertyText (SampleIds::Root), "C#3");
    EXPECT_EQ (s.getPropertyText (SampleIds::SampleState), "Normal");
    EXPECT_EQ (s.getPropertyText (SampleIds::LoopEnabled), "Disabled");

    s.setSoundPurged (true);
    EXPECT_EQ (s.getPropertyText (SampleIds::SampleState), "Purged");
}

TEST_F (ModulatorSamplerSoundFixture, PlaybackPropertiesCopyTheLoopOnlyWhenItIsOn)
{
    auto& s = makeFullRange();
    s.setSampleProperty (SampleIds::Volume, -3, false);
    // A loop start is stored here while the loop itself is still off.
    s.setSampleProperty (SampleIds::LoopStart, 100, false);

    juce::ValueTree target ("sample");
    ModulatorSamplerSound::copyPlaybackProperties (s, target);
    EXPECT_EQ ((int) target.getProperty (SampleIds::Volume), -3);
    EXPECT_FALSE (target.hasProperty (SampleIds::Pan)) << "only what the sound's tree holds";
    // The tree does hold a loop start, but with the loop off it is not copied.
    EXPECT_FALSE (target.hasProperty (SampleIds::LoopStart));

    s.setSampleProperty (SampleIds::LoopEnabled, 1, false);
    // Copies into the same target again; this time the loop is on and its values come along.
    ModulatorSamplerSound::copyPlaybackProperties (s, target);
    EXPECT_EQ ((int) target.getProperty (SampleIds::LoopStart), 100);
    EXPECT_TRUE ((bool) target.getProperty (SampleIds::LoopEnabled));
}

TEST_F (ModulatorSamplerSoundFixture, ConcurrencyVoicesReadCachedValuesWhileTheTreeChanges)
{
    auto& s = makeFullRange();
    std::atomic<bool> done { false };
    std::atomic<int> badReads { 0 };

    std::thread voice ([&]
    {
        while (! done.load())
        {
            const auto g = s.getGainFactor();
            const auto p = s.getPitchFactor();
            const auto l = s.getBalanceGain (false), r = s.getBalanceGain (true);

            // The bounds leave a little room around the legal values: 18 dB is 7.94, 100 cents
            // either way is 0.944 to 1.059, and the balance peaks at 1.414. Negating the whole
            // range check makes a NaN count as a bad read too.
            if (! (g >= 0.0f && g <= 8.0f) || ! (p > 0.9 && p < 1.1) || ! (l >= 0.0f && l <= 1.5f) || ! (r >= 0.0f && r <= 1.5f))
                badReads.fetch_add (1);
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        // Volume runs from 0 down to -39 dB, while pitch and pan sweep from -100 to 99, so the
        // cached values keep moving during the reads.
        s.setSampleProperty (SampleIds::Volume, -(i % 40), false);
        s.setSampleProperty (SampleIds::Pitch, (i % 200) - 100, false);
        s.setSampleProperty (SampleIds::Pan, (i % 200) - 100, false);
    }

    // Must be set before join(), or the reader would loop forever and the test would hang. Joining
    // also makes sure that nothing reads the sound once the test returns.
    done = true;
    voice.join();
    EXPECT_EQ (badReads.load(), 0);
}

TEST_F (ModulatorSamplerSoundFixture, StoredNumbersBeyondTheIntRangeReadAsTheNearestIntLikeThePositionsTake)
{
    auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
    // Far beyond what an int holds. Converting such a double with a plain cast is undefined
    // behaviour in C++, so the sound has to limit it first.
    tree.setProperty (SampleIds::LoopXFade, 1.0e12, nullptr);
    tree.setProperty (SampleIds::SampleStartMod, -1.0e12, nullptr);
    tree.setProperty (SampleIds::LoKey, -1.0e12, nullptr);

    auto& s = make (tree);

    // getPropertyAsInt() stops at the ends of the int range and does not apply the property's
    // allowed range, whereas getSampleProperty() below brings the key up to 0.
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::LoopXFade), std::numeric_limits<int>::max());
    EXPECT_EQ (s.getPropertyAsInt (SampleIds::SampleStartMod), std::numeric_limits<int>::min());
    EXPECT_EQ ((int) s.getSampleProperty (SampleIds::LoKey), 0);
    EXPECT_TRUE (s.appliesToNote (0));
}

TEST_F (ModulatorSamplerSoundFixture, ConcurrencyStartingVoicesReadTheFadesAndNormalisationWhileTheyChange)
{
    auto& s = makeFullRange();
    std::atomic<bool> done { false };
    std::atomic<int> badReads { 0 };

    // What a voice asks as it starts a note.
    std::thread voice ([&]
    {
        while (! done.load())
        {
            // Velocity 120 is the eighth from the top, so it lies inside the fade when the fade is
            // 8 or longer and outside when it is shorter. The loop below crosses that border again
            // and again.
            const auto fade = s.getVelocityCrossfadeGain (120);
            const auto norm = s.getNormalizationGain();

            if (! (fade >= 0.0f && fade <= 1.0f) || ! (norm >= 0.0f && norm <= 1024.0f))
                badReads.fetch_add (1);
        }
    });

    for (int i = 0; i < 500; ++i)
    {
        s.setSampleProperty (SampleIds::UpperVelocityXFade, i % 30, false);
        s.setSampleProperty (SampleIds::LowerVelocityXFade, i % 20, false);
        // Each turn switches normalisation on or off, so the reader sees the gain change between 1
        // and the measured value.
        s.flipBooleanProperty (SampleIds::Normalized);
    }

    done = true;
    voice.join();
    EXPECT_EQ (badReads.load(), 0);
}

TEST_F (ModulatorSamplerSoundFixture, AStoredNormalisationGainIsRestoredWithoutMeasuring)
{
    struct Case { double stored; float expected; };

    // A stored gain of 4 is taken as it is. NaN and infinity must not reach the audio and turn
    // into 0, which silences the sample.
    for (const auto& c : { Case { 4.0, 4.0f }, Case { std::numeric_limits<double>::quiet_NaN(), 0.0f },
                           Case { std::numeric_limits<double>::infinity(), 0.0f } })
    {
        auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
        tree.setProperty (SampleIds::Normalized, 1, nullptr);
        tree.setProperty (SampleIds::NormalizedPeak, c.stored, nullptr);

        // Measuring the file (peak 0.5) would give 2.0.
        auto& s = make (tree, { "close" }, 0.5f);
        EXPECT_EQ (s.getNormalizationGain(), c.expected) << "stored " << c.stored;
        sampleTree.removeListener (&forwarder);
    }
}

TEST_F (ModulatorSamplerSoundFixture, ANormalisedSampleWithoutAStoredPeakIsMeasuredOnceItsLengthIsKnown)
{
    // As a sample map loads it: the position has not opened its file yet, so its length is
    // unknown while the stored properties are applied.
    auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
    tree.setProperty (SampleIds::Normalized, 1, nullptr);

    ModulatorSamplerSound::MicSounds mics;
    // Built without makeMic(), because setting a preload size would open the file and make its
    // length known.
    StreamingSamplerSound::Ptr mic (new StreamingSamplerSound (writeFile ("close", 0.5f).getFullPathName(), soundPool));
    mic->checkFileReference();
    mics.add (mic);

    sampleTree = tree;
    sound = new ModulatorSamplerSound (sampleTree, &undoManager, mics);

    EXPECT_FLOAT_EQ (sound->getNormalizationGain(), 2.0f);
    // Despite its name the property holds the gain and not the peak: for a constant level of 0.5
    // it is 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ ((float) sampleTree.getProperty (SampleIds::NormalizedPeak), 2.0f) << "the map saves the measured gain";
}

TEST_F (ModulatorSamplerSoundFixture, StoredVolumePanAndPitchKeepTheirFractions)
{
    auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
    tree.setProperty (SampleIds::Volume, -6.5, nullptr);
    tree.setProperty (SampleIds::Pan, 12.5, nullptr);
    tree.setProperty (SampleIds::Pitch, 12.5, nullptr);

    auto& s = make (tree);
    // The angle on the balance curve for a pan of 12.5: (0.125 + 1) * pi / 4, about 0.884. The
    // right channel then gets 1.414 * sin (0.884), about 1.093. A pan cut to 12 would miss the
    // tolerance.
    const auto x = (0.125 + 1.0) * juce::MathConstants<double>::pi / 4.0;

    EXPECT_NEAR (s.getGainFactor(), std::pow (10.0, -6.5 / 20.0), 1.0e-6);
    EXPECT_NEAR (s.getBalanceGain (true), std::sqrt (2.0) * std::sin (x), 1.0e-6);
    EXPECT_NEAR (s.getPitchFactor(), std::pow (2.0, 12.5 / 1200.0), 1.0e-9);
}

TEST_F (ModulatorSamplerSoundFixture, OnlyActivePositionsCountAsLoadedOrUnloaded)
{
    ModulatorSamplerSound::MicSounds mics;
    mics.add (makeMic (writeFile ("close")));
    auto unloaded = makeMic (writeFile ("room"));
    // A preload size of 0 makes this position count as unloaded, while the first one keeps its
    // preload.
    unloaded->setPreloadSize (0);
    mics.add (unloaded);

    sampleTree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
    sound = new ModulatorSamplerSound (sampleTree, &undoManager, mics);
    EXPECT_TRUE (sound->hasLoadedActiveMic());
    EXPECT_TRUE (sound->hasUnloadedActiveMic());

    sound->setMicPurged (1, true);
    EXPECT_FALSE (sound->hasUnloadedActiveMic()) << "a purged position needs no loading";

    sound->setMicPurged (0, true);
    // With both positions purged none is active, so the preload that the first one had no longer
    // counts.
    EXPECT_FALSE (sound->hasLoadedActiveMic());
}

TEST_F (ModulatorSamplerSoundFixture, RestoredPropertiesAreClampedAndUndoable)
{
    auto& s = makeFullRange();

    juce::ValueTree source ("sample");
    // Above the 18 dB limit. The source is a bare tree, so nothing has clamped the value before
    // restoreProperties() reads it.
    source.setProperty (SampleIds::Volume, 50, nullptr);
    source.setProperty (SampleIds::Pan, 20, nullptr);

    undoManager.beginNewTransaction();
    s.restoreProperties (source);
    EXPECT_EQ ((int) sampleTree.getProperty (SampleIds::Volume), 18);
    EXPECT_NEAR (s.getGainFactor(), std::pow (10.0f, 18.0f / 20.0f), 1.0e-4f);
    EXPECT_EQ (s.getPropertyText (SampleIds::Pan), "20 R");

    undoManager.undo();
    // Neither property was in the tree before, so undo has to remove them instead of writing a
    // default. One undo() takes back both, as they were restored within one transaction.
    EXPECT_FALSE (sampleTree.hasProperty (SampleIds::Volume));
    EXPECT_FALSE (sampleTree.hasProperty (SampleIds::Pan));
}

//==============================================================================
TEST (ModulatorSamplerSoundLists, PropertyListsAndEnvelopeKindsMatchTheSampleFormat)
{
    const auto all = ModulatorSamplerSound::getAllSampleProperties();
    // Fixes the length, both ends and one place in the middle, so an added, removed or moved
    // property shows up here.
    ASSERT_EQ (all.size(), 25);
    EXPECT_EQ (all.getFirst().toString(), "ID");
    EXPECT_EQ (all[5].toString(), "LoVel");
    EXPECT_EQ (all.getLast().toString(), "NumQuarters");

    // The forwarder routes by isStreamingProperty(). An audio property that was missing there
    // would go to applyPropertyValue() and not to the positions.
    for (const auto& id : ModulatorSamplerSound::getAudioProperties())
        EXPECT_TRUE (ModulatorSamplerSound::isStreamingProperty (id)) << id.toString();

    EXPECT_TRUE (ModulatorSamplerSound::isMappingProperty (SampleIds::UpperVelocityXFade));
    EXPECT_FALSE (ModulatorSamplerSound::isMappingProperty (SampleIds::Volume));

    // Kinds 0 to 2 each have a table id, and the two functions must undo each other. Below, an id
    // that is not an envelope table gives 6, and kind 3 gives an invalid id.
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ (ModulatorSamplerSound::getEnvelopeKind (ModulatorSamplerSound::getEnvelopeTableId (kind)), kind);

    EXPECT_EQ (ModulatorSamplerSound::getEnvelopeKind (SampleIds::Volume), 6);
    EXPECT_FALSE (ModulatorSamplerSound::getEnvelopeTableId (3).isValid());
}

//==============================================================================
using ModulatorSamplerSoundConcurrency = ModulatorSamplerSoundFixture;

TEST_F (ModulatorSamplerSoundConcurrency, VoicesReadTheMicrophonePurgesWhileTheMessageThreadChangesThem)
{
    auto& s = make (ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1), { "close", "room", "far" });

    std::atomic<bool> done { false };
    std::atomic<int> wrongReads { 0 };

    // The audio side's view, as a starting voice asks which positions to play.
    std::thread voices ([&]
    {
        while (! done.load())
        {
            // Positions 0 and 2 are never purged here, so a true answer is wrong at any moment.
            // Position 1 changes all the time and either answer is fine, so it is only read.
            if (s.isMicPurged (0) || s.isMicPurged (2))
                wrongReads.fetch_add (1);

            (void) s.isMicPurged (1);
        }
    });

    // Even turns purge and odd turns release. The last turn is 199, so position 1 ends up not
    // purged.
    for (int i = 0; i < 200; ++i)
        s.setMicPurged (1, i % 2 == 0);

    done = true;
    voices.join();

    EXPECT_EQ (wrongReads.load(), 0) << "positions nobody purged read as purged";
    EXPECT_FALSE (s.isMicPurged (1)) << "the last change holds";
    EXPECT_FALSE (s.isMicPurged (0));
}

TEST_F (ModulatorSamplerSoundConcurrency, RangesReadTheFileLengthWhileTheLoadingThreadClosesAndReopensTheFile)
{
    auto& s = makeFullRange();
    // Borrowed from the sound, which stays alive in the fixture until after the loader thread has
    // been joined.
    auto* mic = s.getMicPosition (0);

    std::atomic<bool> done { false };

    // What an ending voice's unmapper does on the loading thread, over and over.
    std::thread loader ([&]
    {
        while (! done.load())
        {
            mic->closeFileHandle();
            mic->openFileHandle();
        }
    });

    // A plain int is enough, because only the test thread counts here; the loader never touches
    // it.
    int wrongLengths = 0;

    // The range for the sample end takes its limit from the file length. It must read 16384 even
    // at a moment when the loader has the file closed, or a write to SampleEnd would be clamped to
    // a wrong length.
    for (int i = 0; i < 20000; ++i)
        if (s.getAllowedRange (SampleIds::SampleEnd).getEnd() != fileLength)
            ++wrongLengths;

    done = true;
    loader.join();

    EXPECT_EQ (wrongLengths, 0);
}

} // namespace
} // namespace orvo
