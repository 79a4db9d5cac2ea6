#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "engine/foundation/events/OrvoEventBuffer.h"
#include "engine/processors/base/Processor.h"

namespace orvo
{

class ModulatorSynth;

namespace dummy
{
    /** An empty profiling hook that MIDI processors carry; it measures nothing. */
    class DummyProfiledProcessor
    {
    public:
        virtual ~DummyProfiledProcessor() = default;

        virtual void startProfiling() {}
        virtual int getProfilingResult() const     { return 0; }
    };
}

//==============================================================================
/** The base of every MIDI processor: script processors, the MIDI player, the transposer,
    the choke-group processor and the compiled script processors.

    A MIDI processor lives in the MidiProcessorChain of a sound generator (its owner synth)
    and gets every event of a block through processEvent(), where it may change the event in
    place or ignore it. Events it creates go to the owner's chain as artificial events and
    enter the stream at their timestamp.
*/
class MidiProcessor  : public Processor,
                       public dummy::DummyProfiledProcessor
{
public:
    /** The colour every MIDI processor shows. */
    static constexpr juce::uint32 midiProcessorColour = 0xffc65638;

    MidiProcessor (MainController* mc, const juce::String& processorId);
    ~MidiProcessor() override;

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override     { return nullptr; }

    Processor* getChildProcessor (int) override                            { return nullptr; }
    const Processor* getChildProcessor (int) const override                { return nullptr; }
    int getNumChildProcessors() const override                             { return 0; }

    juce::Colour getColour() const override                                { return juce::Colour (midiProcessorColour); }
    juce::Path getIcon() const override;

    //==============================================================================
    /** True for a processor that gets the whole event buffer once per block (through
        prepareEventBuffer) before the per-event pass.
    */
    virtual bool handlesWholeBuffer() const                                { return false; }

    /** The per-event callback: change the event in place or ignore it. Audio thread: no
        allocation, no locks.
    */
    virtual void processEvent (OrvoEvent& e) = 0;

    /** Called once per block for processors that handle the whole buffer. Audio thread. */
    virtual void prepareEventBuffer (OrvoEventBuffer& buffer, int numSamples)    { juce::ignoreUnused (buffer, numSamples); }

    virtual void setOwnerSynth (ModulatorSynth* newOwnerSynth)             { ownerSynth = newOwnerSynth; }

    //==============================================================================
    ModulatorSynth* getOwnerSynth() const noexcept                         { return ownerSynth; }

    /** The index that this processor's timer events carry in their channel byte (-1: none). */
    int getTimerSlotIndex() const noexcept                                 { return timerSlotIndex; }
    void setTimerSlotIndex (int newIndex) noexcept                         { timerSlotIndex = newIndex; }

    /** Passes the event to the owner synth's MIDI chain as an artificial event; nothing
        without an owner. Audio thread (script callbacks).
    */
    void addEventToOwnerChain (const OrvoEvent& e);

    /** Moves the first pending artificial event with that id in the owner's chain to the
        timestamp; false when none is pending. Audio thread.
    */
    bool setArtificialTimestamp (juce::uint16 eventId, int timestamp);

private:
    int timerSlotIndex = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiProcessor)

    ModulatorSynth* ownerSynth = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiProcessor)
};

} // namespace orvo
