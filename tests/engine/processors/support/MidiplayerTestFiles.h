#pragma once

#include "engine/processors/midi/sequence/OrvoMidiSequence.h"

#include <initializer_list>

namespace orvo::testing::midiplayer
{

/** A note of a test track, in ticks. */
struct Note
{
    int number;
    double onTick;
    double offTick;
    int channel = 1;
    float velocity = 100.0f / 127.0f;
};

/** A one-track MIDI file of the notes at the resolution, with matched pairs. */
inline juce::MidiFile makeFile (std::initializer_list<Note> notes, int ticksPerQuarter = 960)
{
    juce::MidiMessageSequence track;

    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (n.channel, n.number, n.velocity), n.onTick);
        track.addEvent (juce::MidiMessage::noteOff (n.channel, n.number), n.offTick);
    }

    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);
    return file;
}

/** A sequence loaded from a 960-tick file of the notes. */
inline OrvoMidiSequence::Ptr sequenceFrom (std::initializer_list<Note> notes)
{
    OrvoMidiSequence::Ptr s (new OrvoMidiSequence());
    s->loadFrom (makeFile (notes));
    return s;
}

/** The output of a command-line tool run on a file, or an empty string when the tool is not
    on the PATH.
*/
inline juce::String runTool (const juce::String& toolName, const juce::File& file)
{
    const auto searchPath = juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    bool found = false;

    for (const auto& dir : searchPath)
        found = found || juce::File (dir).getChildFile (toolName).existsAsFile();

    if (! found)
        return {};

    juce::ChildProcess process;

    if (! process.start (juce::StringArray { toolName, file.getFullPathName() }))
        return {};

    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (5000);
    return output;
}

} // namespace orvo::testing::midiplayer
