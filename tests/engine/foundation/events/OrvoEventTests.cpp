/*
 * Pins down the 16-byte event record: how MIDI messages become records and go back, how setters
 * limit their arguments, and how records compare, swap and print. Much of it is table-driven, with
 * a trace or message naming the failing row. Equality spans the whole record, flags and offsets
 * included, so a single EXPECT_EQ on two records also catches stray bits. The time stamp and the
 * ignored and artificial flags are tested together, since writing one must leave the others
 * intact.
 */
#include "engine/foundation/events/OrvoEvent.h"

#include <gtest/gtest.h>

#include <vector>

using orvo::OrvoEvent;
using Type = OrvoEvent::Type;

namespace
{
    // Builds a message from literal bytes, so a test controls the exact status byte, such as 0x93
    // with velocity 0. The message copies the data, so the local vector may go away on return.
    juce::MidiMessage rawMessage (std::initializer_list<int> bytes, double timeStamp = 0.0)
    {
        std::vector<juce::uint8> data;

        for (auto b : bytes)
            data.push_back ((juce::uint8) b);

        return juce::MidiMessage (data.data(), (int) data.size(), timeStamp);
    }

    // Copies the bytes into a vector so that EXPECT_EQ compares both length and content. The time
    // stamp is not part of the result.
    std::vector<juce::uint8> bytesOf (const juce::MidiMessage& m)
    {
        return { m.getRawData(), m.getRawData() + m.getRawDataSize() };
    }
}

TEST (OrvoEvent, IsASixteenByteAllZeroValueByDefault)
{
    static_assert (sizeof (OrvoEvent) == 16);

    const OrvoEvent e;
    const juce::uint8 zeros[16] = {};

    // Comparing raw memory also covers bytes that no getter reads; the size assertion above keeps
    // the array and the record equally long.
    EXPECT_EQ (std::memcmp (&e, zeros, sizeof (zeros)), 0);
    EXPECT_TRUE (e.isEmpty());
}

TEST (OrvoEvent, ConvertsMidiMessagesByKind)
{
    struct Case
    {
        const char* description;
        juce::MidiMessage message;
        Type type;
        int number, value, channel;
    };

    // The channel is the low nibble of the status byte plus one, so 0x93 gives 4. A pitch wheel
    // value splits into 7-bit halves, low half in the number: 8193 = 64 * 128 + 1 gives number 1
    // and value 64. Channel pressure has one data byte, which fills both fields. Unsupported kinds
    // leave even the channel at 0.
    const Case cases[] =
    {
        { "note-on",                      juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100),  Type::NoteOn,        60,   100,  1 },
        { "note-on with velocity 0",      rawMessage ({ 0x93, 64, 0 }),                           Type::NoteOff,       64,   0,    4 },
        { "note-off",                     rawMessage ({ 0x81, 61, 40 }),                          Type::NoteOff,       61,   40,   2 },
        { "pitch wheel",                  juce::MidiMessage::pitchWheel (3, 8193),               Type::PitchBend,     1,    64,   3 },
        { "all notes off controller",     juce::MidiMessage::allNotesOff (1),                    Type::Controller,    123,  0,    1 },
        { "all sound off controller",     juce::MidiMessage::allSoundOff (16),                   Type::Controller,    120,  0,    16 },
        { "channel pressure",             juce::MidiMessage::channelPressureChange (1, 0x3F),    Type::Aftertouch,    0x3F, 0x3F, 1 },
        { "polyphonic aftertouch",        juce::MidiMessage::aftertouchChange (2, 60, 90),       Type::Aftertouch,    60,   90,   2 },
        { "program change",               juce::MidiMessage::programChange (5, 7),               Type::ProgramChange, 7,    0,    5 },
        { "system exclusive",             juce::MidiMessage::createSysExMessage ("abc", 3),      Type::Empty,         0,    0,    0 },
        { "clock",                        juce::MidiMessage::midiClock(),                        Type::Empty,         0,    0,    0 },
        { "start",                        juce::MidiMessage::midiStart(),                        Type::Empty,         0,    0,    0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const OrvoEvent e (c.message);

        EXPECT_EQ (e.getType(), c.type);
        EXPECT_EQ (e.getNoteNumber(), c.number);
        EXPECT_EQ ((int) e.getVelocity(), c.value);
        EXPECT_EQ (e.getChannel(), c.channel);
        EXPECT_EQ (e.getEventId(), 0);
        EXPECT_FALSE (e.isArtificial());
        EXPECT_FALSE (e.isIgnored());
    }
}

TEST (OrvoEvent, UnsupportedMessageBecomesEmptyRecordWhateverItsTimeStamp)
{
    const OrvoEvent e (juce::MidiMessage::midiClock().withTimeStamp (500.0));
    // Equality would expose a 500 left in the time stamp, which isEmpty() alone might not show.
    EXPECT_EQ (e, OrvoEvent());
}

TEST (OrvoEvent, MessageTimeStampIsTruncatedAndClampedToThirtyBits)
{
    // The limit is 2^30 - 1 = 1073741823. 2.0e9 exceeds it but still fits an int, whereas 1.0e12
    // doesn't, so the clamp has to come before the conversion to int.
    const struct { double timeStamp; int expected; } cases[] =
    {
        { -5.7,          0 },
        { 12.9,          12 },
        { 2.0e9,         OrvoEvent::maxTimeStamp },
        { 1.0e12,        OrvoEvent::maxTimeStamp },
        { 300000000.0,   300000000 },     // above 2^28: all 30 bits read back
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.timeStamp);
        const OrvoEvent e (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100).withTimeStamp (c.timeStamp));
        EXPECT_EQ (e.getTimeStamp(), c.expected);
        // A time too large for its 30 bits must not show up as a flag.
        EXPECT_FALSE (e.isIgnored());
        EXPECT_FALSE (e.isArtificial());
    }
}

TEST (OrvoEvent, ShortMessagesReadMissingDataBytesAsZero)
{
    const juce::uint8 truncatedNoteOn[] = { 0x90, 60 };
    const auto e = OrvoEvent::fromRawMidiData (truncatedNoteOn, 2, 0.0);

    // The missing velocity reads as 0, and a note-on with velocity 0 counts as a note-off.
    EXPECT_TRUE (e.isNoteOff());
    EXPECT_EQ (e.getNoteNumber(), 60);
    EXPECT_EQ (e.getVelocity(), 0);

    // The length decides, not the pointer: with 0 bytes the status byte isn't used either.
    EXPECT_TRUE (OrvoEvent::fromRawMidiData (truncatedNoteOn, 0, 0.0).isEmpty());
}

TEST (OrvoEvent, DataBytesAboveSevenBitsKeepOnlyTheirLowSevenBits)
{
    struct Case { juce::uint8 bytes[3]; int number, value; };

    // A malformed note number of 200 would index past every 128-entry note table.
    const Case cases[] = {
        { { 0x90, 0xC8, 0x40 }, 0x48, 0x40 },
        { { 0x80, 0xFF, 0xFF }, 0x7F, 0x7F },
        { { 0xB0, 0x81, 0x90 }, 0x01, 0x10 },
    };

    for (const auto& c : cases)
    {
        // Masking with 0x7F turns 0xC8 (200) into 0x48 (72) and 0x90 into 0x10. It applies to data
        // bytes only, as the status byte needs its high bit.
        const auto e = OrvoEvent::fromRawMidiData (c.bytes, 3, 0.0);
        EXPECT_EQ (e.getNoteNumber(), c.number);
        EXPECT_EQ ((int) e.getVelocity(), c.value);
    }
}

TEST (OrvoEvent, ConvertsBackToMidiMessages)
{
    auto transposedNoteOn = OrvoEvent (Type::NoteOn, 60, 100, 2);
    transposedNoteOn.setTransposeAmount (-12);
    // Gain has no place in a MIDI message: the expected velocity stays 100, while the transpose
    // does change the note, 60 - 12 = 48.
    transposedNoteOn.setGain (-20);

    auto transposedNoteOff = OrvoEvent (Type::NoteOff, 60, 64, 2);
    transposedNoteOff.setTransposeAmount (3);

    auto pitchBend = OrvoEvent (Type::PitchBend, 0, 0, 3);
    // This overwrites the zero number and value given above: 16383 = 127 * 128 + 127, hence two
    // bytes of 0x7F.
    pitchBend.setPitchWheelValue (16383);

    const struct
    {
        const char* description;
        OrvoEvent event;
        std::vector<juce::uint8> expected;
    }
    // The way back isn't a mirror of the way in. A note-off loses its velocity, channel pressure
    // returns as polyphonic aftertouch (0xA0), and AllNotesOff becomes controller 123. A program
    // change has a single data byte, so its value 3 is dropped. Kinds without a MIDI form give the
    // same bytes as a default-constructed message.
    cases[] =
    {
        { "note-on, transposed",              transposedNoteOn,                                                    { 0x91, 48, 100 } },
        { "note-off, transposed, no velocity", transposedNoteOff,                                                  { 0x81, 63, 0 } },
        { "controller",                       OrvoEvent (Type::Controller, 7, 99, 1),                              { 0xB0, 7, 99 } },
        { "pitch bend",                       pitchBend,                                                           { 0xE2, 0x7F, 0x7F } },
        { "aftertouch from channel pressure", OrvoEvent (juce::MidiMessage::channelPressureChange (1, 0x3F)),      { 0xA0, 0x3F, 0x3F } },
        { "all notes off",                    OrvoEvent (Type::AllNotesOff, 0, 0, 1),                              { 0xB0, 123, 0 } },
        { "program change",                   OrvoEvent (Type::ProgramChange, 9, 3, 4),                            { 0xC3, 9 } },
        { "volume fade",                      OrvoEvent::createVolumeFade (5, 100, -6),                            bytesOf (juce::MidiMessage()) },
        { "timer event",                      OrvoEvent::createTimerEvent (1, 0),                                  bytesOf (juce::MidiMessage()) },
        { "undefined type",                   OrvoEvent ((Type) 200, 1, 2, 3),                                     bytesOf (juce::MidiMessage()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (bytesOf (c.event.toMidiMessage()), c.expected);
    }
}

TEST (OrvoEvent, SettersClampIntoTheirRanges)
{
    // The results match a cast to 8 bits followed by a cap at 127: 256 wraps to 0, while -1 wraps
    // to 255 and is then capped.
    const struct { int argument, expected; } noteCases[] = { { 60, 60 }, { 127, 127 }, { 200, 127 }, { 256, 0 }, { -1, 127 } };

    for (const auto& c : noteCases)
    {
        OrvoEvent e;
        e.setNoteNumber (c.argument);
        EXPECT_EQ (e.getNoteNumber(), c.expected) << "note number " << c.argument;
    }

    const struct { int argument, expected; } gainCases[] = { { -120, -100 }, { -100, -100 }, { -6, -6 }, { 36, 36 }, { 50, 36 } };

    for (const auto& c : gainCases)
    {
        OrvoEvent e;
        e.setGain (c.argument);
        EXPECT_EQ (e.getGain(), c.expected) << "gain " << c.argument;
    }

    OrvoEvent e;
    e.setStartOffset (70000);
    // The start offset wraps instead of clamping: 70000 - 65536 = 4464.
    EXPECT_EQ (e.getStartOffset(), 70000 & 0xFFFF);
}

TEST (OrvoEvent, TimeStampWritesClampAndKeepBothFlags)
{
    OrvoEvent e (Type::NoteOn, 60, 100, 1);
    e.ignoreEvent (true);
    e.setArtificial();

    // Captures by reference, so each call looks at the record as the latest write left it.
    const auto expectFlagsKept = [&e]
    {
        EXPECT_TRUE (e.isIgnored());
        EXPECT_TRUE (e.isArtificial());
    };

    e.setTimeStamp (100);
    // 100 - 1000 is negative and must end at 0, without borrowing from the flags.
    e.addToTimeStamp (-1000);
    EXPECT_EQ (e.getTimeStamp(), 0);
    expectFlagsKept();

    e.setTimeStamp (-3);
    EXPECT_EQ (e.getTimeStamp(), 0);
    expectFlagsKept();

    e.setTimeStamp (std::numeric_limits<int>::max());
    EXPECT_EQ (e.getTimeStamp(), OrvoEvent::maxTimeStamp);
    expectFlagsKept();

    // The record already holds the maximum, so this sum goes beyond the range of int; it must
    // still clamp rather than wrap to a negative time.
    e.addToTimeStamp (std::numeric_limits<int>::max());
    EXPECT_EQ (e.getTimeStamp(), OrvoEvent::maxTimeStamp);
    expectFlagsKept();

    e.setTimeStamp (128);
    e.addToTimeStamp (72);
    EXPECT_EQ (e.getTimeStamp(), 200);
    expectFlagsKept();

    // Clearing one flag must leave the other flag and the time alone.
    e.ignoreEvent (false);
    EXPECT_FALSE (e.isIgnored());
    EXPECT_TRUE (e.isArtificial());
    EXPECT_EQ (e.getTimeStamp(), 200);
}

TEST (OrvoEvent, ControllerNumberNamesPitchBendAndAftertouch)
{
    // 128 and 129 lie just past the MIDI controller range of 0 to 127, so they can't collide with
    // a real controller. The stored number, 5, is ignored for these two kinds.
    EXPECT_EQ (OrvoEvent (Type::PitchBend, 5, 6, 1).getControllerNumber(), 128);
    EXPECT_EQ (OrvoEvent (Type::Aftertouch, 5, 6, 1).getControllerNumber(), 129);
    EXPECT_EQ (OrvoEvent (Type::Controller, 5, 6, 1).getControllerNumber(), 5);
}

TEST (OrvoEvent, PitchFactorAndFrequencyApplyTransposeAndDetune)
{
    // Transposing selects another note and so changes only the frequency; detuning changes the
    // pitch factor as well. Fine detune is in cents, 100 to a semitone. In the last row 81 - 12 =
    // 69 gives 440 Hz, which the -50 cents then lower by half a semitone.
    const struct
    {
        int note, transpose, coarse, fine;
        double factor, frequency;
    }
    cases[] =
    {
        { 69, 0,   0,  0,     1.0, 440.0 },
        { 69, 12,  0,  0,     1.0, 880.0 },
        { 69, 0,   12, 0,     2.0, 880.0 },
        { 69, 0,   -12, 0,    0.5, 220.0 },
        { 57, 0,   0,  100,   std::pow (2.0, 1.0 / 12.0), 220.0 * std::pow (2.0, 1.0 / 12.0) },
        { 81, -12, 0,  -50,   std::pow (2.0, -0.5 / 12.0), 440.0 * std::pow (2.0, -0.5 / 12.0) },
    };

    for (const auto& c : cases)
    {
        OrvoEvent e (Type::NoteOn, c.note, 100, 1);
        e.setTransposeAmount (c.transpose);
        e.setCoarseDetune (c.coarse);
        e.setFineDetune (c.fine);

        SCOPED_TRACE (e.toDebugString());
        EXPECT_DOUBLE_EQ (e.getPitchFactorFromEvent(), c.factor);
        EXPECT_NEAR (e.getFrequency(), c.frequency, 1.0e-9);
    }
}

TEST (OrvoEvent, FactoriesMakeArtificialFadesAndTimerTicks)
{
    // 20000 doesn't fit 14 bits: 20000 - 16384 = 3616 = 28 * 128 + 32, which gives the number 32
    // and the value 28 below.
    const auto volumeFade = OrvoEvent::createVolumeFade (5, 20000, -100);
    EXPECT_TRUE (volumeFade.isVolumeFade());
    EXPECT_EQ (volumeFade.getChannel(), 1);
    EXPECT_EQ (volumeFade.getEventId(), 5);
    EXPECT_EQ (volumeFade.getNoteNumber(), 32);   // the fade time keeps its low 14 bits
    EXPECT_EQ (volumeFade.getVelocity(), 28);
    EXPECT_EQ (volumeFade.getPitchWheelValue(), 20000 & 0x3FFF);
    EXPECT_EQ (volumeFade.getGain(), -100);
    EXPECT_EQ (volumeFade.getTimeStamp(), 0);
    EXPECT_TRUE (volumeFade.isArtificial());
    EXPECT_FALSE (volumeFade.isIgnored());

    // The factory keeps to the same upper gain limit of 36 as setGain.
    EXPECT_EQ (OrvoEvent::createVolumeFade (1, 10, 60).getGain(), 36);

    // A pitch fade carries its target in the two detune fields and its time where a volume fade
    // has it; the gain stays 0.
    const auto pitchFade = OrvoEvent::createPitchFade (9, 300, -7, 25);
    EXPECT_TRUE (pitchFade.isPitchFade());
    EXPECT_EQ (pitchFade.getEventId(), 9);
    EXPECT_EQ (pitchFade.getPitchWheelValue(), 300);
    EXPECT_EQ (pitchFade.getCoarseDetune(), -7);
    EXPECT_EQ (pitchFade.getFineDetune(), 25);
    EXPECT_EQ (pitchFade.getGain(), 0);
    EXPECT_TRUE (pitchFade.isArtificial());

    // A negative time becomes 0, as with setTimeStamp.
    const auto timer = OrvoEvent::createTimerEvent (3, -10);
    EXPECT_TRUE (timer.isTimerEvent());
    EXPECT_EQ (timer.getChannel(), 3);
    EXPECT_EQ (timer.getTimeStamp(), 0);
    EXPECT_TRUE (timer.isArtificial());
    EXPECT_EQ (OrvoEvent::createTimerEvent (0, 256).getTimeStamp(), 256);
}

TEST (OrvoEvent, EqualityComparesAllSixteenBytes)
{
    OrvoEvent a (Type::NoteOn, 60, 100, 1);
    a.setTimeStamp (64);
    a.setEventId (7);

    auto b = a;
    EXPECT_EQ (a, b);

    b.ignoreEvent (true);
    EXPECT_NE (a, b);

    // Starts again from an equal copy, so that the start offset is the only difference in the next
    // check.
    b = a;
    b.setStartOffset (1);
    EXPECT_NE (a, b);
}

TEST (OrvoEvent, SameNoteAndValueComparesTheSoundingNote)
{
    OrvoEvent a (Type::NoteOn, 60, 100, 1);
    a.setTransposeAmount (2);

    // 60 transposed by 2 sounds as 62, so the notes match. Channel, event id, gain and time stamp
    // differ on purpose, to show that they don't count; type and velocity do, as the checks below
    // show.
    OrvoEvent b (Type::NoteOn, 62, 100, 5);
    b.setEventId (99);
    b.setGain (-6);
    b.setTimeStamp (300);

    EXPECT_TRUE (a.hasSameNoteAndValue (b));

    b.setVelocity (99);
    EXPECT_FALSE (a.hasSameNoteAndValue (b));

    EXPECT_FALSE (a.hasSameNoteAndValue (OrvoEvent (Type::NoteOff, 62, 100, 1)));
}

TEST (OrvoEvent, SwapExchangesWholeRecords)
{
    OrvoEvent a (Type::NoteOn, 60, 100, 1);
    // With a flag set on one side only, a swap that moved just the MIDI fields would fail.
    a.setArtificial();
    OrvoEvent b (Type::Controller, 7, 1, 2);

    const auto oldA = a, oldB = b;
    a.swapWith (b);

    EXPECT_EQ (a, oldB);
    EXPECT_EQ (b, oldA);
}

TEST (OrvoEvent, TypeNamesCoverEveryKindAndUnknownBytes)
{
    // The order must follow the numeric values of the enum, since the loop casts the index to a
    // type. A new kind needs its name here, and the first undefined value, 14, moves up with it.
    const char* const names[] = { "Empty", "NoteOn", "NoteOff", "Controller", "PitchBend", "Aftertouch",
                                  "AllNotesOff", "SongPosition", "MidiStart", "MidiStop", "VolumeFade",
                                  "PitchFade", "TimerEvent", "ProgramChange" };

    for (int i = 0; i < (int) std::size (names); ++i)
    {
        EXPECT_EQ (OrvoEvent::getTypeString ((Type) i), names[i]);
        EXPECT_EQ (OrvoEvent ((Type) i, 0, 0, 0).getTypeAsString(), names[i]);
    }

    EXPECT_EQ (OrvoEvent::getTypeString ((Type) 14), "Undefined");
    EXPECT_EQ (OrvoEvent::getTypeString ((Type) 255), "Undefined");
}

TEST (OrvoEvent, DebugStringListsFieldsThenFlags)
{
    OrvoEvent e (Type::NoteOn, 60, 100, 1);
    e.setTimeStamp (128);
    e.setEventId (7);

    EXPECT_EQ (e.toDebugString(), "NoteOn, Number: 60, Value: 100, Channel: 1, Timestamp: 128, Event ID: 7");

    e.ignoreEvent (true);
    e.setArtificial();
    // The flags come out in a fixed order, artificial before ignored, although they were set the
    // other way round.
    EXPECT_TRUE (e.toDebugString().endsWith ("Event ID: 7, artficial, ignored"));
}
