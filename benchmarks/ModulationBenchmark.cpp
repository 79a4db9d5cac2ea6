/*  Plays 256 sine voices at once, first bare (only the default gain envelope), then with an
    AHDSR envelope and a velocity modulator in each voice's gain chain and an LFO on the pitch,
    and reports what one voice costs with and without that modulation.

    modulation_benchmark [seconds=10]
*/

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/ConstantModulator.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <ctime>
#include <iostream>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int numVoices = 256;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

struct Result
{
    double cpuSeconds = 0.0;
    int voicesAtTheEnd = 0;
};

/** Renders the seconds with every one of the 256 voices held (two channels of 128 keys). */
Result run (bool withModulation, double seconds)
{
    orvo::registerModuleTypes();
    orvo::testing::TestInstrumentProcessor instrument;

    auto* sine = new orvo::SineSynth (&instrument, "Sine", numVoices);
    sine->ensureDefaultEnvelope();

    if (withModulation)
    {
        using orvo::Modulation;
        auto* ahdsr = new orvo::AhdsrEnvelope (&instrument, "AHDSR", numVoices, Modulation::GainMode);
        ahdsr->setAttribute (orvo::AhdsrEnvelope::Sustain, -6.0f, orvo::dispatch::DispatchType::ignore);
        sine->getGainChain()->getHandler()->add (ahdsr, nullptr);

        // The velocity modulator's place: a voice-start modulator computed at every note-on.
        sine->getGainChain()->getHandler()->add (new orvo::ConstantModulator (&instrument, "Velocity", numVoices, Modulation::GainMode), nullptr);

        auto* lfo = new orvo::LfoModulator (&instrument, "Vibrato", Modulation::PitchMode);
        lfo->getModulation()->setIntensityFromSlider (0.5f);
        lfo->setAttribute (orvo::LfoModulator::Frequency, 5.0f, orvo::dispatch::DispatchType::ignore);
        sine->getPitchChain()->getHandler()->add (lfo, nullptr);
    }

    instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);
    instrument.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    Result result;

    const auto numBlocks = (int) (seconds * sampleRate / blockSize);

    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;

        if (b == 0)
            for (int i = 0; i < numVoices; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1 + i / 128, i % 128, 0.8f), 0);

        buffer.clear();
        const auto start = threadCpuSeconds();
        instrument.processBlock (buffer, midi);
        result.cpuSeconds += threadCpuSeconds() - start;
    }

    result.voicesAtTheEnd = sine->getNumActiveVoices();
    return result;
}
}

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;

    const double seconds = argc > 1 ? juce::String (argv[1]).getDoubleValue() : 10.0;

    // One untimed pass, so that both timed passes start with warm caches.
    run (true, 1.0);

    const auto bare = run (false, seconds);
    const auto modulated = run (true, seconds);

    const auto perVoice = [seconds] (const Result& r)
    {
        // Microseconds of CPU per voice and second of audio; 10,000 is a whole core.
        return r.cpuSeconds / (numVoices * seconds) * 1.0e6;
    };

    std::cout << "Voices: " << numVoices << ", " << seconds << " s of audio at " << sampleRate << " Hz in blocks of "
              << blockSize << " (voices playing at the end: " << bare.voicesAtTheEnd << " bare, "
              << modulated.voicesAtTheEnd << " modulated)" << std::endl;
    std::cout << "Bare voice (sine, default envelope):       " << perVoice (bare) << " us CPU per voice and second, "
              << perVoice (bare) / 1.0e4 << " % of a core" << std::endl;
    std::cout << "Voice with AHDSR, velocity and pitch LFO:  " << perVoice (modulated) << " us CPU per voice and second, "
              << perVoice (modulated) / 1.0e4 << " % of a core" << std::endl;
    std::cout << "Cost of the modulation per voice:          " << perVoice (modulated) - perVoice (bare)
              << " us CPU per voice and second" << std::endl;

    return 0;
}
