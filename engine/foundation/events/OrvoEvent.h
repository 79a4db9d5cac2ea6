#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace orvo
{

/** The 16-byte record in which every note, controller, timer tick and fade travels through
    the engine.

    The audio thread converts incoming MIDI into these records; MIDI processors and scripts
    change, ignore or add them, and sound generators, modulators and voices read them. The
    record is a plain value: copied by value, never heap-allocated, never holding a pointer.
    Besides the MIDI kinds it carries engine-only kinds (fades, timer ticks) and fields (the
    event id that ties a note-off to its note-on, transpose, gain, detune, start offset and
    the ignored and artificial flags).

    Every accessor is inline and allocation-free, so it may be used on the audio thread. Only
    the text forms and the juce::MidiMessage conversions build objects that may allocate.
*/
class OrvoEvent
{
public:
    enum class Type : std::uint8_t
    {
        Empty = 0,
        NoteOn,
        NoteOff,
        Controller,
        PitchBend,
        Aftertouch,
        AllNotesOff,
        SongPosition,
        MidiStart,
        MidiStop,
        VolumeFade,
        PitchFade,
        TimerEvent,
        ProgramChange
    };

    /** The largest timestamp a record can hold (30 bits). */
    static constexpr int maxTimeStamp = 0x3FFFFFFF;

    static constexpr int minGain = -100;
    static constexpr int maxGain = 36;

    /** The controller numbers reported for the kinds that have none of their own. */
    static constexpr int pitchBendControllerNumber = 128;
    static constexpr int aftertouchControllerNumber = 129;

    //==============================================================================
    /** An all-zero record: type Empty, channel 0, timestamp 0, no flags. */
    OrvoEvent() noexcept = default;

    /** A record of the given kind; every other field is 0. Each argument is stored as an
        unsigned byte.
    */
    OrvoEvent (Type eventType, int noteOrControllerNumber, int velocityOrValue, int midiChannel) noexcept
        : type (eventType),
          channel ((std::uint8_t) midiChannel),
          number ((std::uint8_t) noteOrControllerNumber),
          value ((std::uint8_t) velocityOrValue)
    {
    }

    OrvoEvent (const OrvoEvent&) noexcept = default;
    OrvoEvent& operator= (const OrvoEvent&) noexcept = default;

    /** Converts a MIDI message; unsupported messages give an Empty record with timestamp 0.
        The message's time stamp becomes the timestamp (truncated and clamped).
    */
    explicit OrvoEvent (const juce::MidiMessage& message) noexcept;

    /** Converts raw MIDI bytes with the same mapping as the juce::MidiMessage constructor,
        without building a message (so nothing allocates, also for long system-exclusive
        data). Bytes beyond the given size read as 0. Safe on the audio thread.
    */
    static OrvoEvent fromRawMidiData (const std::uint8_t* data, int numBytes, double timeStampInSamples) noexcept;

    /** The MIDI message for this record; engine-only kinds give a default message. The
        timestamp and the engine-only fields are not carried over.
    */
    juce::MidiMessage toMidiMessage() const;

    //==============================================================================
    /** A volume fade for the note with the given id. The fade time (milliseconds, 14 bits)
        is split over number and value; the target gain goes to the gain field.
    */
    static OrvoEvent createVolumeFade (std::uint16_t eventId, int fadeTimeMilliseconds, int targetGainDecibels) noexcept;

    /** A pitch fade for the note with the given id to the given detune. */
    static OrvoEvent createPitchFade (std::uint16_t eventId, int fadeTimeMilliseconds, int coarseSemitones, int fineCents) noexcept;

    /** A tick of the timer with the given index, at the given sample offset in the block. */
    static OrvoEvent createTimerEvent (int timerIndex, int offsetInSamples) noexcept;

    //==============================================================================
    Type getType() const noexcept                       { return type; }
    void setType (Type newType) noexcept                { type = newType; }

    bool isEmpty() const noexcept                       { return type == Type::Empty; }
    bool isNoteOn() const noexcept                      { return type == Type::NoteOn; }
    bool isNoteOff() const noexcept                     { return type == Type::NoteOff; }
    bool isController() const noexcept                  { return type == Type::Controller; }
    bool isPitchBend() const noexcept                   { return type == Type::PitchBend; }
    bool isAftertouch() const noexcept                  { return type == Type::Aftertouch; }
    bool isAllNotesOff() const noexcept                 { return type == Type::AllNotesOff; }
    bool isSongPosition() const noexcept                { return type == Type::SongPosition; }
    bool isMidiStart() const noexcept                   { return type == Type::MidiStart; }
    bool isMidiStop() const noexcept                    { return type == Type::MidiStop; }
    bool isVolumeFade() const noexcept                  { return type == Type::VolumeFade; }
    bool isPitchFade() const noexcept                   { return type == Type::PitchFade; }
    bool isTimerEvent() const noexcept                  { return type == Type::TimerEvent; }
    bool isProgramChange() const noexcept               { return type == Type::ProgramChange; }

    /** MIDI channel 1..16 (0 when the source had none); the timer index of a TimerEvent. */
    int getChannel() const noexcept                     { return channel; }
    void setChannel (int newChannel) noexcept           { channel = (std::uint8_t) newChannel; }

    int getNoteNumber() const noexcept                  { return number; }

    /** Only the low byte of the argument counts; bytes above 127 are stored as 127. */
    void setNoteNumber (int newNoteNumber) noexcept
    {
        const auto lowByte = (std::uint8_t) newNoteNumber;
        number = lowByte > 127 ? (std::uint8_t) 127 : lowByte;
    }

    /** The low byte of the argument as it is, above 127 too: the number byte that script
        controller numbers and poly-aftertouch note numbers write.
    */
    void setNumberByte (int newNumber) noexcept         { number = (std::uint8_t) newNumber; }

    std::uint8_t getVelocity() const noexcept           { return value; }
    void setVelocity (std::uint8_t newVelocity) noexcept { value = newVelocity; }

    /** 128 for PitchBend, 129 for Aftertouch, the number byte for every other kind. */
    int getControllerNumber() const noexcept
    {
        if (type == Type::PitchBend)   return pitchBendControllerNumber;
        if (type == Type::Aftertouch)  return aftertouchControllerNumber;
        return number;
    }

    std::uint8_t getControllerValue() const noexcept    { return value; }
    void setControllerValue (int newValue) noexcept     { value = (std::uint8_t) newValue; }

    /** The 14-bit value 0..16383 held in number (low 7 bits) and value (high 7 bits). */
    int getPitchWheelValue() const noexcept             { return ((int) value << 7) | (int) number; }

    void setPitchWheelValue (int newValue) noexcept
    {
        number = (std::uint8_t) (newValue & 0x7F);
        value  = (std::uint8_t) ((newValue >> 7) & 0x7F);
    }

    /** Semitones added to the note number wherever the sounding pitch is derived. */
    int getTransposeAmount() const noexcept             { return transpose; }
    void setTransposeAmount (int newAmount) noexcept    { transpose = (std::int8_t) newAmount; }

    /** Gain in decibels, -100..36; -100 is silence. The setter clamps into that range. */
    int getGain() const noexcept                        { return gain; }
    void setGain (int newGainDecibels) noexcept         { gain = (std::int8_t) juce::jlimit (minGain, maxGain, newGainDecibels); }

    int getCoarseDetune() const noexcept                { return coarseDetune; }
    void setCoarseDetune (int semitones) noexcept       { coarseDetune = (std::int8_t) semitones; }

    int getFineDetune() const noexcept                  { return fineDetune; }
    void setFineDetune (int cents) noexcept             { fineDetune = (std::int8_t) cents; }

    /** The pitch factor of the detune fields: exactly 1.0 without detune. */
    double getPitchFactorFromEvent() const noexcept
    {
        if (coarseDetune == 0 && fineDetune == 0)
            return 1.0;

        return std::pow (2.0, ((double) fineDetune / 100.0 + (double) coarseDetune) / 12.0);
    }

    /** The frequency of the transposed note number, multiplied by the detune factor. */
    double getFrequency() const noexcept
    {
        return juce::MidiMessage::getMidiNoteInHertz ((int) number + (int) transpose, 440.0)
                 * getPitchFactorFromEvent();
    }

    std::uint16_t getEventId() const noexcept           { return eventId; }
    void setEventId (std::uint16_t newEventId) noexcept { eventId = newEventId; }

    /** Samples to skip at the start of the voice; the setter keeps the low 16 bits. */
    int getStartOffset() const noexcept                 { return startOffset; }
    void setStartOffset (int newOffset) noexcept        { startOffset = (std::uint16_t) newOffset; }

    //==============================================================================
    /** The timestamp in samples, 0..maxTimeStamp. */
    int getTimeStamp() const noexcept                   { return (int) (timeStampWord & timeStampMask); }

    /** Clamps into 0..maxTimeStamp; the flags are kept. */
    void setTimeStamp (int newTimeStamp) noexcept       { storeTimeStamp ((std::int64_t) newTimeStamp); }

    /** Adds the delta and clamps into 0..maxTimeStamp; the flags are kept. */
    void addToTimeStamp (int delta) noexcept            { storeTimeStamp ((std::int64_t) getTimeStamp() + delta); }

    bool isIgnored() const noexcept                     { return (timeStampWord & ignoredFlag) != 0; }

    void ignoreEvent (bool shouldBeIgnored) noexcept
    {
        if (shouldBeIgnored)
            timeStampWord |= ignoredFlag;
        else
            timeStampWord &= ~ignoredFlag;
    }

    bool isArtificial() const noexcept                  { return (timeStampWord & artificialFlag) != 0; }

    /** Marks the record as made by the engine or a script; nothing clears the mark. */
    void setArtificial() noexcept                       { timeStampWord |= artificialFlag; }

    //==============================================================================
    /** The name of this record's kind, "Undefined" for unknown type bytes. */
    juce::String getTypeAsString() const                { return getTypeString (type); }

    /** The name of a kind, "Undefined" for unknown type bytes. */
    static juce::String getTypeString (Type eventType);

    /** A one-line description of the record for logs and consoles. */
    juce::String toDebugString() const;

    //==============================================================================
    /** True when all 16 bytes are equal, id, timestamp and flags included. */
    bool operator== (const OrvoEvent& other) const noexcept
    {
        std::uint64_t a[2], b[2];
        std::memcpy (a, this, sizeof (a));
        std::memcpy (b, &other, sizeof (b));
        return a[0] == b[0] && a[1] == b[1];
    }

    bool operator!= (const OrvoEvent& other) const noexcept { return ! operator== (other); }

    /** True when kind, sounding note number (number + transpose) and value are equal. */
    bool hasSameNoteAndValue (const OrvoEvent& other) const noexcept
    {
        return type == other.type
            && (int) number + (int) transpose == (int) other.number + (int) other.transpose
            && value == other.value;
    }

    void swapWith (OrvoEvent& other) noexcept           { std::swap (*this, other); }

    /** Sets all 16 bytes to 0. */
    void clear() noexcept                               { *this = OrvoEvent(); }

private:
    //==============================================================================
    static constexpr std::uint32_t timeStampMask  = 0x3FFFFFFFu;
    static constexpr std::uint32_t ignoredFlag    = 0x40000000u;
    static constexpr std::uint32_t artificialFlag = 0x80000000u;

    void storeTimeStamp (std::int64_t newTimeStamp) noexcept
    {
        const auto clamped = (std::uint32_t) juce::jlimit ((std::int64_t) 0, (std::int64_t) maxTimeStamp, newTimeStamp);
        timeStampWord = (timeStampWord & ~timeStampMask) | clamped;
    }

    //==============================================================================
    Type type = Type::Empty;
    std::uint8_t channel = 0;
    std::uint8_t number = 0;
    std::uint8_t value = 0;

    std::int8_t transpose = 0;
    std::int8_t gain = 0;
    std::int8_t coarseDetune = 0;
    std::int8_t fineDetune = 0;

    std::uint16_t eventId = 0;
    std::uint16_t startOffset = 0;

    // bits 0..29 timestamp, bit 30 ignored, bit 31 artificial
    std::uint32_t timeStampWord = 0;
};

static_assert (sizeof (OrvoEvent) == 16, "The event record must stay 16 bytes");
static_assert (std::is_trivially_copyable_v<OrvoEvent>, "The event record is copied as raw bytes");
static_assert (std::is_standard_layout_v<OrvoEvent>, "The event record is compared as raw bytes");

} // namespace orvo
