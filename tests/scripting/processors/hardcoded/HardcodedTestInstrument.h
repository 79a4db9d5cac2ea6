#pragma once

#include "engine/modules/ModuleTypes.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/processors/hardcoded/HardcodedScriptFactoryType.h"
#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <vector>

namespace orvo::testing
{

/** A sine generator that keeps every event its MIDI chain hands to the voices, with the
    sample position counted from the first block: what the hardcoded processors played.
*/
class RecordingSine  : public SineSynth
{
public:
    struct Recorded
    {
        OrvoEvent event;
        juce::int64 position;
    };

    RecordingSine (MainController* mc, const juce::String& id)
        : SineSynth (mc, id, 8)
    {
        recorded.reserve (4096);
    }

    void preprocessBuffer (const OrvoEventBuffer& inputEvents, int numSamples) override
    {
        SineSynth::preprocessBuffer (inputEvents, numSamples);

        OrvoEventBuffer::Iterator it (getEventBuffer());

        while (auto* e = it.getNextEventPointer (true, false))
            if (recorded.size() < recorded.capacity())
                recorded.push_back ({ *e, samplesDone + e->getTimeStamp() });

        samplesDone += numSamples;
    }

    std::vector<Recorded> getNoteOns() const
    {
        std::vector<Recorded> result;

        for (const auto& r : recorded)
            if (r.event.isNoteOn())
                result.push_back (r);

        return result;
    }

    /** The position of the note-off with that event id, -1 when none came. */
    juce::int64 getNoteOffPosition (int eventId) const
    {
        for (const auto& r : recorded)
            if (r.event.isNoteOff() && r.event.getEventId() == eventId)
                return r.position;

        return -1;
    }

    /** The note-ons whose event id never got a note-off: notes left hanging. */
    std::vector<Recorded> getNotesWithoutNoteOff() const
    {
        std::vector<Recorded> result;

        for (const auto& r : recorded)
            if (r.event.isNoteOn() && getNoteOffPosition (r.event.getEventId()) < 0)
                result.push_back (r);

        return result;
    }

    std::vector<Recorded> recorded;
    juce::int64 samplesDone = 0;
};

/** An instrument with one recording sine generator whose MIDI chain creates the hardcoded
    processors through its factory, by type id.
*/
struct HardcodedTestInstrument
{
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    HardcodedTestInstrument()
    {
        registerModuleTypes();
        registerHardcodedScriptTypes();

        sine = new RecordingSine (&instrument, "Sine");
        sine->ensureDefaultEnvelope();
        instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);
    }

    /** Creates the processor through the sine's MIDI chain factory and adds it to the chain. */
    HardcodedScriptProcessor* add (const char* type)
    {
        auto* chain = sine->getMidiProcessorChain();
        auto created = chain->getFactoryType()->createFromType (type, juce::String (type) + "1");
        auto* p = dynamic_cast<HardcodedScriptProcessor*> (created.get());

        if (p == nullptr)
            return nullptr;

        chain->getHandler()->add (created.release(), nullptr);
        return p;
    }

    void prepare()
    {
        instrument.prepareToPlay (sampleRate, blockSize);
    }

    juce::AudioSampleBuffer render (const juce::MidiBuffer& midi, int numSamples)
    {
        return instrument.renderInBlocks (midi, numSamples, blockSize);
    }

    TestInstrumentProcessor instrument;
    RecordingSine* sine = nullptr;
};

/** Hands events to a processor directly, as the chain does, and keeps the result. */
inline OrvoEvent process (MidiProcessor& p, OrvoEvent e)
{
    p.processEvent (e);
    return e;
}

inline OrvoEvent noteOn (int note, int velocity = 100, int channel = 1)
{
    return OrvoEvent (OrvoEvent::Type::NoteOn, note, velocity, channel);
}

inline OrvoEvent noteOff (int note, int channel = 1)
{
    return OrvoEvent (OrvoEvent::Type::NoteOff, note, 64, channel);
}

inline OrvoEvent controller (int number, int value, int channel = 1)
{
    return OrvoEvent (OrvoEvent::Type::Controller, number, value, channel);
}

} // namespace orvo::testing
