/*
 * Feeds generated saws, tones and noise through the spectral resynthesis and measures the tables
 * that come out, mostly by the strength and phase of single harmonics. The fixture owns a
 * controller and a synth, installs the pitch detector and collects error messages. A test adjusts
 * the options, calls load, which drives the resynthesis through the synth's audio file, and then
 * decodes the last result or renders a voice. The tests outside the fixture call the static steps
 * directly, such as cycle detection, table layout, denoising and storage. The pitch detector is
 * shared by the whole process, so the code that installs it also takes it away again.
 */
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/synths/wavetable/WavetableResynthesis.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "lattix/nodes/analysis/WaveletPitchTracker.h"
#include "tests/support/AudioRendering.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace orvo
{
namespace
{

constexpr double sawRate = 44100.0;
// At 44100 Hz this is 441 Hz, a little above key 69 at 440 Hz. The period is no power of two, so
// the file cannot simply be cut into cycles.
constexpr double sawPeriod = 100.0;

/** A sawtooth of a period of 100 samples (441 Hz), the second channel inverted. */
juce::AudioBuffer<float> makeSaw (int numChannels = 1, int numSamples = 44100, double period = sawPeriod)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Maps the position within the period to a ramp from -0.5 up to just below 0.5: with a
        // period of 100 the value is -0.5 at sample 0, 0 at sample 50 and 0.49 at sample 99. The
        // rising zero crossing thus lies half a period into each cycle.
        const auto v = (float) (0.5 * (2.0 * std::fmod (i / period, 1.0) - 1.0));

        for (int c = 0; c < numChannels; ++c)
            b.setSample (c, i, c == 0 ? v : -v);
    }

    return b;
}

/** Noise with a bell-shaped spread, as recorded noise has: no pitch and no period. */
juce::AudioBuffer<float> makeNoise (int numSamples = 44100)
{
    // The fixed seed makes every call return the same noise, so the levels and failures the tests
    // expect do not vary between runs.
    juce::Random r (17);
    juce::AudioBuffer<float> b (1, numSamples);

    // Four values between 0 and 1 have a mean sum of 2. Taking 2 away centres the noise on zero,
    // and the factor 0.3 keeps it within -0.6 and 0.6.
    for (int i = 0; i < numSamples; ++i)
        b.setSample (0, i, 0.3f * (r.nextFloat() + r.nextFloat() + r.nextFloat() + r.nextFloat() - 2.0f));

    return b;
}

// Correlates the table with a complex exponential that makes h turns per table, which is one bin
// of a discrete Fourier transform. The factor 2 / size turns the magnitude into the amplitude of
// that harmonic, for h from 1 to below size / 2. Phases count from a cosine: a pure cosine gives 0
// and a pure sine -pi / 2.
std::complex<double> harmonicOf (const float* table, int size, int h)
{
    std::complex<double> sum;

    for (int i = 0; i < size; ++i)
        sum += (double) table[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * h * i / size);

    return sum * (2.0 / size);
}

// Answers any reference with the buffer it was built with, so the reference serves as a name and
// the tests need no audio files on disk.
struct SawFileProvider  : public MultiChannelAudioBuffer::DataProvider
{
    explicit SawFileProvider (juce::AudioBuffer<float> b) : buffer (std::move (b)) {}

    MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
    {
        MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, reference));
        // Each load gets a copy of its own, so a change to the loaded samples does not reach the
        // provider's buffer.
        s->buffer.makeCopyOf (buffer);
        s->sampleRate = sawRate;
        return s;
    }

    juce::File parseFileReference (const juce::String&) override     { return {}; }

    juce::AudioBuffer<float> buffer;
};

/** A synth that resynthesises its file with the engine's pitch detector. */
struct SpectralResynthesisFixture  : public ::testing::Test
{
    SpectralResynthesisFixture()
    {
        // The detector is static, not part of the synth. The destructor resets it so that tests
        // which run later do not inherit it.
        juce::VariantBuffer::setPitchDetector (&detectPitchOfRange);
        synth.setResynthesisErrorHandler ([this] (const juce::String& e) { errors.add (e); });
    }

    ~SpectralResynthesisFixture() override
    {
        juce::VariantBuffer::setPitchDetector (nullptr);
    }

    // The provider has to be set before the reference, because assigning the reference is what
    // makes the audio file ask for its samples and the synth resynthesise them. No audio is
    // running in these tests, so the work is done when load returns and callers can check the
    // sounds at once.
    void load (juce::AudioBuffer<float> b, WavetableSynth& s, const juce::String& reference = "{PROJECT_FOLDER}saw.wav")
    {
        s.prepareToPlay (sawRate, 512);
        s.getAudioFile().setProvider (new SawFileProvider (std::move (b)));
        s.getAudioFile().fromBase64String (reference);
    }

    void load (juce::AudioBuffer<float> b)      { load (std::move (b), synth); }

    // Changes a copy of the current options and sets them as a whole. Options that the function
    // does not touch keep their values, including those from an earlier call in the same test.
    void setOptions (const std::function<void (ResynthesisOptions&)>& change)
    {
        auto o = synth.getResynthesisOptions();
        change (o);
        synth.setResynthesisOptions (o);
    }

    // Decodes the serialised form of the last resynthesis, so each use also checks that the format
    // reads back. The check is an EXPECT because the ASSERT macros cannot be used in a function
    // that returns a value.
    ResynthesisResult getResult() const
    {
        ResynthesisResult r;
        EXPECT_TRUE (r.fromMemoryBlock (synth.getLastResynthesisResult()).wasOk());
        return r;
    }

    // Drives voice 0 by hand instead of sending a note to the synth. The start event is set and
    // the voice prepared before startNote, and the blocks of 512 samples match the size given to
    // prepareToPlay in load.
    juce::AudioBuffer<float> play (int note, int numSamples = 8192)
    {
        auto& voice = *static_cast<WavetableSynthVoice*> (synth.getVoice (0));
        OrvoEvent e (OrvoEvent::Type::NoteOn, note, 100, 1);
        voice.setStartEvent (e);
        synth.prepareVoiceStart (&voice, e);

        juce::SynthesiserSound* sound = nullptr;

        // If several sounds apply to the note the last one wins. If none does, the pointer stays
        // null, so a test loads its sounds before it plays.
        for (int i = 0; i < synth.getNumSounds(); ++i)
            if (synth.getSound (i)->appliesToNote (note))
                sound = synth.getSound (i).get();

        voice.startNote (note, 1.0f, sound, 0);
        juce::AudioBuffer<float> out (1, numSamples);

        for (int pos = 0; pos < numSamples; pos += 512)
        {
            voice.computeBlock (0, 512);
            // The default of 8192 samples is 16 whole blocks. For a length that is no multiple of
            // 512 the voice still computes a full block, and the copy is cut to what fits into the
            // output.
            out.copyFrom (0, pos, voice.getVoiceBuffer(), 0, 0, juce::jmin (512, numSamples - pos));
        }

        return out;
    }

    // Has to stand before the synth, which is given its address: members are destroyed in reverse
    // order, so the controller outlives the synth.
    testing::TestMainController mc;
    WavetableSynth synth { &mc, "Wavetable", 1 };
    juce::StringArray errors;
};

TEST_F (SpectralResynthesisFixture, SawWhosePeriodIsNoPowerOfTwoBecomesOneCycleTablesOfFourPeriodsWindow)
{
    load (makeSaw());

    ASSERT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    // In these tests eleven sounds, with the indices 0 to 10, mark a finished resynthesis and none
    // a failed one.
    ASSERT_EQ (synth.getNumSounds(), 11);

    // 441 cycles give 2^9 tables; the windows past the last rising zero crossing that leaves
    // a whole window of 512 samples (four periods, rounded up) are dropped.
    const auto result = getResult();
    EXPECT_EQ (result.numChannels, 1);
    EXPECT_EQ (result.tables.size(), 506);
    EXPECT_EQ (synth.getWavetableSound (0)->getTableAmount(), result.tables.size());

    for (const auto& t : result.tables)
        ASSERT_EQ (t.getNumSamples(), 512);

    // Each table is one cycle of the saw: its harmonics fall as 1 / h, nothing between them.
    // The denoising takes the broadband step where this saw starts and stops for noise, so the
    // tables at the two ends keep their level but follow the harmonics less closely.
    struct Case { int index; double tolerance; };

    for (const auto& c : { Case { 0, 0.08 }, Case { 100, 0.03 }, Case { 250, 0.03 }, Case { 400, 0.03 }, Case { 505, 0.08 } })
    {
        const auto* t = result.tables.getReference (c.index).getReadPointer (0);
        const auto fundamental = std::abs (harmonicOf (t, 512, 1));

        // Guards the division below. It also tells one cycle from four: if a table still held the
        // four periods of its window, the energy would sit at harmonics 4 and 8 and the first
        // would be near zero.
        ASSERT_GT (fundamental, 0.3) << c.index;

        // Dividing by the fundamental makes the check independent of the table's level. Harmonic
        // 4, for example, has to lie between 0.22 and 0.28 of the fundamental in the middle
        // tables.
        for (int h = 2; h <= 8; ++h)
            EXPECT_NEAR (std::abs (harmonicOf (t, 512, h)) / fundamental, 1.0 / h, c.tolerance) << c.index << ", harmonic " << h;
    }

    EXPECT_EQ (mc.getSampleManager().getCurrentPreloadMessage(), "Resynthesising {PROJECT_FOLDER}saw.wav");
}

TEST_F (SpectralResynthesisFixture, PlayedNotesHaveThePitchOfTheirKey)
{
    load (makeSaw());
    ASSERT_EQ (synth.getNumSounds(), 11);

    // The keys are octaves from 110 to 880 Hz. The tolerance of 0.2 percent is about 3.5 cents,
    // tight enough that a voice which kept the file's own 441 Hz would miss key 69: the limit
    // there is 0.88 Hz and the error would be 1 Hz.
    for (int note : { 45, 57, 69, 81 })
    {
        const auto out = play (note);
        const auto expected = juce::MidiMessage::getMidiNoteInHertz (note);
        EXPECT_NEAR (testing::measureFrequency (out.getReadPointer (0), out.getNumSamples(), sawRate), expected, expected * 2.0e-3) << note;
    }
}

TEST_F (SpectralResynthesisFixture, EachPhaseModeGivesItsTablesItsPhaseProperty)
{
    using Mode = ResynthesisOptions::PhaseMode;

    for (auto mode : { Mode::ZeroPhase, Mode::StaticPhase, Mode::DynamicPhase, Mode::Resample })
    {
        // The transient mode takes its first tables from an analysis of its own, whose first
        // table the later ones do not follow, and the denoising changes the saw near the file's
        // abrupt start; 64 tables keep the test short.
        setOptions ([mode] (ResynthesisOptions& o)
        {
            o.phaseMode = mode;
            o.useTransientMode = false;
            o.removeNoise = false;
            o.numCycles = 64;
        });
        load (makeSaw(), synth, "{PROJECT_FOLDER}saw" + juce::String ((int) mode) + ".wav");

        const auto result = getResult();
        ASSERT_GT (result.tables.size(), 60) << (int) mode;
        EXPECT_EQ (synth.getWavetableSound (0)->isDynamicPhase(), mode == Mode::DynamicPhase);

        const auto* first = result.tables.getReference (0).getReadPointer (0);
        // The static and dynamic modes are compared with this phase; the other two are checked
        // against fixed values.
        const auto firstPhase = std::arg (harmonicOf (first, 512, 1));

        for (int index = 0; index < result.tables.size(); ++index)
        {
            const auto* t = result.tables.getReference (index).getReadPointer (0);

            switch (mode)
            {
                case Mode::ZeroPhase:
                    // A sum of cosines: every harmonic has the phase 0.
                    for (int h = 1; h <= 10; ++h)
                        ASSERT_NEAR (std::arg (harmonicOf (t, 512, h)), 0.0, 0.02) << index << ", harmonic " << h;
                    break;

                case Mode::StaticPhase:
                    // Every table starts at the rising zero crossing the first starts at.
                    ASSERT_NEAR (t[0], 0.0f, 0.02f) << index;
                    // The value at sample 0 would be near zero at a falling crossing too. The rise
                    // over the next three samples tells the two apart.
                    ASSERT_GT (t[3], t[0]) << index;
                    ASSERT_NEAR (std::arg (harmonicOf (t, 512, 1)), firstPhase, 0.05) << index;
                    break;

                // The remainder brings the difference into the range -pi to pi, so that phases of
                // 3.1 and -3.1, which are only about 0.08 apart on the circle, count as
                // neighbours.
                case Mode::DynamicPhase:
                    // Each cycle is shifted so its fundamental keeps the first cycle's phase.
                    ASSERT_NEAR (std::remainder (std::arg (harmonicOf (t, 512, 1)) - firstPhase, juce::MathConstants<double>::twoPi), 0.0, 0.05) << index;
                    break;

                case Mode::Resample:
                // The loop does not pass this value, so its label can share the branch of the last
                // mode.
                case Mode::numPhaseModes:
                    // One period read from its rising zero crossing: the ramp rises from 0 to
                    // its top halfway, jumps to its bottom and rises back to 0.
                    ASSERT_NEAR (t[0], 0.0f, 0.03f) << index;
                    // On a straight ramp from 0, sample 128 stands at 128 / 240 of sample 240.
                    // Half of that sample times 256 / 240 is the same number, and the relation
                    // holds at any table level.
                    ASSERT_NEAR (t[128], 0.5f * t[240] * 256.0f / 240.0f, 0.05f) << index;
                    // An ideal ramp of full level has 240 / 256, about 0.94, here and the same
                    // below zero at sample 272. Both points lie 16 samples from the jump at 256,
                    // and the limit of 0.8 allows for a jump that is not perfectly steep.
                    ASSERT_GT (t[240], 0.8f) << index;
                    ASSERT_LT (t[272], -0.8f) << index;
                    ASSERT_LT (t[384], 0.0f) << index;
                    break;
            }
        }
    }
}

TEST_F (SpectralResynthesisFixture, TablesAfterASilentFirstTableStillFollowTheFirstTablesPhases)
{
    using Mode = ResynthesisOptions::PhaseMode;

    // Digital silence longer than a window, then a tone whose second harmonic drifts: left
    // to themselves, the tables' phases would differ from table to table.
    juce::AudioBuffer<float> file (1, 44100);
    // A new AudioBuffer has undefined contents, so the silence at the start has to be written.
    file.clear();

    // The 3000 silent samples are several times the window of 512, so the first window sees
    // nothing but zeros.
    for (int i = 3000; i < file.getNumSamples(); ++i)
    {
        // The added i * 3.0e-4 in the second harmonic below turns it by 0.03 radians per period
        // against the fundamental, about 12.3 radians or nearly two turns by the end of the file.
        // Tables that merely copied the phases of the file would therefore leave the tolerance of
        // 0.05.
        const auto p = juce::MathConstants<double>::twoPi * i / sawPeriod;
        file.setSample (0, i, (float) (0.5 * std::sin (p) + 0.3 * std::sin (2.0 * p + i * 3.0e-4) + 0.1 * std::sin (3.0 * p)));
    }

    for (auto mode : { Mode::StaticPhase, Mode::DynamicPhase })
    {
        setOptions ([mode] (ResynthesisOptions& o)
        {
            o.phaseMode = mode;
            o.useTransientMode = false;
            o.removeNoise = false;
            o.numCycles = 16;
        });
        load (file, synth, "{PROJECT_FOLDER}silent-start" + juce::String ((int) mode) + ".wav");

        const auto result = getResult();
        ASSERT_EQ (result.tables.size(), 16);
        // Checks the premise: with any sound in the first table, this would be the same situation
        // as in the test before.
        ASSERT_EQ (result.tables.getReference (0).getMagnitude (0, 512), 0.0f);

        // A silent table has no phase to compare with, so the second table is the reference here
        // and the loop starts at the third.
        const auto* second = result.tables.getReference (1).getReadPointer (0);

        for (int index = 2; index < result.tables.size(); ++index)
        {
            const auto* t = result.tables.getReference (index).getReadPointer (0);

            // Static: every harmonic keeps its phase; dynamic: the fundamental does.
            for (int h = 1; h <= (mode == Mode::StaticPhase ? 3 : 1); ++h)
                ASSERT_NEAR (std::remainder (std::arg (harmonicOf (t, 512, h)) - std::arg (harmonicOf (second, 512, h)),
                                             juce::MathConstants<double>::twoPi), 0.0, 0.05)
                    << (int) mode << ", table " << index << ", harmonic " << h;
        }
    }
}

TEST_F (SpectralResynthesisFixture, StereoFilesKeepBothChannels)
{
    setOptions ([] (ResynthesisOptions& o) { o.numCycles = 64; });
    load (makeSaw (2));

    const auto result = getResult();
    ASSERT_EQ (result.numChannels, 2);
    ASSERT_GT (result.tables.size(), 60);

    // The first tables come from the transient analysis, the later from the main one. The
    // channels' windows start at their own zero crossings; near the file's abrupt start the
    // denoising changes the saw, so the first table is left out.
    for (int index : { 2, 3, 4, 40 })
    {
        const auto& t = result.tables.getReference (index);
        ASSERT_EQ (t.getNumChannels(), 2);

        // Magnitudes are compared, not samples or phases, because the second channel is inverted
        // and its windows start at other positions than those of the first.
        for (int h = 1; h <= 4; ++h)
            EXPECT_NEAR (std::abs (harmonicOf (t.getReadPointer (1), 512, h)), std::abs (harmonicOf (t.getReadPointer (0), 512, h)), 0.02) << h;
    }

    const auto* s = synth.getWavetableSound (5);
    // Compares the two pointers, not the samples: the second channel has storage of its own and is
    // no alias of the first.
    EXPECT_NE (s->getTableData (1, 0), s->getTableData (0, 0));
}

TEST_F (SpectralResynthesisFixture, ForcedResynthesisOfAPowerOfTwoFileTakesTheSpectralPath)
{
    // The file holds 32 cycles of 256 samples. As the period is a power of two, these cycles
    // become the tables directly unless the option forces the spectral analysis.
    load (makeSaw (1, 8192, 256.0));
    ASSERT_EQ (getResult().tables.getReference (0).getNumSamples(), 256);

    setOptions ([] (ResynthesisOptions& o) { o.forceResynthesis = true; });
    load (makeSaw (1, 8192, 256.0), synth, "{PROJECT_FOLDER}forced.wav");

    // Windows of four periods (1024 samples) instead of the file's 256-sample cycles.
    const auto result = getResult();
    ASSERT_GT (result.tables.size(), 0);
    EXPECT_EQ (result.tables.getReference (0).getNumSamples(), 1024);
    EXPECT_EQ (synth.getNumSounds(), 11);
}

TEST_F (SpectralResynthesisFixture, AHugeCycleMultiplierKeepsTheWindowToWhatTheCacheTakes)
{
    setOptions ([] (ResynthesisOptions& o)
    {
        // With a period of 100 samples this asks for a window of 100000, or 131072 as the next
        // power of two. The window is held to the largest table that a cached result may have.
        o.cycleMultiplier = 1000;
        o.numCycles = 2;
        o.removeNoise = false;
    });

    load (makeSaw (1, 44100));
    ASSERT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_EQ (synth.getNumSounds(), 11);

    // The last result is what a cache file of it would hold, and it reads back.
    const auto result = getResult();
    ASSERT_EQ (result.tables.size(), 2);
    EXPECT_EQ (result.tables.getReference (0).getNumSamples(), ResynthesisResult::maxCachedTableSize);
    // The largest int times a period of 100 lies far outside the range of int, and the limit still
    // has to come out.
    EXPECT_EQ (WavetableResynthesis::getWindowSizeForPeriod (100.0, std::numeric_limits<int>::max()), ResynthesisResult::maxCachedTableSize);
}

TEST_F (SpectralResynthesisFixture, AFileWithoutPitchFailsAndClearsTheSounds)
{
    load (makeSaw());
    ASSERT_EQ (synth.getNumSounds(), 11);

    load (makeNoise(), synth, "{PROJECT_FOLDER}noise.wav");
    // The failed load also removes the sounds of the file before it, so notes do not go on playing
    // audio that is no longer the loaded one.
    EXPECT_EQ (synth.getNumSounds(), 0);
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0], "Cannot detect root pitch of this sample");

    // A root note gives the period without detection.
    setOptions ([] (ResynthesisOptions& o) { o.rootNote = 69; });
    load (makeNoise(), synth, "{PROJECT_FOLDER}noise2.wav");
    // One error is still that of the first noise file; the second load has added none.
    EXPECT_EQ (errors.size(), 1);
    EXPECT_EQ (synth.getNumSounds(), 11);
}

TEST_F (SpectralResynthesisFixture, SamplesThatAreNoNumbersOrInfiniteCountAsSilence)
{
    // The four rows combine denoising on and off with a detected and a given period; -1 leaves the
    // period to the detector. The bad samples thus go through each of these paths.
    struct Case { bool removeNoise; int rootNote; };
    const Case cases[] = { { false, -1 }, { true, -1 }, { false, 69 }, { true, 69 } };

    for (const auto& c : cases)
    {
        setOptions ([c] (ResynthesisOptions& o)
        {
            o.removeNoise = c.removeNoise;
            o.rootNote = c.rootNote;
            o.numCycles = 16;
        });

        auto saw = makeSaw();
        saw.setSample (0, 5000, std::numeric_limits<float>::quiet_NaN());
        saw.setSample (0, 20000, std::numeric_limits<float>::infinity());
        saw.setSample (0, 30000, -std::numeric_limits<float>::infinity());
        // The list is shared by all passes, so it is emptied to make the check below speak for
        // this load alone.
        errors.clear();
        load (saw, synth, "{PROJECT_FOLDER}bad" + juce::String ((int) c.removeNoise) + juce::String (c.rootNote) + ".wav");

        ASSERT_TRUE (errors.isEmpty()) << c.removeNoise << ", " << c.rootNote << ": " << errors.joinIntoString ("\n");
        ASSERT_EQ (synth.getNumSounds(), 11);

        const auto result = getResult();
        ASSERT_EQ (result.tables.size(), 16);

        // A single NaN that enters a Fourier transform spreads to every bin and from there to a
        // whole table, so all samples are checked and not just those near the bad positions.
        for (const auto& t : result.tables)
            for (int i = 0; i < t.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (t.getSample (0, i))) << c.removeNoise << ", " << c.rootNote << ", " << i;

        // The saw's harmonics are still there.
        const auto* t = result.tables.getReference (8).getReadPointer (0);
        // Silent tables would pass the check for finite samples, but not this one: their ratio is
        // 0 / 0, which is no number and fails the comparison.
        EXPECT_NEAR (std::abs (harmonicOf (t, 512, 2)) / std::abs (harmonicOf (t, 512, 1)), 0.5, 0.05);
    }
}

TEST_F (SpectralResynthesisFixture, RootNotesThatAreNoKeyAreDetectedInstead)
{
    struct Case { int rootNote; int windowSize; };
    // The window is four periods rounded up to a power of two. Key 69 has a period of 100.2
    // samples, so 401 becomes 512, and key 127 has 3.5, so 14.1 becomes 16. Key 0 is a real key
    // with a period of 5394 samples; four of them would need 32768 and the window is held at
    // 16384. Numbers outside 0 to 127 leave the period to the detector, which finds the saw's 100
    // samples.
    const Case cases[] = { { 69, 512 }, { 0, 16384 }, { 127, 16 }, { 128, 512 }, { 1000, 512 }, { -5, 512 }, { -1000, 512 } };

    for (const auto& c : cases)
    {
        setOptions ([c] (ResynthesisOptions& o)
        {
            o.rootNote = c.rootNote;
            o.removeNoise = false;
        });
        load (makeSaw(), synth, "{PROJECT_FOLDER}root" + juce::String (c.rootNote) + ".wav");

        ASSERT_TRUE (errors.isEmpty()) << c.rootNote << ": " << errors.joinIntoString ("\n");
        const auto result = getResult();
        ASSERT_GT (result.tables.size(), 0) << c.rootNote;
        EXPECT_EQ (result.tables.getReference (0).getNumSamples(), c.windowSize) << c.rootNote;

        // Just these rows analyse the saw with about its real period. With keys 0 and 127 the
        // period does not fit the file, so its harmonics are not where this check looks.
        if (c.windowSize == 512)
        {
            const auto* t = result.tables.getReference (result.tables.size() / 2).getReadPointer (0);
            EXPECT_NEAR (std::abs (harmonicOf (t, 512, 2)) / std::abs (harmonicOf (t, 512, 1)), 0.5, 0.05) << c.rootNote;
        }
    }
}

TEST_F (SpectralResynthesisFixture, CachedSpectralResultIsPlayedWithoutAnotherResynthesis)
{
    // The random name keeps test runs on one machine from finding each other's cache files.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("orvo-spectral-cache-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    synth.setResynthesisCacheDirectory (folder, false);
    load (makeSaw());
    ASSERT_TRUE (synth.getResynthesisCacheFile().existsAsFile());

    WavetableSynth second (&mc, "Second", 1);
    // Both synths use the same folder, the same default reference and untouched options, but their
    // audio differs. A hit therefore shows that the cache is found without comparing the samples.
    second.setResynthesisCacheDirectory (folder, false);

    // The second synth's file has no pitch: only the cache can give it its sets.
    load (makeNoise(), second);
    ASSERT_EQ (second.getNumSounds(), 11);
    // A synth that had resynthesised would hold a result here, so the size of 0 shows that the
    // sets were read from the cache.
    EXPECT_EQ (second.getLastResynthesisResult().getSize(), 0u);

    for (int level : { 0, 5, 10 })
    {
        const auto* a = synth.getWavetableSound (level);
        const auto* b = second.getWavetableSound (level);
        ASSERT_EQ (a->getTableAmount(), b->getTableAmount());
        ASSERT_EQ (a->getTableSize(), b->getTableSize());

        for (int t : { 0, a->getTableAmount() - 1 })
            for (int i = 0; i < a->getTableSize(); ++i)
                ASSERT_NEAR (a->getTableData (0, t)[i], b->getTableData (0, t)[i], 1.0e-5f) << level << ", " << t << ", " << i;
    }

    folder.deleteRecursively();
}

TEST (WavetableResynthesisSteps, AResynthesisStopsWhenItsThreadIsAskedToExit)
{
    // The loading thread of an instrument that is being destroyed: the destructor waits for
    // the job, so a long file must not be resynthesised to its end first.
    struct ExitingThread  : public juce::Thread
    {
        ExitingThread() : juce::Thread ("Exiting loader") {}

        void run() override
        {
            juce::VariantBuffer::setPitchDetector (&detectPitchOfRange);
            // The thread raises its own flag before the work starts, so the outcome does not
            // depend on timing. No thread is passed to the resynthesis, which has to ask the
            // thread it runs on.
            signalThreadShouldExit();

            ResynthesisOptions options;
            result = WavetableResynthesis::resynthesise (&mc, makeSaw(), sawRate, "saw", options, tables);
            juce::VariantBuffer::setPitchDetector (nullptr);
        }

        testing::TestMainController mc;
        ResynthesisResult tables;
        juce::Result result = juce::Result::ok();
    };

    ExitingThread thread;
    thread.startThread();
    // The results are plain members without a lock; they may be read below because the thread has
    // ended by then.
    ASSERT_TRUE (thread.waitForThreadToExit (60000));

    EXPECT_TRUE (thread.result.failed());
    // A job that stops early leaves no partial tables for a caller to mistake for a result.
    EXPECT_TRUE (thread.tables.tables.isEmpty());
}

//==============================================================================
TEST (WavetableResynthesisSteps, CycleLengthIsThePeriodOnlyWhenItIsAPowerOfTwo)
{
    struct Case { double period; int cycleLength; };
    // A cycle length of 0 means that the file cannot be cut. 1000 and 1030 are close to 1024 but
    // are not rounded to it: cutting a period of 1000 every 1024 samples would shift each table by
    // another 24 samples.
    const Case cases[] = { { 1024.0, 1024 }, { 256.0, 256 }, { 1000.0, 0 }, { 100.0, 0 }, { 1030.0, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (WavetableResynthesis::detectCycleLength (makeSaw (1, 16384, c.period)), c.cycleLength) << c.period;

    EXPECT_EQ (WavetableResynthesis::detectCycleLength (makeNoise()), 0);
    juce::AudioBuffer<float> silence (1, 8192);
    silence.clear();
    EXPECT_EQ (WavetableResynthesis::detectCycleLength (silence), 0);
}

TEST (WavetableResynthesisSteps, RootPeriodComesFromTheDetectorAndFallsBackToThePeriodicity)
{
    auto saw = makeSaw();
    // The detector's answer may be off by up to a whole sample here, while the periodicity search
    // below has to come within half a sample.
    EXPECT_NEAR (WavetableResynthesis::detectRootPeriod (saw, sawRate, &detectPitchOfRange), sawPeriod, 1.0);
    EXPECT_NEAR (WavetableResynthesis::detectRootPeriod (saw, sawRate, nullptr), sawPeriod, 0.5);

    // A detector that answers 0 has found nothing, which leads to the same fallback as having no
    // detector.
    const auto noDetection = [] (juce::AudioSampleBuffer&, int, int, double) { return 0.0; };
    EXPECT_NEAR (WavetableResynthesis::detectRootPeriod (saw, sawRate, noDetection), sawPeriod, 0.5);

    auto noise = makeNoise();
    // Noise has no periodicity for the fallback either, so the period is 0, the value that stands
    // for no pitch.
    EXPECT_EQ (WavetableResynthesis::detectRootPeriod (noise, sawRate, &detectPitchOfRange), 0.0);

    juce::AudioBuffer<float> silence (1, 44100);
    silence.clear();
    EXPECT_EQ (WavetableResynthesis::detectRootPeriod (silence, sawRate, &detectPitchOfRange), 0.0);
}

TEST (WavetableResynthesisSteps, TableLayoutFollowsThePeriod)
{
    // The period times the multiplier is rounded up to a power of two: 100 becomes 128 and 400
    // becomes 512, while 4 * 128 is already 512 and stays.
    EXPECT_EQ (WavetableResynthesis::getWindowSizeForPeriod (100.0, 1), 128);
    EXPECT_EQ (WavetableResynthesis::getWindowSizeForPeriod (100.0, 4), 512);
    EXPECT_EQ (WavetableResynthesis::getWindowSizeForPeriod (128.0, 4), 512);
    // The number of periods in the file is rounded up to a power of two and held to 512. 1000
    // periods would give 1024 and are cut to 512, 441 give 512, 30 give 32, and a file shorter
    // than one period still gets one table.
    EXPECT_EQ (WavetableResynthesis::getNumTablesForPeriod (100000, 100.0), 512);
    EXPECT_EQ (WavetableResynthesis::getNumTablesForPeriod (44100, 100.0), 512);
    EXPECT_EQ (WavetableResynthesis::getNumTablesForPeriod (3000, 100.0), 32);
    EXPECT_EQ (WavetableResynthesis::getNumTablesForPeriod (50, 100.0), 1);
}

TEST (WavetableResynthesisSteps, CompressedSetsStoreFlacThatReadsBackAsTheSamples)
{
    ResynthesisResult result;
    result.sampleRate = sawRate;
    // 2048 samples cut every 256 give eight tables per channel. The set is built after normalise
    // has scaled them, so both trees below start from the same samples.
    ASSERT_TRUE (WavetableResynthesis::splitIntoCycles (makeSaw (2, 2048, 256.0), 256, result).wasOk());
    WavetableResynthesis::normalise (result);

    const WavetableSetData set (60, { 54, 65 }, result);
    const auto plain = set.toValueTree (true, {}, {});
    const auto compressed = set.toValueTree (true, {}, {}, true);

    EXPECT_FALSE ((bool) plain["useCompression"]);
    EXPECT_TRUE ((bool) compressed["useCompression"]);
    EXPECT_LT (compressed["data"].getBinaryData()->getSize(), plain["data"].getBinaryData()->getSize());

    const WavetableSound a (plain, nullptr), b (compressed, nullptr);
    ASSERT_TRUE (b.isValid());
    ASSERT_EQ (b.getTableAmount(), a.getTableAmount());

    // The pointer is that of table 0, yet the loop runs over all tables, which relies on a
    // channel's tables lying one after the other in memory. The tolerance is much finer than a
    // 16-bit step of about 3.1e-5, so storage at that depth would fail.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getTableSize() * a.getTableAmount(); ++i)
            ASSERT_NEAR (a.getTableData (c, 0)[i], b.getTableData (c, 0)[i], 1.0e-6f) << c << ", " << i;
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

// Averages the squares of the channels' levels, not the levels themselves: 0.3 and 0.4 give the
// root of 0.125, about 0.354. A buffer without channels gives 0, because jmax keeps the divisor at
// 1.
double getRms (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;

    for (int c = 0; c < b.getNumChannels(); ++c)
        sum += (double) b.getRMSLevel (c, 0, b.getNumSamples()) * b.getRMSLevel (c, 0, b.getNumSamples());

    return std::sqrt (sum / juce::jmax (1, b.getNumChannels()));
}

} // namespace

TEST (WavetableResynthesisSteps, TheDenoisingThresholdOfTheOptionsChangesWhatIsKept)
{
    // The options store each threshold as one number; a lower one keeps more of the noise.
    auto noise = makeNoise();
    const auto settings = ResynthesisOptions::createDefaultDenoiseSettings();
    const auto kept = getRms (WavetableResynthesis::removeNoise (noise, sawRate, settings));

    // A juce::var that holds an object shares it when copied, so the settings are cloned first;
    // otherwise the change below would reach the original as well.
    const juce::var lower (settings.getDynamicObject()->clone().get());
    lower.getDynamicObject()->setProperty ("SlowTransientTreshold", 0.2);
    const auto keptWithLower = getRms (WavetableResynthesis::removeNoise (noise, sawRate, lower));

    // The factor of 1.5, about 3.5 dB, asks for a clear difference, more than rounding could bring
    // about.
    EXPECT_GT (keptWithLower, 1.5 * kept);
}

TEST (WavetableResynthesisSteps, TheDenoisingOfAThreadAskedToExitEndsAtOnce)
{
    // Ten seconds of eight channels take many seconds to decompose; a loader being destroyed
    // waits for it.
    struct ExitingThread  : public juce::Thread
    {
        ExitingThread() : juce::Thread ("Exiting loader") {}

        void run() override
        {
            // The input is made before the clock starts: only the denoising is timed.
            const auto input = makeSaw (8, 441000);
            const auto settings = ResynthesisOptions::createDefaultDenoiseSettings();
            // The request is made before the call, so the very first check in the denoising can
            // already end it.
            signalThreadShouldExit();
            const auto start = juce::Time::getMillisecondCounterHiRes();
            result = WavetableResynthesis::removeNoise (input, sawRate, settings);
            milliseconds = juce::Time::getMillisecondCounterHiRes() - start;
        }

        juce::AudioBuffer<float> result;
        double milliseconds = 0.0;
    };

    ExitingThread thread;
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (600000));

    EXPECT_LT (thread.milliseconds, 500.0);
    // Even when it is cut short, the denoising returns a buffer of the input's shape, so a caller
    // can go on indexing it by the input's channels and samples.
    EXPECT_EQ (thread.result.getNumChannels(), 8);
    EXPECT_EQ (thread.result.getNumSamples(), 441000);
}

} // namespace orvo
