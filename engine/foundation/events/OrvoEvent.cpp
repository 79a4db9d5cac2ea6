/*
 * Translates between MIDI data and the event record, builds the engine's own fade and timer
 * records, and renders records as text. The message constructor hands its bytes to
 * fromRawMidiData(), which picks a type from the status byte, masks the data bytes and clamps the
 * timestamp; toMidiMessage() goes the other way by switching on the type. The fade and timer
 * factories reuse the number, value and channel bytes for fade times and timer indexes, so those
 * bytes must be read according to the type.
 */
#include "engine/foundation/events/OrvoEvent.h"

namespace orvo
{

namespace
{
    // getTypeString() indexes this table with the numeric value of OrvoEvent::Type, so the order
    // must match the enum: PitchBend is 4 and finds the fifth name.
    const char* const typeNames[] =
    {
        "Empty",
        "NoteOn",
        "NoteOff",
        "Controller",
        "PitchBend",
        "Aftertouch",
        "AllNotesOff",
        "SongPosition",
        "MidiStart",
        "MidiStop",
        "VolumeFade",
        "PitchFade",
        "TimerEvent",
        "ProgramChange"
    };

    const char* const undefinedTypeName = "Undefined";

    const char* const numberLabel    = ", Number: ";
    const char* const valueLabel     = ", Value: ";
    const char* const channelLabel   = ", Channel: ";
    const char* const timeStampLabel = ", Timestamp: ";
    const char* const eventIdLabel   = ", Event ID: ";
    const char* const artificialText = ", artficial";
    const char* const ignoredText    = ", ignored";

    // The time stamp is clamped before the conversion to int, so huge or NaN values can't
    // overflow it.
    int clampMessageTimeStamp (double timeStamp) noexcept
    {
        // The negated comparison also catches NaN, for which every comparison is false; testing
        // timeStamp <= 0.0 would let NaN through to the cast.
        if (! (timeStamp > 0.0))
            return 0;

        if (timeStamp >= (double) OrvoEvent::maxTimeStamp)
            return OrvoEvent::maxTimeStamp;

        return (int) timeStamp;
    }
}

//==============================================================================
OrvoEvent::OrvoEvent (const juce::MidiMessage& message) noexcept
    : OrvoEvent (fromRawMidiData (message.getRawData(), message.getRawDataSize(), message.getTimeStamp()))
{
}

OrvoEvent OrvoEvent::fromRawMidiData (const std::uint8_t* data, int numBytes, double timeStampInSamples) noexcept
{
    OrvoEvent e;

    if (data == nullptr || numBytes <= 0)
        return e;

    // A short message has no bytes to read past its end: missing data bytes count as 0.
    const auto byteAt = [data, numBytes] (int index) -> std::uint8_t
    {
        return index < numBytes ? data[index] : (std::uint8_t) 0;
    };

    const auto status = byteAt (0);
    // The high nibble selects the kind and the low nibble the channel: 0x93 gives kind 0x90 and
    // channel 4.
    const auto kind = status & 0xF0;

    // A note-on with velocity 0 is a note-off in MIDI, so the bytes 90 3C 00 fail this test and
    // become a NoteOff for note 60 in the next branch. A message cut off after the note number
    // ends up there too, as its missing velocity reads as 0.
    if (kind == 0x90 && byteAt (2) != 0)                 e.type = Type::NoteOn;
    else if (kind == 0x80 || kind == 0x90)               e.type = Type::NoteOff;
    else if (kind == 0xE0)                               e.type = Type::PitchBend;
    else if (kind == 0xB0)                               e.type = Type::Controller;
    else if (kind == 0xD0 || kind == 0xA0)               e.type = Type::Aftertouch;
    else if (kind == 0xC0)                               e.type = Type::ProgramChange;
    else                                                 return e;

    // Data bytes carry seven bits: a malformed byte from a host or a file would otherwise
    // give note numbers above 127, which every per-note table on the audio thread trusts.
    e.channel = (std::uint8_t) ((status & 0x0F) + 1);
    // Pitch bend sends its low seven bits first, which is the layout getPitchWheelValue() expects:
    // E0 00 40 gives number 0 and value 64, or 64 * 128 = 8192, the centre position.
    e.number = (std::uint8_t) (byteAt (1) & 0x7F);
    e.value = (std::uint8_t) (byteAt (2) & 0x7F);

    // channel pressure has a single data byte: number and value both hold the pressure
    if (kind == 0xD0)
        e.value = e.number;

    e.setTimeStamp (clampMessageTimeStamp (timeStampInSamples));
    return e;
}

juce::MidiMessage OrvoEvent::toMidiMessage() const
{
    const auto midiChannel = (int) channel;

    switch (type)
    {
        // The transpose is folded into the note number, as a MIDI message has no field for it:
        // note 60 with transpose -12 goes out as 48. Note-offs add it as well, so that they match
        // their note-on if both records carry the same transpose.
        case Type::NoteOn:        return juce::MidiMessage::noteOn (midiChannel, (int) number + (int) transpose, (juce::uint8) value);
        case Type::NoteOff:       return juce::MidiMessage::noteOff (midiChannel, (int) number + (int) transpose);
        case Type::Controller:    return juce::MidiMessage::controllerEvent (midiChannel, number, value);
        case Type::PitchBend:     return juce::MidiMessage::pitchWheel (midiChannel, getPitchWheelValue());
        case Type::Aftertouch:    return juce::MidiMessage::aftertouchChange (midiChannel, number, value);
        case Type::AllNotesOff:   return juce::MidiMessage::allNotesOff (midiChannel);
        // A program change has one data byte, so a converted two-byte message has value 0 and the
        // 14-bit value equals the program number.
        case Type::ProgramChange: return juce::MidiMessage::programChange (midiChannel, getPitchWheelValue());

        case Type::Empty:
        case Type::SongPosition:
        case Type::MidiStart:
        case Type::MidiStop:
        case Type::VolumeFade:
        case Type::PitchFade:
        case Type::TimerEvent:
        default:                  return {};
    }
}

//==============================================================================
OrvoEvent OrvoEvent::createVolumeFade (std::uint16_t eventIdToFade, int fadeTimeMilliseconds, int targetGainDecibels) noexcept
{
    OrvoEvent e (Type::VolumeFade, 0, 0, 1);
    // The time is split into two 7-bit halves: 1000 ms becomes value 7 and number 104 (7 * 128 +
    // 104), and getPitchWheelValue() joins them again. Bits above the fourteenth are lost, so
    // 16383 ms is the longest time that fits.
    e.setPitchWheelValue (fadeTimeMilliseconds);
    e.eventId = eventIdToFade;
    e.setGain ((int) (std::int8_t) targetGainDecibels);
    e.setArtificial();
    return e;
}

OrvoEvent OrvoEvent::createPitchFade (std::uint16_t eventIdToFade, int fadeTimeMilliseconds, int coarseSemitones, int fineCents) noexcept
{
    OrvoEvent e (Type::PitchFade, 0, 0, 1);
    e.setPitchWheelValue (fadeTimeMilliseconds);
    e.eventId = eventIdToFade;
    e.setCoarseDetune (coarseSemitones);
    e.setFineDetune (fineCents);
    e.setArtificial();
    return e;
}

OrvoEvent OrvoEvent::createTimerEvent (int timerIndex, int offsetInSamples) noexcept
{
    // The index travels in the channel byte, so getChannel() returns it and 255 is the highest
    // index that fits.
    OrvoEvent e (Type::TimerEvent, 0, 0, timerIndex);
    e.setTimeStamp (offsetInSamples);
    e.setArtificial();
    return e;
}

//==============================================================================
juce::String OrvoEvent::getTypeString (Type eventType)
{
    // The enum's underlying type is unsigned, so the upper bound is the one check needed for type
    // bytes outside the enum.
    const auto index = (size_t) eventType;

    if (index < std::size (typeNames))
        return typeNames[index];

    return undefinedTypeName;
}

juce::String OrvoEvent::toDebugString() const
{
    // Transpose, gain, detune and start offset are left out, so records that differ in those
    // fields alone give the same text.
    juce::String s;
    s << getTypeAsString()
      << numberLabel << (int) number
      << valueLabel << (int) value
      << channelLabel << (int) channel
      << timeStampLabel << getTimeStamp()
      << eventIdLabel << (int) eventId;

    if (isArtificial())
        s << artificialText;

    if (isIgnored())
        s << ignoredText;

    return s;
}

} // namespace orvo
