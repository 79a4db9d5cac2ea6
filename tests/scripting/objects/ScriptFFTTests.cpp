/*
 * Drives ScriptFFT through small scripts and checks its spectra, its callbacks, its resynthesis,
 * its limits and its debugger view. FFTScript compiles a script that owns the object and its
 * buffers; a test changes settings with run(), fills a buffer from C++, lets the script call
 * process() and then reads work buffers, images or script variables. The order is to prepare first
 * and process afterwards, since an unprepared object leaves the data alone. Work buffers keep the
 * last chunk, so tests read them after process() has returned. The object lives as long as
 * something holds a reference, which several tests use to let the script or the object go early.
 */
#include "scripting/objects/ScriptFFT.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "scripting/objects/ScriptFile.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvo
{
namespace script_fft_tests
{

using testing::ScriptProcessorInstrument;
using ScriptingObjects::ScriptFFT;

/** A script that made the FFT object "fft", a callback "onMagnitudes" that records the start
    index of every chunk in "starts", and the buffers "b" (4096 samples) and "c" (a second channel).
*/
struct FFTScript
{
    explicit FFTScript (const juce::String& onInit = {})
    {
        // onInit is appended after the shared declarations and compiled with them, so a test's
        // extra callbacks can use fft, b and numCalls. A constructor cannot use ASSERT, so a
        // script that does not compile is reported here and the test body still runs.
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var fft = Engine.createFFT();
            const var b = Buffer.create (4096);
            const var c = Buffer.create (4096);
            reg starts = [];
            reg numCalls = 0;
            inline function onMagnitudes (data, startIndex)
            {
                starts.push (startIndex);
                numCalls = numCalls + 1;
            }
        )" + onInit));

        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        fft = ScriptFFT::fromVar (get ("fft"));
        EXPECT_NE (fft, nullptr);
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    // Executes a statement under the script lock, as the engine expects from a thread that is not
    // its own. The callbacks of fft.process() therefore run on the test's thread and are finished
    // when this returns. A script error fails the test without stopping it.
    void run (const juce::String& statement)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statement, false);
        EXPECT_TRUE (r.wasOk()) << statement << ": " << r.getErrorMessage();
    }

    juce::VariantBuffer& buffer (const juce::String& name)
    {
        // The temporary var is gone after this line; the reference stays valid because the
        // script's variable still holds the buffer. The name must belong to a buffer, as a null
        // result would be dereferenced.
        return *juce::VariantBuffer::getBuffer (get (name));
    }

    /** Fills the buffer with a sine that completes `cycles` periods every `period` samples. */
    void fillSine (const juce::String& name, double cycles, int period, float gain = 1.0f)
    {
        // With cycles = 37 and period = 1024 the sine sits exactly on bin 37 of a 1024-point
        // transform. The 4096 samples then hold four chunks that start at the same phase, so their
        // spectra are alike.
        auto& b = buffer (name);

        for (int i = 0; i < b.size; ++i)
            b[i] = gain * (float) std::sin (juce::MathConstants<double>::twoPi * cycles * i / period);
    }

    ScriptProcessorInstrument s;
    // Borrowed: the script's const var "fft" holds the reference, so the pointer ends with s.
    // Tests that need the object for longer keep a juce::var instead.
    ScriptFFT* fft = nullptr;
};

// Returns the lowest index on a tie, because a later bin has to be strictly larger. Callers pass
// half the transform size: the upper half of a real signal's spectrum mirrors the lower and would
// hold the same peak again.
int indexOfPeak (const juce::var& bufferVar, int numBins)
{
    auto* b = juce::VariantBuffer::getBuffer (bufferVar);
    int best = 0;

    for (int i = 1; i < numBins; ++i)
        if ((*b)[i] > (*b)[best])
            best = i;

    return best;
}

//==============================================================================
TEST (ScriptFFT, EngineMakesAnObjectNamedFFTThatStartsUnprepared)
{
    FFTScript f;
    ASSERT_NE (f.fft, nullptr);
    EXPECT_EQ (f.fft->getObjectName().toString(), "FFT");
    EXPECT_FALSE (f.fft->isPrepared());
    EXPECT_FALSE (f.fft->isInverseEnabled());
    // Without a prepare there are no buffers, and the getter answers with undefined vars instead
    // of failing.
    EXPECT_EQ (f.fft->getWorkBuffers (0).input, juce::var());
}

TEST (ScriptFFT, ASineAtBinKPeaksAtBinKForEveryWindowType)
{
    FFTScript f;
    f.run ("fft.setMagnitudeFunction (onMagnitudes, false);");

    const int size = 1024;
    const int bins[] = { 5, 37, 200, 480 };

    for (int type = 0; type < SpectralTools::numWindowTypes; ++type)
    {
        // prepare follows the new type, so the buffers and the window belong together before the
        // first chunk. The bins below reach from near the bottom to near the top of the 512 usable
        // ones.
        f.run ("fft.setWindowType (" + juce::String (type) + "); fft.prepare (1024, 1);");

        for (auto k : bins)
        {
            f.fillSine ("b", k, size);
            f.run ("fft.process (b);");

            // These are the magnitudes of the last of the four chunks; the sine repeats in each,
            // so any chunk would show the same peak.
            const auto mags = f.fft->getWorkBuffers (0).magnitudes;
            EXPECT_EQ (indexOfPeak (mags, size / 2), k) << "window " << type << ", bin " << k;

            // A whole number of periods under a rectangle: the scaled magnitude is the amplitude.
            if (type == SpectralTools::Rectangle)
            {
                EXPECT_NEAR ((double) (*juce::VariantBuffer::getBuffer (mags))[k], 1.0, 1.0e-3);
            }
        }
    }
}

TEST (ScriptFFT, AnUnknownWindowTypeIsRefusedAndTheWindowStays)
{
    FFTScript f;
    f.run ("fft.setMagnitudeFunction (onMagnitudes, false); fft.setWindowType (3); fft.prepare (1024, 1);");
    // Taken after the prepare, so a refused type that still rebuilt the buffers would raise the
    // count and show up below.
    const auto preparesBefore = f.fft->getNumPrepares();

    // The known types run from 0 to 6: -1 and 7 are the nearest values outside, and 1000 is far
    // off.
    const char* unknownTypes[] = { "-1", "7", "1000" };

    for (auto* type : unknownTypes)
    {
        f.run (juce::String ("fft.setWindowType (") + type + ");");
        EXPECT_EQ (f.fft->getLastReport(), juce::String ("Unknown window type: ") + type);
        EXPECT_EQ (f.fft->getWindowType(), (int) SpectralTools::Hann) << type;
        EXPECT_EQ ((int) f.get ("fft.getSpectrum2DParameters().WindowType"), (int) SpectralTools::Hann) << type;
        EXPECT_EQ (f.fft->getNumPrepares(), preparesBefore) << type;

        // The kept window still gives a spectrum: the sine's peak, far from silence.
        f.fillSine ("b", 37, 1024);
        f.run ("fft.process (b);");
        const auto mags = f.fft->getWorkBuffers (0).magnitudes;
        EXPECT_EQ (indexOfPeak (mags, 512), 37) << type;
        EXPECT_GT ((double) (*juce::VariantBuffer::getBuffer (mags))[37], 0.1) << type;
    }

    // A known type after a refusal is taken as before.
    f.run ("fft.setWindowType (6);");
    EXPECT_EQ (f.fft->getWindowType(), (int) SpectralTools::FlatTop);
    EXPECT_EQ (f.fft->getNumPrepares(), preparesBefore + 1);
}

TEST (ScriptFFT, DecibelMagnitudesPutAFullScaleSineAtZeroDecibels)
{
    FFTScript f;
    // In decibels an amplitude of 1 is 20 * log10 (1) = 0. The rectangle keeps a sine of 64 whole
    // periods inside bin 64, so bin 300 holds little more than rounding noise.
    f.run ("fft.setWindowType (0); fft.setMagnitudeFunction (onMagnitudes, true); fft.prepare (1024, 1);");
    f.fillSine ("b", 64, 1024);
    f.run ("fft.process (b);");

    auto* m = juce::VariantBuffer::getBuffer (f.fft->getWorkBuffers (0).magnitudes);
    EXPECT_NEAR ((double) (*m)[64], 0.0, 0.05);
    EXPECT_LT ((double) (*m)[300], -60.0);
}

TEST (ScriptFFT, ChunksStartAtMultiplesOfTheHopTheOverlapGives)
{
    struct Case { double overlap; int expectedHop; };
    // The hop is the size times one minus the overlap: 1024 * (1 - 0.75) = 256. The overlap of -3
    // is clamped to 0 and gives the full 1024.
    const Case cases[] = { { 0.0, 1024 }, { 0.5, 512 }, { 0.75, 256 }, { -3.0, 1024 } };

    for (const auto& c : cases)
    {
        // A new script per case, because "starts" keeps growing for as long as its script lives.
        FFTScript f;
        f.run ("fft.setMagnitudeFunction (onMagnitudes, false); fft.prepare (1024, 1);"
               "fft.setOverlap (" + juce::String (c.overlap) + "); fft.process (b);");

        const auto starts = f.get ("starts");
        // Chunks that would run past the end are not processed. A hop of 256 gives (4096 - 1024) /
        // 256 + 1 = 13 calls, a hop of 512 gives 7 and a hop of 1024 gives 4.
        const auto expectedCalls = (4096 - 1024) / c.expectedHop + 1;
        ASSERT_EQ (starts.size(), expectedCalls) << c.overlap;

        for (int i = 0; i < expectedCalls; ++i)
            EXPECT_EQ ((int) starts[i], i * c.expectedHop) << c.overlap;
    }
}

TEST (ScriptFFT, ArrayDataHandsEveryChannelToTheCallbacks)
{
    FFTScript f (R"(
        reg numChannelsSeen = 0;
        reg peakSecond = 0;
        inline function onBoth (data, startIndex)
        {
            numChannelsSeen = data.length;
        }
    )");

    f.run ("fft.setWindowType (0); fft.setMagnitudeFunction (onBoth, false); fft.prepare (1024, 2);");
    f.fillSine ("b", 10, 1024);
    f.fillSine ("c", 90, 1024);
    f.run ("fft.process ([b, c]);");

    // For an array of channels the callback's data is an array too, so its length is the number of
    // channels and not of bins.
    EXPECT_EQ ((int) f.get ("numChannelsSeen"), 2);
    EXPECT_EQ (indexOfPeak (f.fft->getWorkBuffers (0).magnitudes, 512), 10);
    EXPECT_EQ (indexOfPeak (f.fft->getWorkBuffers (1).magnitudes, 512), 90);
}

TEST (ScriptFFT, PhaseCallbackGetsThePhaseOfTheChunk)
{
    FFTScript f (R"(
        reg phaseCalls = 0;
        inline function onPhases (data, startIndex) { phaseCalls = phaseCalls + 1; }
    )");

    f.run ("fft.setWindowType (0); fft.setPhaseFunction (onPhases); fft.prepare (1024, 1);");

    // A cosine at bin 8 starts at phase 0, a sine a quarter turn behind it.
    auto& b = f.buffer ("b");

    for (int i = 0; i < b.size; ++i)
        b[i] = (float) std::cos (juce::MathConstants<double>::twoPi * 8 * i / 1024);

    f.run ("fft.process (b);");
    // 4096 samples without overlap are four chunks of 1024, with one call each.
    EXPECT_EQ ((int) f.get ("phaseCalls"), 4);
    EXPECT_NEAR ((double) (*juce::VariantBuffer::getBuffer (f.fft->getWorkBuffers (0).phases))[8], 0.0, 1.0e-3);

    f.fillSine ("b", 8, 1024);
    f.run ("fft.process (b);");
    // sin (x) equals cos (x - pi / 2), and the phase is measured against a cosine, hence the
    // negative sign. Eight whole periods per chunk mean that the last chunk starts at the same
    // phase as the first.
    EXPECT_NEAR ((double) (*juce::VariantBuffer::getBuffer (f.fft->getWorkBuffers (0).phases))[8],
                 -juce::MathConstants<double>::halfPi, 1.0e-3);
}

TEST (ScriptFFT, InverseTransformGivesTheInputBackWhereTheWindowsOverlapFully)
{
    struct Case { int windowType; double overlap; bool decibels; };
    // Resynthesis adds the windowed chunks up, so the shifted windows must sum to a constant. Two
    // Hann windows half a length apart give 1 at each sample; the narrower Blackman-Harris needs
    // four windows, an overlap of 0.75. The rectangle manages without any overlap.
    const Case cases[] = { { SpectralTools::Rectangle, 0.0, false }, { SpectralTools::Hann, 0.5, false },
                           { SpectralTools::BlackmanHarris, 0.75, false }, { SpectralTools::Hamming, 0.5, false },
                           { SpectralTools::Hann, 0.5, true } };

    for (const auto& c : cases)
    {
        FFTScript f;
        // The function is set after prepare, which prepares the object again for the new buffers.
        // onMagnitudes leaves its data unchanged, so in the last case the values go to decibels
        // and back before the inverse transform.
        f.run ("fft.setEnableInverseFFT (true); fft.setWindowType (" + juce::String (c.windowType) + ");"
               "fft.setOverlap (" + juce::String (c.overlap) + "); fft.prepare (512, 1);"
               "fft.setMagnitudeFunction (onMagnitudes, " + juce::String (c.decibels ? "true" : "false") + ");");

        auto& b = f.buffer ("b");
        // Noise puts energy into the whole spectrum, so a mistake in a single bin would show. The
        // constant seed gives the same samples in each run.
        juce::Random r (7);
        std::vector<float> original ((size_t) b.size);

        // process() writes its result over the input buffer, so the comparison needs this copy.
        for (int i = 0; i < b.size; ++i)
            original[(size_t) i] = b[i] = r.nextFloat() * 2.0f - 1.0f;

        f.run ("fft.process (b);");

        // The first and last window lengths have fewer overlapping windows behind them.
        for (int i = 512; i < b.size - 512; ++i)
            ASSERT_NEAR (b[i], original[(size_t) i], 1.0e-3) << "window " << c.windowType << (c.decibels ? " (dB)" : "") << " at " << i;
    }
}

TEST (ScriptFFT, MagnitudesChangedByTheCallbackReachTheInverseOutput)
{
    FFTScript f (R"(
        function silence (data, startIndex)
        {
            for (i = 0; i < data.length; i++)
                data[i] = 0.0;
        }
    )");

    // The inverse has to read the magnitudes after the callback ran. With one channel data is a
    // buffer of 256 values, and the script's loop zeroes them in place; taking the values earlier
    // would bring the sine back.
    f.run ("fft.setEnableInverseFFT (true); fft.setWindowType (3); fft.setOverlap (0.5);"
           "fft.setMagnitudeFunction (silence, false); fft.prepare (256, 1);");
    f.fillSine ("b", 9, 256);
    f.run ("fft.process (b);");

    auto& b = f.buffer ("b");
    float peak = 0.0f;

    for (int i = 0; i < b.size; ++i)
        peak = juce::jmax (peak, std::abs (b[i]));

    EXPECT_LT (peak, 1.0e-4f);
}

TEST (ScriptFFT, ProcessLeavesDataAloneWhenItCannotTransform)
{
    struct Case { const char* setup; const char* data; };
    const Case cases[] = {
        { "",                                  "b" },        // never prepared
        { "fft.prepare (1000, 1);",            "b" },        // no power of two
        { "fft.prepare (8192, 1);",            "b" },        // shorter than one chunk
        { "fft.prepare (1024, 1);",            "[5, b]" },   // no buffer first
        { "fft.prepare (1024, 1);",            "\"text\"" },
    };

    for (const auto& c : cases)
    {
        FFTScript f;
        // The inverse is on so that any transform would write into the buffer, and the magnitude
        // function so that it would also raise numCalls. Either trace betrays a chunk that should
        // not have been processed.
        f.run (juce::String ("fft.setEnableInverseFFT (true); fft.setMagnitudeFunction (onMagnitudes, false);") + c.setup);
        f.fillSine ("b", 3, 1024);
        // Sample 100 of three periods in 1024 is sin (1.84), about 0.96: far enough from zero that
        // clearing the buffer would be noticed.
        const auto before = f.buffer ("b")[100];

        f.run (juce::String ("var result = fft.process (") + c.data + ");");
        EXPECT_EQ ((int) f.get ("numCalls"), 0) << c.setup << c.data;
        EXPECT_EQ (f.buffer ("b")[100], before) << c.setup << c.data;
    }
}

TEST (ScriptFFT, PrepareBuildsOnlyPowersOfTwoUpToTheLargestSize)
{
    // Sizes a script may compute: a size of 2^26 with 16 channels asked for gigabytes and the
    // program was killed.
    struct Case { const char* size; bool prepared; };
    // The accepted sizes are the powers of two from 2 to 65536, which is 2^16. 1 is a power of two
    // but too small, and 1 << 17 is the first one above the limit.
    const Case cases[] = { { "0", false }, { "1", false }, { "-4", false }, { "1000", false },
                           { "1 << 17", false }, { "1 << 26", false }, { "1 << 30", false },
                           { "2", true }, { "65536", true } };

    for (const auto& c : cases)
    {
        FFTScript f;
        f.run (juce::String ("fft.setEnableInverseFFT (true); fft.prepare (") + c.size + ", 16);");

        EXPECT_EQ (f.fft->isPrepared(), c.prepared) << c.size;
        // A refused prepare is not counted, and it leaves the object without buffers rather than
        // with some of them.
        EXPECT_EQ (f.fft->getNumPrepares(), c.prepared ? 1 : 0) << c.size;
        EXPECT_EQ (f.fft->getWorkBuffers (0).input.isObject(), c.prepared) << c.size;

        // Processing goes on either way, without touching data it cannot transform.
        f.fillSine ("b", 3, 1024);
        const auto before = f.buffer ("b")[100];
        f.run ("fft.process (b);");

        // Size 2 does transform the buffer, so the untouched sample is demanded of the refused
        // sizes alone.
        if (! c.prepared)
        {
            EXPECT_EQ (f.buffer ("b")[100], before) << c.size;
        }
    }
}

TEST (ScriptFFT, PrepareClampsTheChannelsAndSizesTheBuffersForTheFlags)
{
    struct Case { const char* setup; int channels; int expectedChannels; bool inverse, magnitudes, phases; };
    // Channels are clamped to 1 to 16: 0 becomes 1 and 40 becomes 16. The inverse alone brings the
    // magnitude and phase buffers along, since the output is rebuilt from both even when no
    // callback wants them.
    const Case cases[] = {
        { "",                                                      1,  1,  false, false, false },
        { "fft.setMagnitudeFunction (onMagnitudes, false);",       0,  1,  false, true,  false },
        { "fft.setPhaseFunction (onMagnitudes);",                 40, 16,  false, false, true },
        { "fft.setEnableInverseFFT (true);",                       3,  3,  true,  true,  true },
    };

    for (const auto& c : cases)
    {
        FFTScript f;
        f.run (juce::String (c.setup) + "fft.prepare (256, " + juce::String (c.channels) + ");");

        EXPECT_TRUE (f.fft->isPrepared()) << c.setup;
        EXPECT_EQ (f.fft->getNumChannels(), c.expectedChannels) << c.setup;
        EXPECT_EQ (f.fft->getSampleRate(), 44100.0);

        for (int ch = 0; ch < c.expectedChannels; ++ch)
        {
            const auto wb = f.fft->getWorkBuffers (ch);
            // Gives 0 for a var without a buffer, so a missing buffer and an empty one count the
            // same in the checks below.
            const auto sizeOf = [] (const juce::var& v) { auto* b = juce::VariantBuffer::getBuffer (v); return b != nullptr ? b->size : 0; };

            // Input and inverse output hold two floats for each point of the transform, 2 * 256 =
            // 512; magnitudes and phases hold one.
            EXPECT_EQ (sizeOf (wb.input), 512) << c.setup;
            EXPECT_EQ (sizeOf (wb.inverseOutput), c.inverse ? 512 : 0) << c.setup;
            EXPECT_EQ (sizeOf (wb.magnitudes), c.magnitudes ? 256 : 0) << c.setup;
            EXPECT_EQ (sizeOf (wb.phases), c.phases ? 256 : 0) << c.setup;
        }

        // Indices on both sides of the valid range, the channel count itself and -1, give
        // undefined vars.
        EXPECT_EQ (f.fft->getWorkBuffers (c.expectedChannels).input, juce::var()) << c.setup;
        EXPECT_EQ (f.fft->getWorkBuffers (-1).input, juce::var()) << c.setup;
    }
}

TEST (ScriptFFT, SettersRepreparePreparedObjectsOnlyWhenSomethingChanged)
{
    FFTScript f;

    // Never prepared: the setters store, but build nothing.
    f.run ("fft.setEnableInverseFFT (true); fft.setWindowType (2); fft.setMagnitudeFunction (onMagnitudes, false);");
    EXPECT_EQ (f.fft->getNumPrepares(), 0);
    EXPECT_FALSE (f.fft->isPrepared());

    f.run ("fft.prepare (512, 1);");
    EXPECT_EQ (f.fft->getNumPrepares(), 1);

    struct Case { const char* statement; int expectedPrepares; };
    // The expected counts are running totals on one object, so the rows depend on their order: a
    // row that prepares raises the count for the rows after it. The fourth keeps the function and
    // changes just the decibel flag, which is enough to prepare again.
    const Case cases[] = {
        { "fft.setEnableInverseFFT (true);",                   1 },   // already on
        { "fft.setEnableInverseFFT (false);",                  2 },
        { "fft.setWindowType (4);",                            3 },
        { "fft.setMagnitudeFunction (onMagnitudes, true);",    4 },
        { "fft.setMagnitudeFunction (12, true);",              4 },   // not callable: nothing changes
        { "fft.setPhaseFunction (\"text\");",                  4 },
        { "fft.setOverlap (0.5);",                             4 },
        { "fft.setEnableSpectrum2D (true);",                   4 },
    };

    for (const auto& c : cases)
    {
        f.run (c.statement);
        EXPECT_EQ (f.fft->getNumPrepares(), c.expectedPrepares) << c.statement;
    }

    // The last accepted type also reached the spectrogram's parameters, so both use the same
    // window.
    EXPECT_EQ ((int) f.get ("fft.getSpectrum2DParameters().WindowType"), 4);
}

TEST (ScriptFFT, CallsFromInsideItsOwnCallbackNeitherHangNorChangeTheRunningTransform)
{
    // The callbacks run inside process(), which holds the object's read side: a setter there
    // used to wait for the write side forever.
    struct Case { const char* statement; };
    const Case cases[] = {
        { "fft.setOverlap (0.5);" },
        { "fft.prepare (256, 1);" },
        { "fft.setWindowType (2);" },
        { "fft.setEnableInverseFFT (true);" },
        { "fft.setMagnitudeFunction (onMagnitudes, true);" },
        { "fft.setPhaseFunction (onMagnitudes);" },
        { "fft.setSpectrum2DParameters ({ \"Gamma\": 99 });" },
        { "fft.process (b);" },
        { "fft.dumpSpectrum (0, false, 8, 8);" },
    };

    for (const auto& c : cases)
    {
        FFTScript f (juce::String ("inline function fromInside (data, startIndex) { numCalls = numCalls + 1; ") + c.statement + " }");
        // Prepared once, with the overlap, the window and the inverse left at their defaults; the
        // checks after the run compare with exactly these.
        f.run ("fft.setMagnitudeFunction (fromInside, false); fft.prepare (1024, 1);");
        f.fillSine ("b", 12, 1024);

        std::atomic<bool> finished { false };

        // A hang cannot fail a test by itself: past a generous bound the program stops with a note.
        std::thread watchdog ([&]
        {
            // 600 rounds of 50 ms are 30 seconds. The thread polls the flag, so it ends soon after
            // process() returns.
            for (int i = 0; i < 600 && ! finished.load(); ++i)
                juce::Thread::sleep (50);

            if (! finished.load())
            {
                std::fprintf (stderr, "process() waits for itself after \"%s\" in its callback\n", c.statement);
                // _Exit skips destructors and exit handlers: the main thread would still be
                // blocked in process() and could not be unwound.
                std::_Exit (1);
            }
        });

        f.run ("fft.process (b);");
        // Set before the join; the other way round, join would wait until the watchdog ran out and
        // ended the program.
        finished = true;
        watchdog.join();

        // Every chunk reached the callback, with the configuration it started with.
        EXPECT_EQ ((int) f.get ("numCalls"), 4) << c.statement;
        EXPECT_EQ (f.fft->getFFTSize(), 1024) << c.statement;
        // The one prepare is the test's own, so no setter rebuilt the buffers under the running
        // transform.
        EXPECT_EQ (f.fft->getNumPrepares(), 1) << c.statement;
        EXPECT_EQ (f.fft->getOverlap(), 0.0) << c.statement;
        EXPECT_EQ (f.fft->getWindowType(), (int) SpectralTools::BlackmanHarris) << c.statement;
        EXPECT_FALSE (f.fft->isInverseEnabled()) << c.statement;
        EXPECT_NE ((int) f.get ("fft.getSpectrum2DParameters().Gamma"), 99) << c.statement;
        EXPECT_EQ (indexOfPeak (f.fft->getWorkBuffers (0).magnitudes, 512), 12) << c.statement;

        // Outside the callbacks the same calls take effect again.
        f.run ("fft.setOverlap (0.5); fft.prepare (256, 1);");
        EXPECT_EQ (f.fft->getOverlap(), 0.5) << c.statement;
        EXPECT_EQ (f.fft->getFFTSize(), 256) << c.statement;
    }
}

TEST (ScriptFFT, AnObjectKeptPastItsScriptProcessorProcessesWithoutItsCallbacks)
{
    juce::var kept;
    const juce::var data (new juce::VariantBuffer (4096));

    {
        FFTScript f;
        // Switches on both callbacks, the inverse, the spectrogram and the fallback engine, so
        // that the later calls pass through the optional paths without a script processor behind
        // them.
        f.run ("fft.setMagnitudeFunction (onMagnitudes, false); fft.setPhaseFunction (onMagnitudes);"
               "fft.setEnableInverseFFT (true); fft.setEnableSpectrum2D (true); fft.setUseFallbackEngine (true);"
               "fft.setUseSpectrumList (1); fft.prepare (512, 2);");
        // This reference outlives the block, while the script, its functions and its processor are
        // destroyed with f.
        kept = f.get ("fft");
    }

    auto* fft = ScriptFFT::fromVar (kept);
    ASSERT_NE (fft, nullptr);

    auto* b = juce::VariantBuffer::getBuffer (data);

    for (int i = 0; i < b->size; ++i)
        (*b)[i] = (float) std::sin (i * 0.05);

    // The transform goes on; the callbacks of the gone script are skipped.
    fft->process (data);
    // 1792 is 3 * 512 + 256, the middle of the fourth chunk. The default window tapers and the
    // chunks do not overlap, so the input comes back in full there but fades towards the chunk's
    // edges.
    EXPECT_NEAR ((*b)[1792], std::sin (1792 * 0.05), 1.0e-3);   // the middle of a chunk
    EXPECT_TRUE (fft->getSpectrumImage (false).isValid());

    // Setters must work on the orphaned object as well. The array passed next has two channels
    // although one was prepared.
    fft->prepare (256, 1);
    fft->setWindowType (1);
    fft->process (juce::Array<juce::var> { data, data });
    // For a slot index the return value is false even when the image was made; whether it was
    // shows in the list on the next line.
    EXPECT_FALSE (fft->dumpSpectrum (0, false, 16, 16));
    EXPECT_TRUE (fft->getSpectrumList()[0].isValid());

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A bare event without components, since the popup is created outside any window.
    const juce::MouseEvent e (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false);
    std::unique_ptr<juce::Component> popup (fft->createPopupComponent (e, nullptr));
    EXPECT_NE (popup, nullptr);

    // Drops the reference while the popup still exists, so the component is destroyed after the
    // object has been let go.
    kept = juce::var();
}

TEST (ScriptFFT, ACallbackThatDropsTheLastReferenceToTheObjectLetsTheProcessFinish)
{
    // The object must live until its own process() returns, whichever callback lets go of it.
    for (const auto* setter : { "setMagnitudeFunction (dropIt, false)", "setPhaseFunction (dropIt)" })
    {
        // FFTScript does not fit here: its const var would keep a second reference. "held" is a
        // reg so that the callback can overwrite it.
        ScriptProcessorInstrument s;
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (juce::String (R"(
            reg held = Engine.createFFT();
            const var b = Buffer.create (4096);
            reg numCalls = 0;
            inline function dropIt (data, startIndex)
            {
                numCalls = numCalls + 1;
                held = 0;
            }
            held.)") + setter + "; held.setEnableInverseFFT (true); held.prepare (1024, 1);"));
        // The inverse is enabled in the script so that work on the object's own buffers remains
        // after the callback has let go of it.
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        std::atomic<bool> finished { false };

        std::thread watchdog ([&]
        {
            for (int i = 0; i < 600 && ! finished.load(); ++i)
                juce::Thread::sleep (50);

            if (! finished.load())
            {
                std::fprintf (stderr, "process() waits for its own destruction after %s\n", setter);
                std::_Exit (1);
            }
        });

        {
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
            const auto result = s.script->getScriptEngine()->execute ("held.process (b);", false);
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        }

        finished = true;
        watchdog.join();

        // The reference goes in the first chunk, yet the other three still arrive: the running
        // process() keeps the object and its callback until the end.
        EXPECT_EQ ((int) s.evaluateLocked ("numCalls"), 4) << setter;
        EXPECT_EQ ((int) s.evaluateLocked ("held"), 0) << setter;
    }
}

TEST (ScriptFFT, ACallbackThatTakesTheBuffersOutOfTheProcessedArrayLeavesOtherBuffersAlone)
{
    // process() works on the samples of the array's buffers: a callback that dropped them from
    // the array freed them under it, and the resynthesis then wrote into freed memory (the
    // address sanitizer build reports it; elsewhere it may land in the buffers made next).
    ScriptProcessorInstrument s;
    // The eight new buffers have the size of the two that were dropped, so an allocator is likely
    // to hand out the freed memory again. A resynthesis that still wrote to the old addresses
    // would then leave samples in them.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var fft = Engine.createFFT();
        reg both = [Buffer.create (4096), Buffer.create (4096)];
        reg fresh = [];
        reg numCalls = 0;

        for (i = 0; i < 4096; i++)
        {
            both[0][i] = Math.sin (i * 0.05);
            both[1][i] = Math.sin (i * 0.07);
        }

        inline function takeThem (data, startIndex)
        {
            numCalls = numCalls + 1;

            if (numCalls == 1)
            {
                both[0] = 0;
                both[1] = 0;
                for (k = 0; k < 8; k++)
                    fresh.push (Buffer.create (4096));
            }
        }

        fft.setMagnitudeFunction (takeThem, false);
        fft.setEnableInverseFFT (true);
        fft.prepare (1024, 2);
    )"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto result = s.script->getScriptEngine()->execute ("fft.process (both);", false);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    }

    // Emptying the array in the first chunk does not shorten the run: 4096 / 1024 chunks arrive.
    EXPECT_EQ ((int) s.evaluateLocked ("numCalls"), 4);

    for (int c = 0; c < 8; ++c)
    {
        auto* b = juce::VariantBuffer::getBuffer (s.evaluateLocked ("fresh[" + juce::String (c) + "]"));
        ASSERT_NE (b, nullptr);
        // New buffers are silent, so the peak has to be exactly zero; any other value comes from a
        // foreign write.
        EXPECT_EQ (b->buffer.getMagnitude (0, 0, b->size), 0.0f) << "buffer " << c;
    }
}

TEST (ScriptFFT, ANonCallableMagnitudeFunctionKeepsThePreviousOne)
{
    FFTScript f;
    f.run ("fft.setMagnitudeFunction (onMagnitudes, false); fft.setMagnitudeFunction (5, false); fft.prepare (1024, 1); fft.process (b);");
    // The refused 5 does not clear the callback set before it, which is called for the four
    // chunks.
    EXPECT_EQ ((int) f.get ("numCalls"), 4);
}

TEST (ScriptFFT, OverlapIsClampedAndSetsTheSpectrogramOversampling)
{
    struct Case { const char* value; double stored; int oversampling; };
    // The oversampling is 1 / (1 - overlap) raised to the next power of two: 0.9 asks for 10 and
    // gets 16, 0.99 asks for 100 and gets 128. The overlap stops at 0.99, since 1 would leave a
    // hop of zero.
    const Case cases[] = { { "0", 0.0, 1 }, { "0.5", 0.5, 2 }, { "0.75", 0.75, 4 }, { "0.9", 0.9, 16 },
                           { "0.99", 0.99, 128 }, { "1.5", 0.99, 128 }, { "-1", 0.0, 1 } };

    FFTScript f;

    for (const auto& c : cases)
    {
        f.run (juce::String ("fft.setOverlap (") + c.value + ");");
        EXPECT_DOUBLE_EQ (f.fft->getOverlap(), c.stored) << c.value;
        EXPECT_EQ ((int) f.get ("fft.getSpectrum2DParameters().Oversampling"), c.oversampling) << c.value;
    }
}

TEST (ScriptFFT, Spectrum2DParametersRoundTripOnlyTheKnownProperties)
{
    FFTScript f;
    const auto params = f.get ("fft.getSpectrum2DParameters()");

    for (const auto* id : { "FFTSize", "DynamicRange", "Oversampling", "ColourScheme", "GainFactor", "ResamplingQuality",
                            "Gamma", "Standardize", "FrequencyGamma", "WindowType" })
        EXPECT_TRUE (params.hasProperty (id)) << id;

    // Properties that are not listed above are dropped on the way in, so they cannot come back
    // from the getter.
    f.run ("fft.setSpectrum2DParameters ({ \"Gamma\": 80, \"DynamicRange\": 70, \"Unknown\": 3 });");
    EXPECT_EQ ((int) f.get ("fft.getSpectrum2DParameters().Gamma"), 80);
    EXPECT_EQ ((int) f.get ("fft.getSpectrum2DParameters().DynamicRange"), 70);
    EXPECT_FALSE (f.get ("fft.getSpectrum2DParameters()").hasProperty ("Unknown"));
    EXPECT_EQ (f.fft->getParameters()->gamma, 80);
}

// A window type the window function does not know zeroes every chunk: the spectrogram would
// turn uniform (black). setSpectrum2DParameters refuses it as setWindowType does, keeps the
// old window and still takes the other properties of the object.
TEST (ScriptFFT, AnUnknownWindowTypeInTheSpectrogramParametersIsRefused)
{
    // The difference between the brightest and the darkest pixel, 0 for a uniform image. An image
    // without pixels gives -1, which the threshold below rejects too.
    auto contrastOf = [] (const juce::Image& image)
    {
        float lowest = 1.0f, highest = 0.0f;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto b = image.getPixelAt (x, y).getBrightness();
                lowest = juce::jmin (lowest, b);
                highest = juce::jmax (highest, b);
            }

        return highest - lowest;
    };

    FFTScript f;
    f.run ("fft.setSpectrum2DParameters ({ \"WindowType\": 3 }); fft.setEnableSpectrum2D (true); fft.prepare (512, 1);");
    f.fillSine ("b", 20, 512);

    const char* unknownTypes[] = { "-1", "7", "99" };
    int gamma = 70;

    for (auto* type : unknownTypes)
    {
        // Gamma rises on each pass, 71, 72 and 73, so that a value left from the pass before
        // cannot be taken for an accepted one.
        f.run (juce::String ("fft.setSpectrum2DParameters ({ \"WindowType\": ") + type
               + ", \"Gamma\": " + juce::String (++gamma) + " });");
        EXPECT_EQ (f.fft->getLastReport(), juce::String ("Unknown window type: ") + type);
        EXPECT_EQ ((int) f.get ("fft.getSpectrum2DParameters().WindowType"), (int) SpectralTools::Hann) << type;
        EXPECT_EQ ((int) f.get ("fft.getSpectrum2DParameters().Gamma"), gamma) << type;

        f.run ("fft.process (b);");
        const auto image = f.fft->getSpectrumImage (false);
        ASSERT_TRUE (image.isValid()) << type;
        EXPECT_GT (contrastOf (image), 0.2f) << type;
    }
}

TEST (ScriptFFT, SpectrogramImagesAreRenderedOnlyWithTheFlag)
{
    FFTScript f;
    f.run ("fft.setEnableInverseFFT (true); fft.prepare (512, 1);");
    f.fillSine ("b", 20, 512);
    f.run ("fft.process (b);");
    EXPECT_FALSE (f.fft->getSpectrumImage (false).isValid());

    // The flag acts on later calls: the first process() kept no image, so the buffer has to be
    // processed again. The image for true shows the output and needs the inverse enabled above.
    f.run ("fft.setEnableSpectrum2D (true); fft.process (b);");
    EXPECT_TRUE (f.fft->getSpectrumImage (false).isValid());
    EXPECT_TRUE (f.fft->getSpectrumImage (true).isValid());
}

TEST (ScriptFFT, DumpSpectrumReportsWhyItMadeNoImage)
{
    struct Case { const char* setup; const char* report; };
    // The rows follow the order of the checks: first a prepared object, then the fallback engine,
    // and then whether an image came out. The last row fails because nothing was processed with
    // the spectrogram enabled.
    const Case cases[] = {
        { "",                                                  "FFT engine is not initialised" },
        { "fft.prepare (512, 1);",                             "You must use the fallback engine if you want to dump FFT images" },
        { "fft.prepare (512, 1); fft.setUseFallbackEngine (true);", "The spectrum was not created" },
    };

    for (const auto& c : cases)
    {
        FFTScript f;
        f.run (juce::String ("fft.setUseSpectrumList (2);") + c.setup);
        EXPECT_FALSE ((bool) f.get ("fft.dumpSpectrum (0, false, 40, 30)")) << c.setup;
        EXPECT_EQ (f.fft->getLastReport(), c.report);
        EXPECT_FALSE (f.fft->getSpectrumList()[0].isValid()) << c.setup;
    }
}

TEST (ScriptFFT, DumpSpectrumFillsAnImageSlotOrWritesAPngFile)
{
    FFTScript f;
    f.run ("fft.setUseFallbackEngine (true); fft.setEnableSpectrum2D (true); fft.setUseSpectrumList (2); fft.prepare (512, 1);");
    f.fillSine ("b", 20, 512);
    f.run ("fft.process (b);");

    // A number selects a slot of the list and returns false in spite of the stored image. Slot 1
    // is used so that slot 0 can show that its neighbour stays empty.
    EXPECT_FALSE ((bool) f.get ("fft.dumpSpectrum (1, false, 40, 30)"));
    const auto list = f.fft->getSpectrumList();
    ASSERT_EQ (list.size(), 2);
    EXPECT_FALSE (list[0].isValid());
    ASSERT_TRUE (list[1].isValid());
    EXPECT_EQ (list[1].getBounds(), juce::Rectangle<int> (0, 0, 40, 30));

    // An index past the slots stores nothing.
    EXPECT_FALSE ((bool) f.get ("fft.dumpSpectrum (2, false, 40, 30)"));
    EXPECT_EQ (f.fft->getSpectrumList().size(), 2);

    juce::TemporaryFile temp (".png");
    // A file object in place of the number writes a PNG, and here the result is true. The var owns
    // the ScriptFile for the duration of the call.
    const juce::var file (new ScriptingObjects::ScriptFile (f.s.script, temp.getFile()));
    EXPECT_TRUE (f.fft->dumpSpectrum (file, false, 24, 16));

    // Read back from disk, so the test covers the encoded file and not just the return value.
    const auto loaded = juce::ImageFileFormat::loadFrom (temp.getFile());
    ASSERT_TRUE (loaded.isValid());
    EXPECT_EQ (loaded.getWidth(), 24);
    EXPECT_EQ (loaded.getHeight(), 16);

    f.run ("fft.setUseSpectrumList (0);");
    EXPECT_TRUE (f.fft->getSpectrumList().isEmpty());
}

TEST (ScriptFFT, TheSpectrumListHoldsAtMostTheLargestNumberOfSlots)
{
    // A script's 10^9 rows asked for 8 GB of empty images.
    struct Case { const char* rows; int expected; };
    // Counts are clamped to 0 to 65536; one above the limit already gives the limit, and negative
    // counts give an empty list.
    const Case cases[] = { { "3", 3 }, { "0", 0 }, { "-7", 0 }, { "65536", 65536 },
                           { "65537", 65536 }, { "1000000000", 65536 } };

    FFTScript f;

    for (const auto& c : cases)
    {
        f.run (juce::String ("fft.setUseSpectrumList (") + c.rows + ");");
        EXPECT_EQ (f.fft->getSpectrumList().size(), c.expected) << c.rows;
    }
}

TEST (ScriptFFT, DumpSpectrumMakesNoImageOfASizeOutsideTheImageBounds)
{
    FFTScript f;
    f.run ("fft.setUseFallbackEngine (true); fft.setEnableSpectrum2D (true); fft.setUseSpectrumList (1); fft.prepare (512, 1);");
    f.fillSine ("b", 20, 512);
    f.run ("fft.process (b);");

    // 100000 x 100000 asked for 40 GB of pixels.
    struct Case { const char* size; bool made; };
    // Both sides must lie from 1 to 8192. 8193 x 4 is a small image but still refused, so the
    // limit is on the side and not on the area. The accepted size comes last, so its image cannot
    // be mistaken for the result of a refused one.
    const Case cases[] = { { "0, 30", false }, { "40, -1", false }, { "100000, 100000", false }, { "8193, 4", false },
                           { "4, 8192", true } };

    for (const auto& c : cases)
    {
        f.run ("fft.setUseSpectrumList (1);");
        EXPECT_FALSE ((bool) f.get (juce::String ("fft.dumpSpectrum (0, false, ") + c.size + ")")) << c.size;
        EXPECT_EQ (f.fft->getSpectrumList()[0].isValid(), c.made) << c.size;
        if (! c.made)
        {
            EXPECT_EQ (f.fft->getLastReport(), "The spectrum was not created") << c.size;
        }
    }
}

TEST (ScriptFFT, SpectrogramStaysWithinTheImageBoundsForAnyOversamplingAndLength)
{
    // The spectrogram has a row per analysis frame: an oversampling of 10^8 asked for 800 GB,
    // and a long buffer at the finest overlap for a row per sample. The oversampling goes up
    // to 128, the finest the overlap sets, and a long buffer renders only as many whole chunks
    // as fit the rows.
    struct Case { const char* setup; int samples; int expectedRows; };
    // The expected rows are chunks * oversampling - 1: two chunks at 4 give 7, and at the clamped
    // 128 give 255. -5 becomes 1, which leaves one row. In the last case 64 chunks give 64 * 128 -
    // 1 = 8191 rows; a 65th would give 8319 and pass the limit of 8192.
    const Case cases[] = {
        { "fft.setSpectrum2DParameters ({ \"Oversampling\": 4 });",          4096,   7 },
        { "fft.setSpectrum2DParameters ({ \"Oversampling\": 100000000 });",  4096,   2 * 128 - 1 },
        { "fft.setSpectrum2DParameters ({ \"Oversampling\": -5 });",         4096,   1 },
        { "fft.setSpectrum2DParameters ({ \"FFTSize\": 7 }); fft.setOverlap (0.99);", 131072, 64 * 128 - 1 },
    };

    for (const auto& c : cases)
    {
        // The buffer is declared in the init code because its length differs between the cases.
        FFTScript f (juce::String ("const var longBuffer = Buffer.create (") + juce::String (c.samples) + ");");
        f.run (juce::String (c.setup) + " fft.setEnableSpectrum2D (true); fft.prepare (512, 1);");
        f.fillSine ("longBuffer", 20, 512);
        f.run ("fft.process (longBuffer);");

        const auto image = f.fft->getSpectrumImage (false);
        ASSERT_TRUE (image.isValid()) << c.setup;
        EXPECT_EQ (image.getHeight(), c.expectedRows) << c.setup;
        EXPECT_LE (image.getWidth(), ScriptFFT::maxSpectrumImageSize) << c.setup;
    }
}

//==============================================================================
TEST (ScriptFFTDebugComponent, ShowsTheDisabledTextOrTheSpectrogramImages)
{
    FFTScript f;
    f.run ("fft.prepare (512, 1);");

    ScriptFFT::FFTDebugComponent c (f.fft, nullptr);
    EXPECT_EQ (c.getName(), "FFT Display");
    c.setSize (200, 100);

    // Paints into a cleared transparent image, so a pixel with any alpha was drawn by the
    // component.
    const auto paint = [&c]
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paint (g);
        return image;
    };

    // Counts bright, mostly opaque pixels. The limits sit below full white because the edges of
    // smoothed text are partly transparent.
    const auto countWhitish = [] (const juce::Image& image)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 100 && image.getPixelAt (x, y).getBrightness() > 0.9f)
                    ++n;

        return n;
    };

    // Disabled: the text in the middle rows, nothing at the top.
    const auto disabled = paint();
    EXPECT_GT (countWhitish (disabled.getClippedImage ({ 0, 40, 200, 20 })), 20);
    EXPECT_EQ (countWhitish (disabled.getClippedImage ({ 0, 0, 200, 30 })), 0);

    // Enabled with both spectrograms: the area is covered from top to bottom.
    f.run ("fft.setEnableSpectrum2D (true); fft.setEnableInverseFFT (true);");
    f.fillSine ("b", 20, 512);
    f.run ("fft.process (b);");

    const auto shown = paint();
    ASSERT_TRUE (f.fft->getSpectrumImage (false).isValid());
    // One point near the top and one near the bottom, as the input and output images share the
    // height.
    EXPECT_GT (shown.getPixelAt (100, 10).getAlpha(), 0);
    EXPECT_GT (shown.getPixelAt (100, 90).getAlpha(), 0);
}

TEST (ScriptFFTDebugComponent, TheDebuggerPopupOfTheObjectIsTheFFTDisplay)
{
    FFTScript f;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent e (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false);

    std::unique_ptr<juce::Component> popup (f.fft->createPopupComponent (e, nullptr));
    // The cast gives null both for a missing popup and for a component of another type, so one
    // check covers the two.
    ASSERT_NE (dynamic_cast<ScriptFFT::FFTDebugComponent*> (popup.get()), nullptr);
    EXPECT_EQ (popup->getName(), "FFT Display");
}

TEST (ScriptFFTDebugComponent, ResizerSitsInTheBottomRightCorner)
{
    FFTScript f;
    ScriptFFT::FFTDebugComponent c (f.fft, nullptr);

    struct Case { int w, h; juce::Rectangle<int> expected; };
    // The handle is a square of at most 15 pixels that shrinks to the shorter side: 10 x 40 leaves
    // 10 pixels at y = 40 - 10 = 30, and 30 x 8 leaves 8 pixels at x = 30 - 8 = 22.
    const Case cases[] = { { 200, 100, { 185, 85, 15, 15 } }, { 10, 40, { 0, 30, 10, 10 } }, { 30, 8, { 22, 0, 8, 8 } } };

    for (const auto& k : cases)
    {
        c.setSize (k.w, k.h);
        EXPECT_EQ (c.getResizer().getBounds(), k.expected) << k.w << "x" << k.h;
    }
}

TEST (ScriptFFTDebugComponent, DrawsNothingOnceTheObjectIsGone)
{
    std::unique_ptr<ScriptFFT::FFTDebugComponent> c;

    {
        FFTScript f;
        // The component is made inside the block but outlives it, so the object is destroyed first
        // and the component must not keep using its pointer.
        c = std::make_unique<ScriptFFT::FFTDebugComponent> (f.fft, nullptr);
    }

    c->setSize (100, 50);
    juce::Image image (juce::Image::ARGB, 100, 50, true);
    juce::Graphics g (image);
    c->paint (g);

    // Row 25 is the middle of the height, where the disabled text would stand if the component
    // still drew it.
    for (int x = 0; x < 100; x += 5)
        EXPECT_EQ (image.getPixelAt (x, 25).getAlpha(), 0);
}

} // namespace script_fft_tests
} // namespace orvo
