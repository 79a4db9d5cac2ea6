/*  Times a 256-voice polyphonic network of an oscillator, an AHDSR envelope and a
    state-variable low-pass node against the engine's waveform generator doing the same work, in
    one run: one saw per voice (the generator's second oscillator off), the same attack, hold,
    decay, sustain and release (an AHDSR envelope in the generator's gain chain), the same
    filter on every voice (the engine's filter module, made to filter per voice by a velocity
    modulator that all notes, at full velocity, leave at 1).

    Both play the same 255 held notes (four MIDI channels of keys 36 to 99, the last one left
    out: at its 256-voice limit the generator keeps one voice free for a stolen voice's fade) in stereo blocks of
    512 samples at 44100 Hz; the network renders each voice into a cleared buffer and adds it to
    the output, as the generator's voices do. Timing starts once the notes have reached their
    sustain. Prints the time per block and voice, the voices heard, and the ratio.

    poly_synth_network_benchmark [seconds=2]
    poly_synth_network_benchmark network|generator <blocks>   (one side for a fixed number of
    blocks, for an instruction profile such as callgrind's)
*/

#include "NodeBenchmarkHelpers.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/filters/FilterBank.h"
#include "engine/modules/filters/PolyFilterEffect.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/modulators/VelocityModulator.h"
#include "engine/modules/synths/WaveSynth.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "lattix/core/VoiceEventStack.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <iostream>
#include <vector>

namespace
{
using namespace orvo::benchmarks;

constexpr int numVoices = 256;

/** The notes both sides play: one fewer than the voices, because at its limit the generator
    keeps one voice for a stolen voice's fade, so that both render the same 255 voices.
*/
constexpr int numNotes = numVoices - 1;
constexpr int numKeys = 64, firstKey = 36;
constexpr double attackMs = 10.0, holdMs = 10.0, decayMs = 50.0, sustainLevel = 0.5, releaseMs = 50.0;
constexpr double cutoff = 2000.0, q = 1.0;

/** Blocks rendered before the timing: about 120 ms, past attack, hold and decay. */
constexpr int warmUpBlocks = 10;

/** The notes both sides play: the keys of the range on four channels, at full velocity. */
template <typename F>
void forEachNote (F&& f)
{
    for (int i = 0; i < numNotes; ++i)
        f (1 + i / numKeys, firstKey + i % numKeys, i);
}

/** Calls f the given number of times, or for about the given seconds when blocks is 0;
    returns the seconds per call.
*/
template <typename F>
double run (F&& f, double seconds, int blocks)
{
    if (blocks <= 0)
        return timePerCall (f, seconds, 4);

    const auto start = threadCpuSeconds();

    for (int b = 0; b < blocks; ++b)
        f();

    return (threadCpuSeconds() - start) / blocks;
}

/** Seconds per block of the network's 256 voices, and the voices it renders. */
double timeNetwork (double seconds, int blocks, int& voicesHeard, juce::AudioBuffer<float>& output)
{
    nettest::TestNetworkHolder holder (true);
    auto* network = makeNetworkOf (holder, {
        nettest::makeNode ("core.oscillator", "osc"),
        nettest::makeNode ("envelope.ahdsr", "env"),
        nettest::makeNode ("filters.svf", "filter") });

    if (network == nullptr)
        return 0.0;

    auto set = [network] (const char* node, const char* parameter, double v)
    {
        network->findNodeById (node)->getParameterFromName (parameter)->setValueSync (v);
    };

    set ("osc", "Mode", 1.0);   // saw
    set ("env", "Attack", attackMs);
    set ("env", "Hold", holdMs);
    set ("env", "Decay", decayMs);
    set ("env", "Sustain", sustainLevel);
    set ("env", "Release", releaseMs);
    set ("filter", "Frequency", cutoff);
    set ("filter", "Q", q);
    set ("filter", "Mode", 0.0);  // low pass
    prepareNetwork (*network);

    lattix::VoiceEventStack voices;
    auto& handler = network->getVoiceIndexHandler();

    forEachNote ([&] (int channel, int key, int voice)
    {
        // as the network hosts start a voice: only that voice sees its note-on
        orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, key, 127, channel);
        voices.startVoice (*network, voice, e);
    });

    juce::AudioBuffer<float> voiceBuffer (numChannels, blockSize);

    auto renderBlock = [&]
    {
        output.clear();

        for (int v = 0; v < numNotes; ++v)
        {
            voiceBuffer.clear();
            handler.setVoiceIndex (v);
            network->process (voiceBuffer, nullptr, 0);

            for (int c = 0; c < numChannels; ++c)
                output.addFrom (c, 0, voiceBuffer, c, 0, blockSize);
        }

        handler.setVoiceIndex (-1);
    };

    for (int b = 0; b < warmUpBlocks; ++b)
        renderBlock();

    voicesHeard = numNotes;
    return run (renderBlock, seconds, blocks);
}

/** Seconds per block of the waveform generator's voices, and the voices it renders. */
double timeGenerator (double seconds, int blocks, int& voicesHeard, juce::AudioBuffer<float>& output)
{
    using orvo::dispatch::DispatchType;
    using orvo::Modulation;

    orvo::registerModuleTypes();
    orvo::testing::TestInstrumentProcessor instrument;

    // 256 voices, the engine's limit; the mix at the first oscillator alone and the output gain
    // at 1 (its default is 0.25), so that its saw reaches the output at the level the network's does
    auto* synth = new orvo::WaveSynth (&instrument, "Waveform Generator", numVoices);
    synth->setAttribute (orvo::ModulatorSynth::Gain, 1.0f, DispatchType::ignore);
    synth->setAttribute (orvo::WaveSynth::WaveForm1, (float) orvo::WaveSynth::Saw, DispatchType::ignore);
    synth->setAttribute (orvo::WaveSynth::EnableSecondOscillator, 0.0f, DispatchType::ignore);
    synth->setAttribute (orvo::WaveSynth::Mix, 0.0f, DispatchType::ignore);

    auto* ahdsr = new orvo::AhdsrEnvelope (&instrument, "AHDSR", numVoices, Modulation::GainMode);
    ahdsr->setAttribute (orvo::AhdsrEnvelope::Attack, (float) attackMs, DispatchType::ignore);
    ahdsr->setAttribute (orvo::AhdsrEnvelope::Hold, (float) holdMs, DispatchType::ignore);
    ahdsr->setAttribute (orvo::AhdsrEnvelope::Decay, (float) decayMs, DispatchType::ignore);
    ahdsr->setAttribute (orvo::AhdsrEnvelope::Sustain, (float) juce::Decibels::gainToDecibels (sustainLevel), DispatchType::ignore);
    ahdsr->setAttribute (orvo::AhdsrEnvelope::Release, (float) releaseMs, DispatchType::ignore);
    synth->getGainChain()->getHandler()->add (ahdsr, nullptr);

    auto* filter = new orvo::PolyFilterEffect (&instrument, "Filter", numVoices);
    filter->setAttribute (orvo::PolyFilterEffect::Frequency, (float) cutoff, DispatchType::ignore);
    filter->setAttribute (orvo::PolyFilterEffect::Q, (float) q, DispatchType::ignore);
    filter->setAttribute (orvo::PolyFilterEffect::Mode, (float) orvo::FilterBank::StateVariableLP, DispatchType::ignore);

    auto* frequencyChain = dynamic_cast<orvo::ModulatorChain*> (filter->getChildProcessor (orvo::PolyFilterEffect::FrequencyChain));

    if (frequencyChain == nullptr)
        return 0.0;

    frequencyChain->getHandler()->add (new orvo::VelocityModulator (&instrument, "Velocity", numVoices, Modulation::GainMode), nullptr);
    synth->getEffectChain()->getHandler()->add (filter, nullptr);

    instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);
    instrument.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer notes, none;
    forEachNote ([&] (int channel, int key, int) { notes.addEvent (juce::MidiMessage::noteOn (channel, key, 1.0f), 0); });

    output.clear();
    instrument.processBlock (output, notes);

    for (int b = 1; b < warmUpBlocks; ++b)
    {
        output.clear();
        instrument.processBlock (output, none);
    }

    if (! filter->isPolyphonic())
        std::cout << "(the engine's filter does not filter per voice: the figures compare different work)" << std::endl;

    const auto t = run ([&]
    {
        output.clear();
        instrument.processBlock (output, none);
    }, seconds, blocks);

    voicesHeard = synth->getNumActiveVoices();
    return t;
}

/** The level of the last block: the voices' phases differ between the sides, so their peaks
    do, but a sum of as many voices of the same level has about the same RMS.
*/
float rmsOf (const juce::AudioBuffer<float>& b)
{
    return std::sqrt (0.5f * (juce::square (b.getRMSLevel (0, 0, blockSize)) + juce::square (b.getRMSLevel (1, 0, blockSize))));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    lattix::NodeLibrary::registerFactories();

    juce::AudioBuffer<float> a (numChannels, blockSize), b (numChannels, blockSize);
    int networkVoices = 0, generatorVoices = 0;

    if (argc > 2)
    {
        const juce::String side (argv[1]);
        const auto blocks = juce::jmax (1, juce::String (argv[2]).getIntValue());
        const auto t = side == "network" ? timeNetwork (0.0, blocks, networkVoices, a) : timeGenerator (0.0, blocks, generatorVoices, b);
        std::cout << side << ": " << t * 1.0e6 << " us per block" << std::endl;
        return 0;
    }

    const double seconds = secondsToTime (argc, argv);
    const auto network = timeNetwork (seconds, 0, networkVoices, a);
    const auto generator = timeGenerator (seconds, 0, generatorVoices, b);

    if (network <= 0.0 || generator <= 0.0 || networkVoices <= 0 || generatorVoices <= 0)
    {
        std::cout << "could not set up both sides" << std::endl;
        return 1;
    }

    const auto perVoiceNetwork = network / networkVoices;
    const auto perVoiceGenerator = generator / generatorVoices;

    std::cout << "voices heard: network " << networkVoices << ", waveform generator " << generatorVoices
              << "; block RMS " << rmsOf (a) << " and " << rmsOf (b) << std::endl;
    std::cout << "256-voice network of oscillator, AHDSR and filter: " << perVoiceNetwork * 1.0e6
              << " us per block and voice, waveform generator with AHDSR and filter " << perVoiceGenerator * 1.0e6
              << " us, ratio " << perVoiceNetwork / perVoiceGenerator << " (aim 1.25)" << std::endl;
    return 0;
}
