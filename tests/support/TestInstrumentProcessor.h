/*
 * Joins a JUCE audio processor and a main controller in one object, so that a test can drive the
 * synth chain with plain host calls. Construction builds the chain on the controller part and
 * hands it to the kill-state handler. After prepareToPlay, audio and MIDI pass from processBlock
 * to the block-size adapter, which was given the same rate and block size. The remaining host
 * queries get fixed answers.
 */
#pragma once

#include "tests/support/AudioRendering.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/audio/BlockSizeAdapter.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo::testing
{

/** The instrument as a host sees it: an audio processor that is its own main controller, with
    a real main synth chain, and host blocks going through the block-size adapter. Tests render
    through it exactly as a host would.
*/
class TestInstrumentProcessor  : public juce::AudioProcessor,
                                 public MainController
{
public:
    TestInstrumentProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          mainChain (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 256))
    {
        // The handler gets a raw pointer while this class keeps ownership, so the destructor has
        // to take it back before the chain goes.
        getKillStateHandler().setVoiceHandler (mainChain.get());
    }

    ~TestInstrumentProcessor() override
    {
        // Order matters: the handler lets go of the chain first, then the controller is marked as
        // being deleted, and the chain dies last, while the MainController base is still whole.
        getKillStateHandler().setVoiceHandler (nullptr);
        setBeingDeleted();
        // Resetting here rather than leaving it to member destruction makes getMainSynthChain()
        // answer null while the chain's destructor runs.
        mainChain = nullptr;
    }

    ModulatorSynthChain* getMainSynthChain() override              { return mainChain.get(); }
    const ModulatorSynthChain* getMainSynthChain() const override  { return mainChain.get(); }

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        // Stores the values that getSampleRate() and getBlockSize() return; the adapter gets them
        // separately.
        setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        getBlockSizeAdapter().prepare (sampleRate, maximumBlockSize);
    }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        getBlockSizeAdapter().process (buffer, midi);
    }

    /** Renders the MIDI sequence (positions in samples) in host blocks of the given size
        and answers the whole output.
    */
    juce::AudioSampleBuffer renderInBlocks (const juce::MidiBuffer& input, int totalSamples, int samplesPerBlock, int numChannels = 2)
    {
        // The qualifier is needed: a bare renderInBlocks would find this member and hide the free
        // function.
        return testing::renderInBlocks (*this, input, totalSamples, samplesPerBlock, numChannels);
    }

    //==============================================================================
    const juce::String getName() const override                     { return "Test Instrument"; }
    void releaseResources() override                                 {}
    double getTailLengthSeconds() const override                     { return 0.0; }
    bool acceptsMidi() const override                                { return true; }
    bool producesMidi() const override                               { return true; }
    juce::AudioProcessorEditor* createEditor() override              { return nullptr; }
    bool hasEditor() const override                                  { return false; }
    int getNumPrograms() override                                    { return 1; }
    int getCurrentProgram() override                                 { return 0; }
    void setCurrentProgram (int) override                            {}
    const juce::String getProgramName (int) override                 { return {}; }
    void changeProgramName (int, const juce::String&) override       {}
    // No state is kept: saving leaves the block as it came, and restoring changes nothing.
    void getStateInformation (juce::MemoryBlock&) override           {}
    void setStateInformation (const void*, int) override             {}

private:
    std::unique_ptr<ModulatorSynthChain> mainChain;
};

} // namespace orvo::testing
