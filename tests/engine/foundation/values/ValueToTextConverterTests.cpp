/*
 * Holds ValueToTextConverter to exact texts and numbers in both directions. Converters are built
 * from an item list, a mode name, a custom converter or public fields, and their results are
 * compared with literals. Together the tests show an order of precedence: a live custom converter
 * comes before the item list, and an inactive converter uses plain numbers. The storage tests send
 * converters through toString and fromString and check which settings survive.
 */
#include "engine/foundation/values/ValueToTextConverter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using orvo::ValueToTextConverter;

namespace
{
    // The two methods undo each other: 1.5 becomes "x3", and "x3" loses its first character and is
    // halved to 1.5 again.
    struct Doubler  : public ValueToTextConverter::CustomConverter
    {
        juce::String convertToText (double value) override          { return "x" + juce::String (value * 2.0); }
        double convertToValue (const juce::String& text) override   { return text.substring (1).getDoubleValue() / 2.0; }
    };
}

TEST (ValueToTextConverter, InactiveConverterUsesPlainNumbers)
{
    ValueToTextConverter inactive;
    inactive.suffix = " ignored";

    EXPECT_EQ (inactive.getTextForValue (0.5), "0.5");
    EXPECT_EQ (inactive.getValueForText ("3.25 dB"), 3.25);
}

TEST (ValueToTextConverter, ItemListMapsIndexesAndTexts)
{
    ValueToTextConverter items (juce::StringArray { "A", "B", "C" });

    EXPECT_EQ (items.getTextForValue (1.4), "B");
    // The two ends differ: an index below the list is pulled up to the first item, while one past
    // its end gives empty text instead of the last item.
    EXPECT_EQ (items.getTextForValue (-2.0), "A");
    EXPECT_EQ (items.getTextForValue (7.0), "");
    EXPECT_EQ (items.getValueForText ("C"), 2.0);
    // The lookup is case-sensitive, and a miss gives -1, which is no valid index.
    EXPECT_EQ (items.getValueForText ("c"), -1.0);
}

TEST (ValueToTextConverter, PlainFormTakesItsDecimalsFromTheStepSize)
{
    struct Case
    {
        double step;
        double value;
        const char* expected;
    };

    // A step of 0.1 gives one decimal and 0.01 gives two, kept even when they are zeros, as in
    // "2.00". A step of 1.0 doesn't round 3.5 to a whole number.
    const Case cases[] = {
        { 0.1,     3.14159, "3.1 %" },
        { 1.0,     3.5,     "3.5 %" },      // no decimals: JUCE's default formatting
        { 0.00001, 3.14159, "3.1416 %" },   // at most four
        { 0.01,    2.0,     "2.00 %" },
    };

    for (const auto& c : cases)
    {
        ValueToTextConverter converter;
        // A default-constructed converter is inactive and would leave out the suffix.
        converter.active = true;
        converter.stepSize = c.step;
        converter.suffix = " %";
        EXPECT_EQ (converter.getTextForValue (c.value), c.expected) << "step " << c.step;
    }
}

TEST (ValueToTextConverter, ModesFormatAndReadTheirTextForms)
{
    struct Case
    {
        const char* mode;
        double value;
        const char* text;
    };

    // The form is picked from the value before rounding: 29.96 keeps its decimal and gives "30.0
    // Hz", and 999.6 gives "1000 Hz", not kHz. Exactly 1000 ms still reads as milliseconds. A
    // TempoSync value is used as an index, so 40 lies past the list.
    const Case toText[] = {
        { "Frequency", 440.0, "440 Hz" },       { "Frequency", 12.5, "12.5 Hz" },
        { "Frequency", 2500.0, "2.5 kHz" },     { "Frequency", 29.96, "30.0 Hz" },
        { "Frequency", 999.6, "1000 Hz" },
        { "Time", 250.0, "250ms" },             { "Time", 1500.0, "1.5s" },
        { "Time", 1000.0, "1000ms" },
        { "TempoSync", 11.2, "1/16" },          { "TempoSync", 40.0, "Invalid" },
        { "Pan", -30.0, "30L" },                { "Pan", 0.0, "C" },               { "Pan", 12.4, "12R" },
        { "NormalizedPercentage", 0.5, "50%" },
        { "Decibel", -6.0, "-6.0 dB" },         { "Decibel", 0.0, "+0.0 dB" },
        { "Decibel", 24.0, "+24 dB" },          { "Decibel", -120.0, "-INF dB" },
        { "Semitones", 7.0, "+7 st" },          { "Semitones", -0.25, "-0.25 st" },
        { "Semitones", 0.0, "0 st" },
    };

    for (const auto& c : toText)
        EXPECT_EQ (ValueToTextConverter::createForMode (c.mode).getTextForValue (c.value), c.text) << c.mode << " " << c.value;

    // Here value is the expected result and text the input. Units scale the number, so "1.2 kHz"
    // gives 1200. The trip isn't always exact: -120 dB is written as "-INF dB", but "-INF" reads
    // as -100. An unknown tempo text falls back to 5.
    const Case toValue[] = {
        { "Frequency", 1200.0, "1.2 kHz" },     { "Frequency", 440.0, "440 Hz" },
        { "Time", 2000.0, "2s" },               { "Time", 20.0, "20ms" },
        { "TempoSync", 8.0, "1/8" },            { "TempoSync", 5.0, "nonsense" },
        { "Pan", 0.0, "C" },                    { "Pan", -25.0, "25L" },           { "Pan", 25.0, "25R" },
        { "NormalizedPercentage", 0.5, "50%" },
        { "Decibel", -100.0, "-INF" },          { "Decibel", -6.0, "-6.0 dB" },
        { "Semitones", -0.25, "-0.25 st" },
    };

    for (const auto& c : toValue)
        EXPECT_DOUBLE_EQ (ValueToTextConverter::createForMode (c.mode).getValueForText (c.text), c.value) << c.mode << " " << c.text;
}

TEST (ValueToTextConverter, ValuesBeyondTheWholeNumbersOfTheTextsAreClampedNotWrapped)
{
    // Converting a double outside the range of int is undefined in C++, so the limits have to
    // apply before the cast. Pan prints a magnitude, and since 2147483648 doesn't fit a 32-bit
    // int, its left side stops at 2147483647 as well.
    const auto inf = std::numeric_limits<double>::infinity();

    // No mode: the items A, B and C.
    const struct { const char* mode; double value; const char* text; } cases[] = {
        { "Decibel", 1.0e12, "+2147483647 dB" },        { "Decibel", inf, "+2147483647 dB" },
        { "Decibel", -inf, "-INF dB" },
        { nullptr, -1.0e20, "A" },                      { nullptr, -inf, "A" },
        { nullptr, 1.0e20, "" },                        { nullptr, inf, "" },
        { "Pan", -1.0e12, "2147483647L" },              { "Pan", inf, "2147483647R" },
        { "NormalizedPercentage", 1.0e10, "2147483647%" }, { "NormalizedPercentage", -1.0e10, "-2147483648%" },
        { "Semitones", 1.0e12, "+2147483647 st" },      { "Semitones", -1.0e12, "-2147483648 st" },
        { "Time", -1.0e12, "-2147483648ms" },
        { "TempoSync", 1.0e12, "Invalid" },             { "TempoSync", -1.0e12, "Invalid" },
    };

    for (const auto& c : cases)
    {
        const auto converter = c.mode != nullptr ? ValueToTextConverter::createForMode (c.mode)
                                                 : ValueToTextConverter (juce::StringArray { "A", "B", "C" });

        EXPECT_EQ (converter.getTextForValue (c.value), juce::String (c.text)) << (c.mode != nullptr ? c.mode : "items") << " " << c.value;
    }
}

TEST (ValueToTextConverter, UnknownModeNameGivesAnInactiveConverter)
{
    EXPECT_FALSE (ValueToTextConverter::createForMode ("frequency").active);
    EXPECT_FALSE (ValueToTextConverter::createForMode ("").active);
    EXPECT_EQ (ValueToTextConverter::getModeNames().size(), 7);
}

TEST (ValueToTextConverter, CustomConverterWinsWhileItLives)
{
    auto custom = std::make_unique<Doubler>();
    // The converter gets a raw pointer while the test keeps ownership, so it has to notice by
    // itself that the object is gone.
    ValueToTextConverter converter (custom.get());
    converter.itemList = { "A", "B" };

    EXPECT_EQ (converter.getTextForValue (1.5), "x3");
    EXPECT_EQ (converter.getValueForText ("x3"), 1.5);

    // Once it is gone the item list applies.
    custom.reset();
    EXPECT_EQ (converter.getTextForValue (1.0), "B");
    EXPECT_EQ (converter.getValueForText ("A"), 0.0);
}

TEST (ValueToTextConverter, WorksAsAFunctionObjectInBothDirections)
{
    // The call operator is chosen by argument type: a double gives text, a string gives a number.
    // std::function keeps its own copy of the temporary converter.
    const std::function<juce::String (double)> toText = ValueToTextConverter::createForMode ("Pan");
    const std::function<double (const juce::String&)> toValue = ValueToTextConverter::createForMode ("Pan");

    EXPECT_EQ (toText (-30.0), "30L");
    EXPECT_EQ (toValue ("30L"), -30.0);
}

TEST (ValueToTextConverter, StoredFormKeepsItemsActiveFlagSuffixAndMode)
{
    const auto pan = ValueToTextConverter::fromString ("Pan");
    ASSERT_TRUE (pan.active);
    EXPECT_EQ (pan.getTextForValue (-30.0), "30L");

    const auto restoredPan = ValueToTextConverter::fromString (pan.toString());
    EXPECT_TRUE (restoredPan.active);
    EXPECT_EQ (restoredPan.getTextForValue (-30.0), "30L");

    ValueToTextConverter original (juce::StringArray { "One", "Two", "Three" });
    original.suffix = " Hz";
    // The step size isn't part of the stored form: 1.0 goes in and 0.01 comes back.
    original.stepSize = 1.0;

    const auto restored = ValueToTextConverter::fromString (original.toString());
    EXPECT_TRUE (restored.active);
    EXPECT_EQ (restored.itemList, original.itemList);
    EXPECT_EQ (restored.suffix, " Hz");
    EXPECT_EQ (restored.stepSize, 0.01);

    ValueToTextConverter inactive;
    inactive.suffix = "dB";
    EXPECT_FALSE (ValueToTextConverter::fromString (inactive.toString()).active);
}

TEST (ValueToTextConverter, StoredItemsDropEmptyLines)
{
    // Blank items count as empty too. "B" moves from index 3 to 1, so the number it maps to
    // changes with storage.
    ValueToTextConverter original (juce::StringArray { "A", "", "  ", "B" });
    const auto restored = ValueToTextConverter::fromString (original.toString());

    EXPECT_EQ (restored.itemList, juce::StringArray ({ "A", "B" }));
}

TEST (ValueToTextConverter, UndecodableTextGivesAnInactiveConverter)
{
    // "pan" differs from a mode name just in case, so it isn't taken as one. A failed decode must
    // leave no items behind, not a partly filled list.
    for (const char* text : { "", "pan", "not base64 at all", "12.abc", "-1.abc", "99999999999.x", "4.zzzzzzzz" })
    {
        const auto converter = ValueToTextConverter::fromString (text);
        EXPECT_FALSE (converter.active) << text;
        EXPECT_TRUE (converter.itemList.isEmpty()) << text;
    }
}
