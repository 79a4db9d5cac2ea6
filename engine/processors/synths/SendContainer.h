#pragma once

#include "engine/processors/synths/ModulatorSynth.h"

namespace orvo
{

//==============================================================================
/** A sound generator without voices that forms an auxiliary bus: send effects add their
    signal into its internal buffer, and once per block it runs its own effect chain over it
    and adds the result into its parent's buffer through its routing matrix.

    Its internal buffer has as many channels as the routing matrix has source channels and one
    block of samples. Effects that need MIDI input cannot be added to it.
*/
class SendContainer  : public ModulatorSynth
{
public:
    static juce::Identifier getClassType()                  { return "SendContainer"; }

    /** Always one voice, whatever the factory passes to the other generators. */
    SendContainer (MainController* mc, const juce::String& id);
    ~SendContainer() override;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Send Container"; }
    juce::String getDescription() const override;

    /** No attributes of its own: reads 1 for every index, ignores every value. */
    float getAttribute (int) const override                 { return 1.0f; }
    void applyAttribute (int, float) override               {}

    bool isSendContainer() const override                   { return true; }

    //==============================================================================
    /** Nothing for a block size of 0 or less; else sizes the internal buffer to exactly the
        matrix's source channels by one block.
    */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Prepares again with the stored rate and block size. */
    void numSourceChannelsChanged() override;

    /** Runs the effect chain over what the sends accumulated, adds it into the output through
        the routing matrix and clears the internal buffer. Audio thread.
    */
    void renderSynthBlock (juce::AudioBuffer<float>& outputBuffer, const OrvoEventBuffer& inputEvents) override;

    /** The sends add into the buffer's start, the container clears it once per block. */
    void clearInternalBuffer() override                     {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SendContainer)
};

} // namespace orvo
