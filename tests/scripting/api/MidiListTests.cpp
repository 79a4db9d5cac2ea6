/*
 * Checks a list of 128 integer slots, one per MIDI number, in which -1 marks an empty slot. The
 * table drives it through scripts and compares the printed text, where "|" separates the output of
 * two print calls. The remaining tests use the C++ object for what scripts cannot see: the byte
 * order of the Base64 text, the decoding of short, long or invalid text, and the debugger's
 * children.
 */
#include "CoreApiScript.h"

#include "scripting/api/MidiList.h"
#include "language/interpreter/debug/DebugInformationBase.h"

namespace orvo
{

using ScriptingObjects::MidiList;

// Each case runs in a fresh list "l".
const ApiCase midiListCases[] = {
    { "Console.print([l.getValueAmount(-1), l.getValueAmount(0), l.isEmpty(), l.getNumSetValues()].join(\" \"));", "128 0 1 0" },
    { "l.setValue(3, 5); Console.print([l.getValueAmount(-1), l.getValueAmount(5), l.getValue(3), l.isEmpty()].join(\" \"));", "127 1 5 0" },
    { "l.setValue(3, 5); l.setValue(3, 6); l.setValue(4, -1); Console.print(l.getNumSetValues());", "1" },
    { "l.setValue(3, 5); l.setValue(3, -1); Console.print([l.getNumSetValues(), l.isEmpty()].join(\" \"));", "0 1" },
    { "l.setValue(-1, 5); l.setValue(128, 5); Console.print([l.getNumSetValues(), l.getValue(-1), l.getValue(128)].join(\" \"));", "0 -1 -1" },
    { "l.fill(-1); Console.print(l.getNumSetValues()); l.fill(0); Console.print([l.getNumSetValues(), l.getValue(127)].join(\" \"));", "0|128 0" },
    { "l.fill(2); l.clear(); Console.print([l.getNumSetValues(), l.getValue(0), l.getValueAmount(-1)].join(\" \"));", "0 -1 128" },
    { "Console.print([l.getIndex(-1), l.getIndex(4)].join(\" \")); l.setValue(9, 4); l.setValue(20, 4);"
      "Console.print([l.getIndex(4), l.getIndex(-1), l.getIndex(7)].join(\" \"));", "-1 -1|9 0 -1" },
    { "l.setRange(10, 3, 7); Console.print([l.getNumSetValues(), l.getValue(9), l.getValue(10), l.getValue(12), l.getValue(13)].join(\" \"));",
      "3 -1 7 7 -1" },
    { "l.setRange(120, 50, 1); Console.print([l.getNumSetValues(), l.getValue(127)].join(\" \"));", "8 1" },
    { "l.setRange(-5, 2, 1); l.setRange(3, -2, 1); Console.print([l.getNumSetValues(), l.getValue(0), l.getValue(1), l.getValue(2)].join(\" \"));",
      "2 1 1 -1" },
    { "l.setRange(0, 128, 3); l.setRange(0, 64, -1); Console.print(l.getNumSetValues());", "64" },
    { "Console.print(l.getBase64String().length);", "684" },
    { "l.setValue(0, 1); l.setValue(127, -2); var t = l.getBase64String(); var m = Engine.createMidiList();"
      "m.restoreFromBase64String(t); Console.print([m.getValue(0), m.getValue(127), m.getValue(5), m.getNumSetValues()].join(\" \"));",
      "1 -2 -1 2" },
};

TEST (MidiList, ScriptsSeeTheDocumentedResults)
{
    for (const auto& c : midiListCases)
    {
        // A new engine per row lets the table declare script variables freely and start from an
        // empty list.
        CoreApiScript script;
        ASSERT_TRUE (script.engine.execute ("const var l = Engine.createMidiList();").wasOk());
        EXPECT_EQ (script.run (c.code), juce::String (c.printed)) << c.code;
    }
}

TEST (MidiList, Base64TextIsTheSlotsLeastSignificantByteFirst)
{
    // The list works without an owner here, as setting and encoding values need none.
    MidiList list (nullptr);
    // Four different bytes make the order visible: the lowest one, 1, has to come first and the
    // highest one, 4, last.
    list.setValue (0, 0x04030201);

    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, list.getBase64String()));
    ASSERT_EQ (decoded.getDataSize(), (size_t) MidiList::numBytes);

    auto* bytes = static_cast<const juce::uint8*> (decoded.getData());
    EXPECT_EQ (bytes[0], 1);
    EXPECT_EQ (bytes[3], 4);
    EXPECT_EQ (bytes[4], 0xff) << "an empty slot is -1";
    // 512 bytes are 170 groups of three plus two left over, so the last group ends in one padding
    // character. That makes 171 * 4 = 684 characters, the length in the table above.
    EXPECT_TRUE (list.getBase64String().endsWith ("=")) << "512 bytes need padding";
}

TEST (MidiList, RestoringDecodesIntoTheSlotsFromTheFirstByte)
{
    struct Case { juce::String text; int value0, value1, numSet; };

    // Two slots of four bytes each, lowest byte first: 5 and 9.
    juce::uint8 two[8] = { 5, 0, 0, 0, 9, 0, 0, 0 };
    juce::uint8 long_[600];
    std::fill (std::begin (long_), std::end (long_), (juce::uint8) 0);

    // Six bytes fill slot 0 and only the lower half of slot 1, whose upper half keeps the 0xffff
    // of an empty slot. Of 600 bytes the first 512 are used, so 128 slots become 0, which counts
    // as set. Invalid text leaves the list empty.
    const Case cases[] = {
        { juce::Base64::toBase64 (two, 8), 5, 9, 2 },
        { juce::Base64::toBase64 (two, 6), 5, (int) 0xffff0009u, 2 },
        { juce::Base64::toBase64 (long_, 600), 0, 0, 128 },
        { "not base64 at all!", -1, -1, 0 },
    };

    for (const auto& c : cases)
    {
        MidiList list (nullptr);
        list.restoreFromBase64String (c.text);
        EXPECT_EQ (list.getValue (0), c.value0) << c.text;
        EXPECT_EQ (list.getValue (1), c.value1) << c.text;
        EXPECT_EQ (list.getNumSetValues(), c.numSet) << c.text;
    }
}

TEST (MidiList, TypeNameAndOneDebugChildPerMidiNumber)
{
    CoreApiScript script;
    ASSERT_TRUE (script.engine.execute ("const var l = Engine.createMidiList(); l.setValue(5, 42);").wasOk());
    // The script constant l keeps the list alive while this raw pointer is in use.
    auto* list = dynamic_cast<MidiList*> (script.engine.evaluate ("l").getObject());
    ASSERT_NE (list, nullptr);

    EXPECT_EQ (list->getObjectName().toString(), "MidiList");
    EXPECT_EQ (list->getNumChildElements(), 128);
    EXPECT_EQ (list->getScriptProcessor(), &script.owner);

    auto child = list->getChildElement (5);
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getTextForName(), "%PARENT%[5]");
    EXPECT_EQ (child->getTextForValue(), "42");
    // The valid indexes are 0 to 127, so the first one past the end gives no child.
    EXPECT_EQ (list->getChildElement (128), nullptr);
}

} // namespace orvo
