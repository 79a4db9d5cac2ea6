/*
 * Gives MIDI processors their common icon and the route by which events they create reach the
 * chain of their owner synth. The two routing calls look the chain up through the owner each time,
 * so they do nothing while the owner or its chain is null.
 */
#include "engine/processors/midi/MidiProcessor.h"

#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynth.h"

namespace orvo
{

MidiProcessor::MidiProcessor (MainController* mc, const juce::String& processorId)
    : Processor (mc, processorId, 1)
{
}

MidiProcessor::~MidiProcessor()
{
    masterReference.clear();
}

juce::Path MidiProcessor::getIcon() const
{
    // A MIDI socket: the round body with its five pins and the key notch.
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
    // The even-odd rule leaves the pins and the notch as holes: they lie wholly inside the body,
    // so their areas are covered twice.
    p.setUsingNonZeroWinding (false);

    constexpr float pinSize = 12.0f;
    const juce::Point<float> pins[] = { { 19.0f, 44.0f }, { 27.0f, 24.0f }, { 44.0f, 15.0f },
                                        { 61.0f, 24.0f }, { 69.0f, 44.0f } };

    for (auto pin : pins)
        p.addEllipse (pin.x, pin.y, pinSize, pinSize);

    p.addRectangle (42.0f, 80.0f, 16.0f, 12.0f);
    return p;
}

void MidiProcessor::addEventToOwnerChain (const OrvoEvent& e)
{
    if (ownerSynth != nullptr)
        if (auto* chain = ownerSynth->getMidiProcessorChain())
            chain->addArtificialEvent (e);
}

bool MidiProcessor::setArtificialTimestamp (juce::uint16 eventId, int timestamp)
{
    if (ownerSynth != nullptr)
        if (auto* chain = ownerSynth->getMidiProcessorChain())
            return chain->setArtificialTimestamp (eventId, timestamp);

    return false;
}

} // namespace orvo
