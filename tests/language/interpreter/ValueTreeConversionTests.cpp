/*
 * Sends values through the conversions to numbers, value trees, base64 text and component data,
 * and mostly back again, comparing what returns with what went in. The component data conversions
 * take a tree along with the value, and its "type" property decides which format is read or
 * written. Input that does not fit is expected to give an invalid tree, a void value or an empty
 * text.
 */
#include "language/interpreter/ValueTreeConversion.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{

TEST (ValueTreeConversion, TextReadsBackAsTheNumberItHolds)
{
    struct Case { const char* text; const char* kind; };
    // 3000000000 is above the largest 32-bit int, 2147483647, so it has to become an int64. A
    // second point or trailing letters keep the whole text a string; no leading number is cut out
    // of it.
    const Case cases[] = { { "12", "int" }, { "3000000000", "int64" }, { "1.5", "double" },
                           { "1.2.3", "string" }, { "12px", "string" }, { "", "string" } };

    for (const auto& c : cases)
    {
        const auto v = ValueTreeConversion::stringToNumber (juce::String (c.text));
        // "string" stands for whatever is none of the three number kinds.
        const juce::String kind = v.isInt() ? "int" : v.isInt64() ? "int64" : v.isDouble() ? "double" : "string";
        EXPECT_EQ (kind, juce::String (c.kind)) << c.text;
    }
}

TEST (ValueTreeConversion, ObjectsAndArraysSurviveTheTreeAndBase64Forms)
{
    const auto data = juce::JSON::parse ("{\"a\": 1, \"list\": [7], \"inner\": {\"b\": \"text\", \"c\": 2.5}}");

    for (const bool compress : { false, true })
    {
        const auto text = ValueTreeConversion::varToBase64 (data, "Data", compress);
        // The flag has to match the one used for writing.
        const auto back = ValueTreeConversion::base64ToVar (text, compress);

        // The values are compared as JSON text because two object vars are equal only if they
        // point to the same object.
        EXPECT_EQ (juce::JSON::toString (back, true), juce::JSON::toString (data, true));
    }

    EXPECT_FALSE (ValueTreeConversion::base64ToTree ("not base 64 !", false).isValid());
}

TEST (ValueTreeConversion, ComponentBoundsAreStoredAsFourProperties)
{
    // The order in the list is x, y, width, height, so 10 arrives as x and 50 as height.
    const auto component = juce::JSON::parse ("{\"id\": \"Knob\", \"bounds\": [10, 20, 100, 50]}");
    const auto tree = ValueTreeConversion::varToComponentTree (component);

    EXPECT_EQ ((int) tree["x"], 10);
    EXPECT_EQ ((int) tree["height"], 50);
    EXPECT_FALSE (tree.hasProperty ("bounds"));
    // A component without children comes back without an empty child list.
    EXPECT_FALSE (ValueTreeConversion::componentTreeToVar (tree).hasProperty ("childComponents"));
    EXPECT_FALSE (ValueTreeConversion::varToComponentTree (5).isValid());
}

TEST (ValueTreeConversion, ComponentDataIsReadAndWrittenByTheComponentsType)
{
    auto treeOf = [] (const char* type)
    {
        juce::ValueTree t ("Component");
        t.setProperty ("type", type, nullptr);
        return t;
    };

    // These values are exact in binary, so they survive storage as float as well as double.
    const juce::var sliders (juce::Array<juce::var> { 0.25, 0.5, 1.0 });
    const auto sliderText = ValueTreeConversion::componentDataToString (sliders, treeOf ("ScriptSliderPack"));
    EXPECT_TRUE (sliderText.isNotEmpty());
    const auto slidersBack = ValueTreeConversion::componentDataToVar (sliderText, treeOf ("ScriptSliderPack"));
    ASSERT_EQ (slidersBack.size(), 3);
    EXPECT_DOUBLE_EQ ((double) slidersBack[1], 0.5);

    const juce::var points (juce::Array<juce::var> { juce::Array<juce::var> { 0.0, 0.0, 0.5 }, juce::Array<juce::var> { 1.0, 1.0, 0.5 } });
    const auto tableText = ValueTreeConversion::componentDataToString (points, treeOf ("ScriptTable"));
    const auto pointsBack = ValueTreeConversion::componentDataToVar (tableText, treeOf ("ScriptTable"));
    ASSERT_EQ (pointsBack.size(), 2);
    EXPECT_DOUBLE_EQ ((double) pointsBack[1][0], 1.0);

    // For this type the data is the file reference itself, which passes unchanged in both
    // directions, wildcard included.
    EXPECT_EQ (ValueTreeConversion::componentDataToVar ("{PROJECT_FOLDER}a.wav", treeOf ("ScriptAudioWaveform")).toString(), "{PROJECT_FOLDER}a.wav");
    EXPECT_EQ (ValueTreeConversion::componentDataToString ("{PROJECT_FOLDER}a.wav", treeOf ("ScriptAudioWaveform")), "{PROJECT_FOLDER}a.wav");

    // Other types, empty texts and values of the wrong kind give nothing.
    EXPECT_TRUE (ValueTreeConversion::componentDataToVar (sliderText, treeOf ("ScriptSlider")).isVoid());
    EXPECT_TRUE (ValueTreeConversion::componentDataToVar ("", treeOf ("ScriptTable")).isVoid());
    // Here the type fits but the value is no list; in the next check the list is fine but the type
    // stores no such data.
    EXPECT_EQ (ValueTreeConversion::componentDataToString (juce::var (5), treeOf ("ScriptSliderPack")), "");
    EXPECT_EQ (ValueTreeConversion::componentDataToString (sliders, treeOf ("ScriptButton")), "");
}

TEST (ValueTreeConversion, StoredSliderValuesThatAreNoNumbersReadAsZero)
{
    juce::ValueTree sliderPack ("Component");
    sliderPack.setProperty ("type", "ScriptSliderPack", nullptr);

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    const juce::var sliders (juce::Array<juce::var> { 0.5, nan, inf, -inf });

    const auto text = ValueTreeConversion::componentDataToString (sliders, sliderPack);
    const auto back = ValueTreeConversion::componentDataToVar (text, sliderPack);
    // The bad values keep their places rather than being dropped, so the sliders after them do not
    // shift.
    ASSERT_EQ (back.size(), 4);

    const double expected[] = { 0.5, 0.0, 0.0, 0.0 };

    // A NaN left in the data would fail here, since it equals nothing, not even itself.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((double) back[i], expected[i]) << i;
}

} // namespace orvo
