/*
 * Checks how the grain player limits its attributes, cuts a file into slices, mixes grains into a
 * voice and restores its state. Player feeds one voice with slices set by hand, often a ramp whose
 * values tell the position that was read, so the output can be compared with simple sums.
 * PlayerWithFile adds an audio file whose loads rebuild the slices, and a test has to wait for
 * that before it reads grain lengths. The last two tests load files or change the grain size on a
 * second thread while the first one plays the part of the audio.
 */
#include "engine/modules/effects/NoiseGrainPlayer.h"
#include "tests/engine/modules/dsp/ConvolutionTestImpulse.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace orvo
{
namespace noise_grain_tests
{

// Shorter than the grain length of 100 that a slice of 400 samples gives, so the first block after
// a note start holds a single grain.
constexpr int blockSize = 64;

struct Player
{
    Player()
    {
        player.prepareToPlay (44100.0, blockSize);
    }

    // Renders one block of voice 0 in place over a constant input, which makes the dry part the
    // same in each sample. A voice started under another index is not rendered here.
    juce::AudioSampleBuffer renderVoice (float input)
    {
        juce::AudioSampleBuffer b (2, blockSize);
        juce::FloatVectorOperations::fill (b.getWritePointer (0), input, blockSize);
        juce::FloatVectorOperations::fill (b.getWritePointer (1), input, blockSize);
        player.applyEffect (0, b, 0, blockSize);
        return b;
    }

    // Sample i holds i / 1000, so a rendered value names the slice position it came from: 0.063 is
    // position 63.
    static juce::AudioSampleBuffer ramp (int length)
    {
        juce::AudioSampleBuffer s (1, length);

        for (int i = 0; i < length; ++i)
            s.setSample (0, i, (float) i / 1000.0f);

        return s;
    }

    // Declared before the player, which takes its address, and therefore destroyed after it.
    testing::TestMainController mc;
    NoiseGrainPlayer player { &mc, "Grains", 4 };
};

TEST (NoiseGrainPlayer, GrainSizeIsTruncatedAndLimitedToOneToSix)
{
    struct Case { float value, stored; };
    const Case cases[] = { { 0.0f, 1.0f }, { -3.0f, 1.0f }, { 9.0f, 6.0f }, { 3.9f, 3.0f }, { 6.0f, 6.0f } };

    Player p;

    for (const auto& c : cases)
    {
        p.player.setAttribute (NoiseGrainPlayer::GrainSize, c.value, dispatch::DispatchType::ignore);
        EXPECT_EQ (p.player.getAttribute (NoiseGrainPlayer::GrainSize), c.stored) << c.value;
    }
}

TEST (NoiseGrainPlayer, AGrainReadsItsSliceIntoTheVoiceAtTheWetGain)
{
    struct Case { float mix, dry, wet; };
    // Up to 0.5 the dry part stays full and the wet gain is 2 x mix. Above that the wet part stays
    // full and the dry gain is 2 x (1 - mix), so 0.75 gives 0.5 dry.
    const Case cases[] = { { 0.5f, 1.0f, 1.0f }, { 0.25f, 1.0f, 0.5f }, { 0.75f, 0.5f, 1.0f }, { 1.0f, 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        Player p;
        NoiseGrainPlayer::SliceList slices;
        slices.push_back (Player::ramp (400));
        p.player.setSlices (std::move (slices));
        EXPECT_EQ (p.player.getGrainLength(), 100);

        p.player.setAttribute (NoiseGrainPlayer::Mix, c.mix, dispatch::DispatchType::ignore);
        p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        // With a mix of 0.25, sample 10 is 0.2 x 1 + 0.01 x 0.5 = 0.205, in both channels although
        // the slice has only one.
        const auto b = p.renderVoice (0.2f);

        for (int ch = 0; ch < 2; ++ch)
            for (const auto i : { 0, 1, 10, 63 })
                EXPECT_NEAR (b.getSample (ch, i), 0.2f * c.dry + (float) i / 1000.0f * c.wet, 1.0e-6f) << c.mix << " " << i;
    }
}

TEST (NoiseGrainPlayer, ANonFiniteWhiteNoiseReadsTheSliceWithoutJitter)
{
    for (const auto noise : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        Player p;
        NoiseGrainPlayer::SliceList slices;
        slices.push_back (Player::ramp (400));
        p.player.setSlices (std::move (slices));
        p.player.setAttribute (NoiseGrainPlayer::WhiteNoise, noise, dispatch::DispatchType::ignore);
        p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        // A silent input leaves only the slice in the output, so a shifted read position would
        // show as another ramp value.
        const auto b = p.renderVoice (0.0f);

        for (int ch = 0; ch < 2; ++ch)
            for (const auto i : { 0, 1, 10, 63 })
                EXPECT_NEAR (b.getSample (ch, i), (float) i / 1000.0f, 1.0e-6f) << noise << " " << i;
    }
}

TEST (NoiseGrainPlayer, APositionOrMixThatIsNoNumberKeepsTheVoiceFinite)
{
    for (const auto index : { (int) NoiseGrainPlayer::Position, (int) NoiseGrainPlayer::Mix })
    {
        Player p;
        NoiseGrainPlayer::SliceList slices;
        slices.push_back (Player::ramp (400));
        // A second slice gives the position a choice to make.
        slices.push_back (Player::ramp (400));
        p.player.setSlices (std::move (slices));
        p.player.setAttribute (index, std::numeric_limits<float>::quiet_NaN(), dispatch::DispatchType::ignore);
        p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        // Eight blocks are 512 samples, enough for further grains to start and for the first one
        // to run out.
        for (int block = 0; block < 8; ++block)
        {
            const auto b = p.renderVoice (0.2f);
            auto finite = true;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (b.getSample (ch, i));

            EXPECT_TRUE (finite) << "attribute " << index << ", block " << block;
        }

        EXPECT_TRUE (std::isfinite (p.player.getAttribute (index))) << index;
    }
}

TEST (NoiseGrainPlayer, WithoutSlicesOrWithTooShortOnesTheVoiceKeepsOnlyItsDryPart)
{
    // With 0 the list of slices stays empty; with 1 its second slice has a single sample per
    // channel.
    for (const auto length : { 0, 1 })
    {
        Player p;
        NoiseGrainPlayer::SliceList slices;

        if (length > 0)
        {
            // The grain length is a quarter of the first slice: 4 samples make grains of one.
            // It is silent, so the random pick of a neighbour adds nothing either.
            slices.push_back (juce::AudioSampleBuffer (1, 4));
            slices.back().clear();
            slices.push_back (juce::AudioSampleBuffer (2, length));
            slices.back().clear();
            slices.back().setSample (0, 0, 0.9f);
        }

        p.player.setSlices (std::move (slices));
        p.player.setAttribute (NoiseGrainPlayer::Mix, 0.75f, dispatch::DispatchType::ignore);
        // Points at the end of the list, where the one-sample slice lies. Its 0.9 would show in
        // the output if a grain read it.
        p.player.setAttribute (NoiseGrainPlayer::Position, 1.0f, dispatch::DispatchType::ignore);
        p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        for (int block = 0; block < 4; ++block)
        {
            // A mix of 0.75 halves the dry part. Halving 0.4 is exact in floating point, so the
            // comparison needs no tolerance.
            const auto b = p.renderVoice (0.4f);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (b.getSample (ch, i), 0.2f) << length << " " << block << " " << i;
        }
    }
}

TEST (NoiseGrainPlayer, ARestoreWithoutKeysKeepsTheStartingValues)
{
    testing::TestMainController mc;
    NoiseGrainPlayer original (&mc, "Grains", 4);
    original.setAttribute (NoiseGrainPlayer::Position, 0.3f, dispatch::DispatchType::ignore);
    original.setAttribute (NoiseGrainPlayer::WhiteNoise, 2.0f, dispatch::DispatchType::ignore);

    auto state = original.exportState();
    state.removeProperty ("Mix", nullptr);
    state.removeProperty ("GrainSize", nullptr);

    NoiseGrainPlayer restored (&mc, "Grains", 4);
    // A restore that merely skipped the missing key would leave this 0.2, so the 1.0 expected
    // below shows a reset to the starting value.
    restored.setAttribute (NoiseGrainPlayer::Mix, 0.2f, dispatch::DispatchType::ignore);
    restored.restoreState (state);

    EXPECT_EQ (restored.getAttribute (NoiseGrainPlayer::Mix), 1.0f);
    EXPECT_EQ (restored.getAttribute (NoiseGrainPlayer::GrainSize), 6.0f);
    EXPECT_FLOAT_EQ (restored.getAttribute (NoiseGrainPlayer::Position), 0.3f);
    EXPECT_FLOAT_EQ (restored.getAttribute (NoiseGrainPlayer::WhiteNoise), 2.0f);
}

//==============================================================================
/** A player whose audio file loads test audio by name, as the pool would. */
struct PlayerWithFile  : public Player
{
    PlayerWithFile()
    {
        player.getAudioFile (0)->setProvider (provider.get());
    }

    /** Loads the audio and waits for the slices that the load rebuilds. */
    void load (const juce::AudioSampleBuffer& audio, double fileSampleRate)
    {
        // Each load gets a name of its own, beginning with noise1, so that it adds an entry to the
        // provider. The exported state refers to the file by this name.
        const auto name = "noise" + juce::String (++numLoaded);
        provider->add (name, audio, fileSampleRate);
        player.getAudioFile (0)->fromBase64String (name);
        waitForRebuild();
    }

    // Runs the message loop in steps of 10 ms, for about two seconds at most. It gives up without
    // a failure, so the calling test has to check the result.
    void waitForRebuild()
    {
        for (int i = 0; i < 200 && ! rebuilt(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // True as soon as there are any slices, so after a first build waitForRebuild returns at once
    // and does not wait for a later one.
    bool rebuilt() const     { return player.getGrainLength() > 0; }

    static juce::AudioSampleBuffer whiteNoise (int numSamples)
    {
        juce::AudioSampleBuffer b (1, numSamples);
        // The fixed seed gives the same audio on each call.
        juce::Random r (5);

        for (int i = 0; i < numSamples; ++i)
            b.setSample (0, i, 2.0f * r.nextFloat() - 1.0f);

        return b;
    }

    // A counted reference, so that two players can share one provider and find the same names in
    // it.
    juce::ReferenceCountedObjectPtr<testing::ImpulseTestProvider> provider { new testing::ImpulseTestProvider() };
    int numLoaded = 0;
};

TEST (NoiseGrainPlayer, ALoadedFileIsCutIntoSlicesOfTheGrainSizeAndReadAtTheRatioOfTheRates)
{
    struct Case { int grainSize; double fileRate; int grainLength; double speedRatio; };

    // Slices are 2^(GrainSize + 7) samples; a grain lasts a quarter of one.
    const Case cases[] = {
        { 6, 44100.0, 2048, 1.0 },
        { 3, 44100.0, 256, 1.0 },
        { 6, 22050.0, 2048, 2.0 },
        { 1, 88200.0, 64, 0.5 }
    };

    for (const auto& c : cases)
    {
        PlayerWithFile p;
        p.player.setAttribute (NoiseGrainPlayer::GrainSize, (float) c.grainSize, dispatch::DispatchType::ignore);
        p.load (PlayerWithFile::whiteNoise (40000), c.fileRate);

        // GrainSize 3 gives slices of 2^10 = 1024 samples and so grains of 256.
        EXPECT_EQ (p.player.getGrainLength(), c.grainLength) << c.grainSize << " at " << c.fileRate;
        // The ratio is 44100 over the rate of the file: 22050 gives 2.0 and 88200 gives 0.5.
        EXPECT_EQ (p.player.getSpeedRatio(), c.speedRatio) << c.grainSize << " at " << c.fileRate;
    }
}

TEST (NoiseGrainPlayer, AGrainOfAFileAtHalfTheRateReadsTwoSlicePositionsPerSample)
{
    PlayerWithFile p;
    p.load (PlayerWithFile::whiteNoise (40000), 22050.0);
    ASSERT_EQ (p.player.getSpeedRatio(), 2.0);

    // A ramp slice in place of the analysed ones shows the read positions.
    NoiseGrainPlayer::SliceList slices;
    slices.push_back (Player::ramp (400));
    // Replaces the slices but keeps the ratio that the file has set, so sample 63 reads position
    // 126 and gives 0.126.
    p.player.setSlices (std::move (slices));
    p.player.setAttribute (NoiseGrainPlayer::Mix, 1.0f, dispatch::DispatchType::ignore);
    p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

    const auto b = p.renderVoice (0.0f);

    for (const auto i : { 0, 1, 10, 63 })
        EXPECT_NEAR (b.getSample (0, i), (float) (2 * i) / 1000.0f, 1.0e-6f) << i;
}

TEST (NoiseGrainPlayer, TheStateHoldsTheFileWithItsWholeRangeAndARestoreLoadsIt)
{
    PlayerWithFile p;
    // 5000 samples are fewer than one slice of 8192, yet the grain length expected below still
    // follows from the grain size alone.
    p.load (PlayerWithFile::whiteNoise (5000), 44100.0);

    const auto state = p.player.exportState();
    EXPECT_EQ (state.getProperty ("FileName").toString(), "noise1");

    struct Key { const char* id; int value; };
    const Key keys[] = { { "min", 0 }, { "max", 5000 }, { "loopStart", 0 }, { "loopEnd", 5000 } };

    for (const auto& k : keys)
        EXPECT_EQ ((int) state.getProperty (k.id), k.value) << k.id;

    PlayerWithFile restored;
    // The state refers to the file by name, so the restoring player needs the provider that knows
    // this name.
    restored.provider = p.provider;
    restored.player.getAudioFile (0)->setProvider (p.provider.get());
    restored.player.restoreState (state);
    restored.waitForRebuild();

    EXPECT_EQ (restored.player.getAudioFile (0)->getBuffer().getNumSamples(), 5000);
    EXPECT_EQ (restored.player.getGrainLength(), 2048);
}

TEST (NoiseGrainPlayer, AStateWithAFileSavesTheSameBytesAfterARestore)
{
    // The binary form also covers the order of the properties, which a comparison of single values
    // would miss.
    auto toBytes = [] (const juce::ValueTree& v)
    {
        juce::MemoryOutputStream out;
        v.writeToStream (out);
        return out.getMemoryBlock();
    };

    PlayerWithFile p;
    p.load (PlayerWithFile::whiteNoise (7000), 22050.0);
    p.player.setAttribute (NoiseGrainPlayer::Position, 0.4f, dispatch::DispatchType::ignore);
    p.player.setAttribute (NoiseGrainPlayer::GrainSize, 3.0f, dispatch::DispatchType::ignore);
    p.waitForRebuild();
    const auto state = p.player.exportState();

    PlayerWithFile restored;
    restored.player.getAudioFile (0)->setProvider (p.provider.get());
    restored.player.restoreState (state);
    restored.waitForRebuild();
    const auto second = restored.player.exportState();

    EXPECT_EQ (toBytes (second), toBytes (state)) << state.toXmlString() << second.toXmlString();

    // A second restore of the same state into the player keeps it.
    restored.player.restoreState (second);
    EXPECT_EQ (toBytes (restored.player.exportState()), toBytes (state));
    EXPECT_EQ (restored.player.getSpeedRatio(), 2.0);
}

TEST (NoiseGrainPlayer, TheVoiceStartedLastShowsItsPositionInTheFile)
{
    PlayerWithFile p;
    p.load (PlayerWithFile::whiteNoise (10000), 44100.0);
    p.player.setAttribute (NoiseGrainPlayer::Position, 0.25f, dispatch::DispatchType::ignore);

    auto* file = p.player.getAudioFile (0);
    // No position in the file gives a negative value, so -1 marks a display that was left alone.
    file->setDisplayedValue (-1.0f);

    // A voice that was not started last shows nothing.
    p.player.startVoiceInChains (1, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));
    // Renders voice 0, while the note above started voice 1.
    p.renderVoice (0.0f);
    EXPECT_EQ (file->getUpdater().getLastDisplayValue(), -1.0f);

    p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 62, 100, 1));
    p.renderVoice (0.0f);
    EXPECT_FLOAT_EQ (file->getUpdater().getLastDisplayValue(), 2500.0f);
}

TEST (NoiseGrainPlayer, GrainsStartOnlyWhereABlockStartsAndAtMostOneABlock)
{
    // One slice of ones, without jitter: the output counts the grains playing at each
    // sample. A grain is due every grainLength samples, but the player looks only at the
    // start of a block: a grain starts late by less than a block, and blocks longer than
    // the grain length skip the grains due within them.
    constexpr int sliceLength = 400, grainLength = sliceLength / 4, numSamples = 2048;

    // With 64, the grain due at 100 starts at 128 and the one due at 300 at 320. With 256, the
    // blocks at 0, 256 and 512 start the grains due at 0, 200 and 500, and those due at 100, 300
    // and 400 are skipped.
    for (const auto b : { 1, 16, 64, 100, 256 })
    {
        Player p;
        NoiseGrainPlayer::SliceList slices;
        slices.emplace_back (1, sliceLength);
        juce::FloatVectorOperations::fill (slices.back().getWritePointer (0), 1.0f, sliceLength);
        p.player.setSlices (std::move (slices));
        p.player.setAttribute (NoiseGrainPlayer::Mix, 1.0f, dispatch::DispatchType::ignore);
        p.player.prepareToPlay (44100.0, b);
        p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

        juce::AudioSampleBuffer out (2, numSamples);
        out.clear();

        for (int pos = 0; pos < numSamples; pos += b)
            p.player.applyEffect (0, out, pos, juce::jmin (b, numSamples - pos));

        std::vector<int> starts;

        // Models the rule for the expected output: a block starts a grain if its first sample lies
        // in another stretch of 100 samples than that of the block before. The initial -1 makes
        // block 0 count.
        for (int t = 0, last = -1; t < numSamples; t += b)
        {
            if (t / grainLength != last)
                starts.push_back (t);

            last = t / grainLength;
        }

        // Up to the grain length no grain is skipped: one starts for each one due before the
        // last block begins.
        if (b <= grainLength)
        {
            // For 64 the last block begins at 31 x 64 = 1984, and 1984 / 100 + 1 gives 20 grains.
            EXPECT_EQ (starts.size(), (size_t) ((numSamples - 1) / b * b / grainLength + 1)) << "block " << b;
        }

        for (int n = 0; n < numSamples; ++n)
        {
            // A grain lasts the whole slice of 400 samples while a new one is due every 100, so
            // several overlap and each adds 1.
            int playing = 0;

            for (size_t k = 0; k < starts.size(); ++k)
                if (starts[k] <= n && n < starts[k] + sliceLength)
                    ++playing;

            ASSERT_EQ (out.getSample (0, n), (float) playing) << "block " << b << ", sample " << n;
        }
    }
}

} // namespace noise_grain_tests
} // namespace orvo

namespace orvo
{
namespace noise_grain_tests
{

TEST (NoiseGrainPlayerConcurrency, AFileReplacedWhileTheLastVoiceRendersIsReadSafely)
{
    // The voice started last shows its position in the file on the audio thread while
    // another thread loads other files into it. The slices stay those set here: the player
    // does not hear the loads, so only the display reads the file.
    PlayerWithFile p;
    p.provider->add ("short", PlayerWithFile::whiteNoise (3000), 44100.0);
    p.provider->add ("long", PlayerWithFile::whiteNoise (9000), 44100.0);

    auto* file = p.player.getAudioFile (0);
    file->getUpdater().removeEventListener (&p.player);

    NoiseGrainPlayer::SliceList slices;
    slices.push_back (Player::ramp (400));
    p.player.setSlices (std::move (slices));
    // At position 1 the display shows the whole length of the file, so a value mixed from two
    // files would be neither 3000 nor 9000.
    p.player.setAttribute (NoiseGrainPlayer::Position, 1.0f, dispatch::DispatchType::ignore);
    p.player.startVoiceInChains (0, OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1));

    std::atomic<bool> stop { false };

    std::thread loader ([&]
    {
        for (int i = 0; i < 200; ++i)
            file->fromBase64String ((i % 2) == 0 ? "short" : "long");

        stop = true;
    });

    while (! stop.load())
    {
        p.renderVoice (0.0f);

        const auto shown = file->getUpdater().getLastDisplayValue();
        EXPECT_TRUE (shown == 1.0f || shown == 0.0f || shown == 3000.0f || shown == 9000.0f) << shown;
    }

    loader.join();
}

// A grain size set on the loading thread while the audio runs but never suspends is refused
// by the kill-state handler; the next change must still rebuild the slices.
TEST (NoiseGrainPlayerConcurrency, AGrainSizeWhoseRebuildTheHandlerRefusedDoesNotStopTheNextRebuild)
{
    PlayerWithFile p;
    p.load (PlayerWithFile::whiteNoise (40000), 44100.0);
    ASSERT_EQ (p.player.getGrainLength(), 2048);

    // Each handleKillState call stands for one audio step. This first one makes the handler regard
    // the audio as running, which the refusal depends on.
    auto& handler = p.mc.getKillStateHandler();
    handler.handleKillState();
    ASSERT_TRUE (handler.isAudioRunning());

    // Sets the attribute on a new thread that names itself the loading thread, while this one
    // waits. With pumpAudio it keeps taking audio steps, so that the suspension can come.
    const auto setOnLoadingThread = [&] (float grainSize, bool pumpAudio)
    {
        std::atomic<bool> done { false };

        std::thread loader ([&]
        {
            handler.setSampleLoadingThreadId (juce::Thread::getCurrentThreadId());
            p.player.setAttribute (NoiseGrainPlayer::GrainSize, grainSize, dispatch::DispatchType::ignore);
            done = true;
        });

        // Without audio steps the suspension never comes and the job is dropped.
        while (! done.load())
        {
            if (pumpAudio)
                handler.handleKillState();

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        // The thread uses locals of this call by reference, so it has to end before they do.
        loader.join();
    };

    setOnLoadingThread (3.0f, false);
    // The job was dropped, so the slices of the load stay; size 3 would have given 256.
    EXPECT_EQ (p.player.getGrainLength(), 2048);

    // Size 2 gives slices of 2^9 = 512 samples and so grains of 128.
    setOnLoadingThread (2.0f, true);
    EXPECT_EQ (p.player.getGrainLength(), 128);

    // The thread behind the stored id has ended, so the id is taken back.
    handler.setSampleLoadingThreadId (nullptr);
}

} // namespace noise_grain_tests
} // namespace orvo
