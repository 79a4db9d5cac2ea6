/*  Times the equaliser, the delay, the phaser and the polyphonic filter with a modulated
    frequency on 512-sample stereo blocks of noise at 48 kHz, each with the settings of the
    programs in benchmarks/faust/ (see the README there).

    Built with ORVO_WITH_FAUST (benchmarks/faust/run_faust_comparison.sh does that), it times
    the Faust programs of the same algorithms in the same run, alternating with the effects,
    each compiled in single and in double precision, and prints the ratio against the faster
    of the two; without it, only the effects. CI builds it without Faust.

    Everything runs with denormals flushed to zero, as an audio callback does (JUCE's players
    and plug-in wrappers set it, and so do Faust's own architectures): without it the
    single-precision Faust classes of the programs with a decaying feedback (the delay) spend
    most of their time on denormal arithmetic.

    effects_benchmark [rounds=9]
*/

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/effects/DelayEffect.h"
#include "engine/modules/effects/PhaseFX.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "tests/support/TestInstrumentProcessor.h"

#if ORVO_WITH_FAUST
 #include "FaustSupport.h"
 #include "FaustDelayFloat.h"
 #include "FaustEqFloat.h"
 #include "FaustPhaserFloat.h"
 #include "FaustPolyFilterFloat.h"
 #include "FaustMoogFloat.h"
 #include "FaustDelayDouble.h"
 #include "FaustEqDouble.h"
 #include "FaustPhaserDouble.h"
 #include "FaustPolyFilterDouble.h"
 #include "FaustMoogDouble.h"
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocksPerRound = 2000;
constexpr int numFilterVoices = 16;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** Stereo noise, refilled from this before each block so that no effect sees its own output. */
juce::AudioSampleBuffer makeNoise()
{
    juce::AudioSampleBuffer b (2, blockSize);
    juce::Random r (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (c, i, r.nextFloat() * 0.5f - 0.25f);

    return b;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

/** FNV-1a over the bit patterns of a buffer's samples, to check that speed work left the
    output as it was.
*/
std::uint64_t sampleHash (const juce::AudioSampleBuffer& b, std::uint64_t h)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const auto x = b.getSample (c, i);
            std::memcpy (&bits, &x, sizeof (bits));
            h = (h ^ bits) * 1099511628211ull;
        }
    }

    return h;
}

/** Microseconds of CPU per block over one round. */
double timeRound (const std::function<void()>& renderBlock)
{
    const auto start = threadCpuSeconds();

    for (int b = 0; b < blocksPerRound; ++b)
        renderBlock();

    return (threadCpuSeconds() - start) / blocksPerRound * 1.0e6;
}

//==============================================================================
/** One master effect with its settings, prepared and past its parameter glides. */
struct MasterEffectRig
{
    template <typename Create>
    explicit MasterEffectRig (Create&& create)
    {
        effect.reset (create (&instrument));
        effect->prepareToPlay (sampleRate, blockSize);

        for (int b = 0; b < 200; ++b)
            renderBlock();
    }

    void renderBlock()
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, noise, c, 0, blockSize);

        effect->applyEffect (buffer, 0, blockSize);
    }

    orvo::testing::TestInstrumentProcessor instrument;
    std::unique_ptr<orvo::MasterEffectProcessor> effect;
    juce::AudioSampleBuffer noise { makeNoise() }, buffer { 2, blockSize };
};

void setAttributes (orvo::Processor& p, std::initializer_list<std::pair<int, float>> values)
{
    for (const auto& [index, value] : values)
        p.setAttribute (index, value, orvo::dispatch::DispatchType::ignore);
}

//==============================================================================
/** Sixteen held sine voices, with or without a per-voice filter (a filter mode, or -1 for
    none) whose cutoff follows an AHDSR envelope; the difference is the filter's cost.
*/
struct FilteredVoices
{
    explicit FilteredVoices (int filterMode)
    {
        sine = new orvo::SineSynth (&instrument, "Sine", numFilterVoices + 1);
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);

        if (filterMode >= 0)
        {
            auto* fx = new orvo::PolyFilterEffect (&instrument, "Filter", numFilterVoices + 1);
            setAttributes (*fx, { { orvo::PolyFilterEffect::Mode, (float) filterMode },
                                  { orvo::PolyFilterEffect::Frequency, 4117.0f },
                                  { orvo::PolyFilterEffect::Q, 1.0f } });
            sine->getEffectChain()->getHandler()->add (fx, nullptr);

            auto* env = new orvo::AhdsrEnvelope (&instrument, "FilterEnv", numFilterVoices + 1, orvo::Modulation::GainMode);
            setAttributes (*env, { { orvo::AhdsrEnvelope::Attack, 1.0f }, { orvo::AhdsrEnvelope::Hold, 6.0f },
                                   { orvo::AhdsrEnvelope::Decay, 11700.0f }, { orvo::AhdsrEnvelope::Sustain, -4.0f } });
            auto* chain = dynamic_cast<orvo::ModulatorChain*> (fx->getChildProcessor (orvo::PolyFilterEffect::FrequencyChain));
            chain->getHandler()->add (env, nullptr);
        }

        instrument.prepareToPlay (sampleRate, blockSize);
        restart();
    }

    /** Starts the notes again, so that the envelope sweeps the cutoff during every round. */
    void restart()
    {
        juce::MidiBuffer off, on;

        for (int i = 0; i < 128; ++i)
            off.addEvent (juce::MidiMessage::noteOff (1, i), 0);

        renderBlock (off);

        for (int b = 0; b < 100; ++b)
            renderBlock (empty);

        for (int i = 0; i < numFilterVoices; ++i)
            on.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 0);

        renderBlock (on);
    }

    void renderBlock (juce::MidiBuffer& midi)
    {
        buffer.clear();
        instrument.processBlock (buffer, midi);
    }

    orvo::testing::TestInstrumentProcessor instrument;
    orvo::SineSynth* sine = nullptr;
    juce::AudioSampleBuffer buffer { 2, blockSize };
    juce::MidiBuffer empty;
};

struct Row
{
    const char* name;
    std::vector<double> project, peerFloat, peerDouble;
};

void printRow (const Row& r, bool withPeer)
{
    const auto p = median (r.project);

    if (withPeer)
    {
        const auto single = median (r.peerFloat), twice = median (r.peerDouble);
        std::printf ("| %-40s | %8.2f | %8.2f | %8.2f | %5.2f |\n", r.name, p, single, twice, p / std::min (single, twice));
    }
    else
    {
        std::printf ("| %-40s | %8.2f |\n", r.name, p);
    }
}
}

#if ORVO_WITH_FAUST
/** A Faust program fed the same noise as the effects, block by block. */
template <typename FaustDsp>
struct FaustRig
{
    FaustRig()
    {
        program.init ((int) sampleRate);
        inputs.setSize (program.getNumInputs(), blockSize);
        outputs.setSize (program.getNumOutputs(), blockSize);

        const auto noise = makeNoise();

        for (int c = 0; c < inputs.getNumChannels(); ++c)
            inputs.copyFrom (c, 0, noise, c % 2, 0, blockSize);

        for (int b = 0; b < 200; ++b)
            renderBlock();
    }

    void renderBlock()
    {
        program.compute (blockSize, const_cast<float**> (inputs.getArrayOfWritePointers()),
                         const_cast<float**> (outputs.getArrayOfWritePointers()));
    }

    FaustDsp program;
    juce::AudioSampleBuffer inputs, outputs;
};

/** One stereo program per voice, each computing its own block, as Faust's polyphony runs them. */
template <typename FaustDsp>
struct FaustVoicesRig
{
    void renderBlock()
    {
        for (auto& v : voices)
            v.renderBlock();
    }

    FaustRig<FaustDsp> voices[numFilterVoices];
};
#endif

//==============================================================================
int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::ScopedNoDenormals noDenormals;
    orvo::registerModuleTypes();

    const int rounds = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 9;

    using orvo::CurveEq;

    // A 1 kHz peak (factor 2, Q 2), a 200 Hz low shelf (factor 0.6, Q 1), a 40 Hz high-pass.
    MasterEffectRig eq ([] (orvo::MainController* mc)
    {
        auto* e = new CurveEq (mc, "EQ");
        const struct { int type; double frequency, gainFactor, q; } bands[] = {
            { CurveEq::Peak, 1000.0, 2.0, 2.0 }, { CurveEq::LowShelf, 200.0, 0.6, 1.0 }, { CurveEq::HighPass, 40.0, 1.0, 1.0 }
        };

        for (int i = 0; i < 3; ++i)
        {
            e->addFilterBand (bands[i].frequency, bands[i].gainFactor);
            setAttributes (*e, { { i * CurveEq::BandOffset + CurveEq::Type, (float) bands[i].type },
                                 { i * CurveEq::BandOffset + CurveEq::Gain, juce::Decibels::gainToDecibels ((float) bands[i].gainFactor) },
                                 { i * CurveEq::BandOffset + CurveEq::Q, (float) bands[i].q } });
        }

        return e;
    });

    // 250 ms left, 375 ms right, feedback 0.5, a 5 kHz low-pass and a 100 Hz high-pass in the loop.
    MasterEffectRig delay ([] (orvo::MainController* mc)
    {
        using D = orvo::DelayEffect;
        auto* d = new D (mc, "Delay");
        setAttributes (*d, { { D::TempoSync, 0.0f }, { D::DelayTimeLeft, 250.0f }, { D::DelayTimeRight, 375.0f },
                             { D::FeedbackLeft, 0.5f }, { D::FeedbackRight, 0.5f }, { D::LowPassFreq, 5000.0f },
                             { D::HiPassFreq, 100.0f }, { D::Mix, 0.5f } });
        return d;
    });

    // Both sweep ends at 3 kHz, the feedback a new phaser has, mix 0.5.
    MasterEffectRig phaser ([] (orvo::MainController* mc)
    {
        using P = orvo::PhaseFX;
        auto* p = new P (mc, "Phaser");
        setAttributes (*p, { { P::Frequency1, 3000.0f }, { P::Frequency2, 3000.0f }, { P::Mix, 0.5f } });
        return p;
    });

    FilteredVoices bareVoices (-1), filteredVoices (orvo::FilterBank::LowPass), moogVoices (orvo::FilterBank::MoogLP);

    Row rows[] = { { "equaliser (3 bands)", {}, {} }, { "delay", {}, {} }, { "phaser", {}, {} },
                   { "poly filter, modulated, per voice", {}, {} }, { "poly filter (Moog), modulated, per voice", {}, {} } };

   #if ORVO_WITH_FAUST
    constexpr bool withPeer = true;
    FaustRig<FaustEqFloat> faustEqFloat;
    FaustRig<FaustDelayFloat> faustDelayFloat;
    FaustRig<FaustPhaserFloat> faustPhaserFloat;
    FaustVoicesRig<FaustPolyFilterFloat> faustPolyFilterFloat;
    FaustVoicesRig<FaustMoogFloat> faustMoogFloat;
    FaustRig<FaustEqDouble> faustEqDouble;
    FaustRig<FaustDelayDouble> faustDelayDouble;
    FaustRig<FaustPhaserDouble> faustPhaserDouble;
    FaustVoicesRig<FaustPolyFilterDouble> faustPolyFilterDouble;
    FaustVoicesRig<FaustMoogDouble> faustMoogDouble;
   #else
    constexpr bool withPeer = false;
   #endif

    // What the filtered voices render over the first 200 blocks after their notes start.
    std::uint64_t hashes[2] = { 14695981039346656037ull, 14695981039346656037ull };

    for (int i = 0; i < 2; ++i)
    {
        auto& v = i == 0 ? filteredVoices : moogVoices;
        v.restart();

        for (int b = 0; b < 200; ++b)
        {
            v.renderBlock (v.empty);
            hashes[i] = sampleHash (v.buffer, hashes[i]);
        }
    }

    for (int round = 0; round < rounds; ++round)
    {
        rows[0].project.push_back (timeRound ([&] { eq.renderBlock(); }));
        rows[1].project.push_back (timeRound ([&] { delay.renderBlock(); }));
        rows[2].project.push_back (timeRound ([&] { phaser.renderBlock(); }));

        for (auto* v : { &bareVoices, &filteredVoices, &moogVoices })
            v->restart();

        const auto bare = timeRound ([&] { bareVoices.renderBlock (bareVoices.empty); });
        const auto filtered = timeRound ([&] { filteredVoices.renderBlock (filteredVoices.empty); });
        const auto moog = timeRound ([&] { moogVoices.renderBlock (moogVoices.empty); });
        rows[3].project.push_back ((filtered - bare) / numFilterVoices);
        rows[4].project.push_back ((moog - bare) / numFilterVoices);

       #if ORVO_WITH_FAUST
        rows[0].peerFloat.push_back (timeRound ([&] { faustEqFloat.renderBlock(); }));
        rows[1].peerFloat.push_back (timeRound ([&] { faustDelayFloat.renderBlock(); }));
        rows[2].peerFloat.push_back (timeRound ([&] { faustPhaserFloat.renderBlock(); }));
        rows[3].peerFloat.push_back (timeRound ([&] { faustPolyFilterFloat.renderBlock(); }) / numFilterVoices);
        rows[4].peerFloat.push_back (timeRound ([&] { faustMoogFloat.renderBlock(); }) / numFilterVoices);
        rows[0].peerDouble.push_back (timeRound ([&] { faustEqDouble.renderBlock(); }));
        rows[1].peerDouble.push_back (timeRound ([&] { faustDelayDouble.renderBlock(); }));
        rows[2].peerDouble.push_back (timeRound ([&] { faustPhaserDouble.renderBlock(); }));
        rows[3].peerDouble.push_back (timeRound ([&] { faustPolyFilterDouble.renderBlock(); }) / numFilterVoices);
        rows[4].peerDouble.push_back (timeRound ([&] { faustMoogDouble.renderBlock(); }) / numFilterVoices);
       #endif
    }

    std::printf ("Microseconds of CPU per %d-sample stereo block at %g Hz, medians of %d rounds of %d blocks "
                 "(voices playing: %d bare, %d filtered)\n\n",
                 blockSize, sampleRate, rounds, blocksPerRound, bareVoices.sine->getNumActiveVoices(),
                 filteredVoices.sine->getNumActiveVoices());

    if (withPeer)
        std::printf ("| %-40s | project  | Faust float | Faust double | ratio to the faster |\n|---|---|---|---|---|\n", "algorithm");
    else
        std::printf ("| %-40s | project  |\n|---|---|\n", "algorithm");

    for (const auto& r : rows)
        printRow (r, withPeer);


    std::printf ("\nOutput hashes: poly filter %016llx, Moog %016llx\n", (unsigned long long) hashes[0], (unsigned long long) hashes[1]);
    return 0;
}
