/*
 * Checks how script values are converted to native ones (colours, delivery modes, rectangles,
 * points, key presses, justifications, component trees) and, for some of them, back again. Several
 * tests walk a table of cases, one row for each input with the result it must give, while the
 * helpers array and object build the script side of such inputs. Conversions that can fail still
 * return a fallback value and explain themselves through an optional juce::Result pointer, so the
 * tests check both the value and the message.
 */
#include "scripting/api/ScriptValueConversion.h"
#include "language/interpreter/ValueTreeConversion.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvo
{
namespace
{

using C = ScriptValueConversion;

// Each element converts to a var on its own, so integers and doubles can be mixed in one list.
juce::var array (std::initializer_list<juce::var> values)   { return juce::Array<juce::var> (values); }

TEST (ScriptValueConversion, ColoursFromIntegersAndTexts)
{
    struct Case { juce::var value; juce::uint32 expected; };
    // The int64 casts are needed because 0xff336699 is an unsigned literal, for which var has no
    // constructor of its own. 0x1ff336699 takes 33 bits and loses the top one, leaving 0xff336699;
    // -1 has all of its low 32 bits set, which gives opaque white. Text may be hexadecimal with 0x
    // or plain decimal.
    const Case cases[] = {
        { (juce::int64) 0xff336699, 0xff336699u },
        { (juce::int64) 0x1ff336699, 0xff336699u },     // the low 32 bits
        { -1, 0xffffffffu },
        { "0xff00ff00", 0xff00ff00u },
        { "255", 255u },
        { 1.5, 0u },                                    // a double is transparent black
        { true, 0u },
        { juce::var(), 0u },
    };

    for (const auto& c : cases)
        EXPECT_EQ (C::toColour (c.value), c.expected) << c.value.toString();
}

TEST (ScriptValueConversion, DeliveryModesFromTheConstantsAndTruthValues)
{
    EXPECT_EQ (C::toDeliveryMode (911), C::DeliveryMode::synchronous);
    EXPECT_EQ (C::toDeliveryMode (912), C::DeliveryMode::asynchronous);
    EXPECT_EQ (C::toDeliveryMode (913), C::DeliveryMode::asynchronousHighPriority);
    EXPECT_EQ (C::toDeliveryMode (true), C::DeliveryMode::synchronous);
    EXPECT_EQ (C::toDeliveryMode (false), C::DeliveryMode::asynchronous);
    // A number that is none of the three constants gives the same mode as true.
    EXPECT_EQ (C::toDeliveryMode (5), C::DeliveryMode::synchronous);
}

TEST (ScriptValueConversion, RectanglesAndPointsReportWhatIsWrong)
{
    // One Result serves the whole test, so each message has to be checked before the next call
    // overwrites it.
    auto r = juce::Result::ok();
    EXPECT_EQ (C::toRectangle (array ({ 1, 2, 3, 4 }), &r), juce::Rectangle<float> (1, 2, 3, 4));
    EXPECT_TRUE (r.wasOk());

    // NaN becomes 0, and so does 1.0e-40, which is below the smallest normal float (about
    // 1.2e-38). Leaving out the Result is allowed.
    EXPECT_EQ (C::toRectangle (array ({ 1, std::numeric_limits<double>::quiet_NaN(), 3, 1.0e-40 })), juce::Rectangle<float> (1, 0, 3, 0));

    // Three elements are not read in part: the rectangle stays empty.
    EXPECT_TRUE (C::toRectangle (array ({ 1, 2, 3 }), &r).isEmpty());
    EXPECT_EQ (r.getErrorMessage(), "Rectangle array needs 4 elements");

    EXPECT_TRUE (C::toRectangle (7, &r).isEmpty());
    EXPECT_EQ (r.getErrorMessage(), "Rectangle data is not an array");

    const auto object = C::fromRectangle ({ 1.4, 2.6, 3, 4 }, true);
    EXPECT_EQ (C::toRectangle (object, &r), juce::Rectangle<float> (1.4f, 2.6f, 3, 4));
    // The integer form rounds here (1.4 to 1, 2.6 to 3), while the array below has its fraction
    // cut off (1.7 to 1).
    EXPECT_EQ (C::toIntRectangle (object), juce::Rectangle<int> (1, 3, 3, 4));
    EXPECT_EQ (C::toIntRectangle (array ({ 1.7, 2, 3, 4 })), juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (C::fromRectangle ({ 1, 2, 3, 4 }, false).size(), 4);

    EXPECT_EQ (C::toPoint (array ({ 1, 2 }), &r), juce::Point<float> (1, 2));
    EXPECT_EQ (C::toPoint (array ({ 1 }), &r), juce::Point<float>());
    EXPECT_EQ (r.getErrorMessage(), "Point array needs 2 elements");
    C::toPoint ("x", &r);
    EXPECT_EQ (r.getErrorMessage(), "Point is not an array");
}

TEST (ScriptValueConversion, ForEachValueWalksAnArrayUntilToldToStopAndTakesOneValueOnce)
{
    struct Case { juce::var value; int stopAt; const char* seen; };
    // A stopAt of -1 never matches: "text" reads as the integer 0. The single value 7 asks to
    // stop, which changes nothing as there is no second value.
    const Case cases[] = {
        { juce::Array<juce::var> { 1, 2, 3, 4 }, -1, "1 2 3 4" },
        { juce::Array<juce::var> { 1, 2, 3, 4 }, 2, "1 2" },
        { juce::Array<juce::var>(), -1, "" },
        { juce::var (7), 7, "7" },
        { juce::var ("text"), -1, "text" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray seen;

        ScriptValueConversion::forEachValue (c.value, [&] (const juce::var& v)
        {
            seen.add (v.toString());
            // The value is recorded before the answer is given, so the one that stops the walk is
            // still seen: stopAt 2 yields "1 2".
            return (int) v != c.stopAt;
        });

        EXPECT_EQ (seen.joinIntoString (" "), c.seen);
    }

    juce::Array<juce::var> shrinking { 1, 2, 3 };
    // The var holds its own copy of the array, and copies of the var share it, so the clear inside
    // the callback hits the very array being walked.
    const juce::var shared (shrinking);
    int calls = 0;

    ScriptValueConversion::forEachValue (shared, [&] (const juce::var&)
    {
        ++calls;
        shared.getArray()->clear();
        return true;
    });

    // After the first call the array is empty. The walk has to look at the current size at each
    // step; with a size of 3 taken at the start it would go on past the end.
    EXPECT_EQ (calls, 1);
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    // The object is reference counted: the returned var takes the first reference and the last var
    // to go deletes it.
    auto* o = new juce::DynamicObject();

    for (const auto& p : properties)
        o->setProperty (p.first, p.second);

    return juce::var (o);
}

TEST (ScriptValueConversion, KeyPressesFromDescriptionsAndObjects)
{
    struct Case { juce::var value; juce::KeyPress expected; const char* error; };
    // Only the first character of "Ab" is used, and "ctrl" maps to the command modifier. An object
    // without a key code is reported as an error but still keeps its modifiers, whereas an empty
    // text or a number gives a default key press.
    const Case cases[] = {
        { "F5", juce::KeyPress (juce::KeyPress::F5Key), nullptr },
        { "ctrl + A", juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0), nullptr },
        { "", juce::KeyPress(), "not a valid key press" },
        { object ({ { "keyCode", 65 }, { "shift", true }, { "character", "Ab" } }),
          juce::KeyPress (65, juce::ModifierKeys::shiftModifier, 'A'), nullptr },
        { object ({ { "keyCode", 66 }, { "ctrl", true }, { "alt", true } }),
          juce::KeyPress (66, juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0), nullptr },
        { object ({ { "shift", true } }), juce::KeyPress (0, juce::ModifierKeys::shiftModifier, 0), "not a valid key code" },
        { 12, juce::KeyPress(), "invalid keypress information, use a JSON or a string" },
    };

    for (const auto& c : cases)
    {
        // A fresh Result for each row keeps an earlier failure from showing up in a later one.
        auto r = juce::Result::ok();
        const auto key = C::toKeyPress (c.value, &r);

        EXPECT_EQ (key, c.expected) << juce::JSON::toString (c.value, true);
        // KeyPress equality accepts any text character when one side has none, so the character
        // needs a check of its own.
        EXPECT_EQ (key.getTextCharacter(), c.expected.getTextCharacter());
        EXPECT_EQ (r.getErrorMessage(), juce::String (c.error != nullptr ? c.error : ""));
    }
}

TEST (ScriptValueConversion, KeyPressObjectDescribesTheKey)
{
    // Key code and text character differ on purpose: "character" must come from the text ('A') and
    // "keyCode" from the code ('a').
    const auto letter = C::createKeyPressObject (juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 'A'));
    EXPECT_FALSE ((bool) letter["isFocusChange"]);
    EXPECT_EQ (letter["character"].toString(), "A");
    EXPECT_FALSE ((bool) letter["specialKey"]);
    EXPECT_TRUE ((bool) letter["isLetter"]);
    EXPECT_FALSE ((bool) letter["isDigit"]);
    EXPECT_TRUE ((bool) letter["shift"]);
    EXPECT_FALSE ((bool) letter["cmd"]);
    EXPECT_EQ ((int) letter["keyCode"], (int) 'a');

    const auto function = C::createKeyPressObject (juce::KeyPress (juce::KeyPress::F5Key));
    EXPECT_EQ (function["character"].toString(), "");
    EXPECT_TRUE ((bool) function["specialKey"]);
    EXPECT_EQ (function["description"].toString(), "F5");
}

TEST (ScriptValueConversion, StyleSheetValuesByType)
{
    EXPECT_EQ (C::convertForProperty ((juce::int64) 0xffff0000, "color").toString(), "#FFFF0000");
    // 0x0000ff has no alpha bits, so it is padded to eight digits with alpha first and comes out
    // fully transparent.
    EXPECT_EQ (C::convertForProperty (0x0000ff, "color").toString(), "#000000FF");
    EXPECT_EQ (C::convertForProperty ("12px", "text").toString(), "12px");
    EXPECT_EQ (C::convertForProperty ("no path", "path").toString(), "no path");
}


TEST (ScriptValueConversion, JustificationNamesGiveTheirFlagsAndUnknownNamesCentred)
{
    struct Case { const char* name; int flags; bool found; };

    // The flags are JUCE's bits: left 1, right 2, horizontally centred 4, top 8, bottom 16,
    // vertically centred 32. So "centred" is 4 + 32 = 36 and "centredTop" is 4 + 8 = 12. Names are
    // case sensitive; "Centred" falls back to the same 36, and only the Result tells it from a
    // match.
    const Case cases[] = {
        { "left", 1, true }, { "right", 2, true }, { "top", 8, true }, { "bottom", 16, true },
        { "centred", 36, true }, { "centredTop", 12, true }, { "centredBottom", 20, true },
        { "topLeft", 9, true }, { "topRight", 10, true }, { "bottomLeft", 17, true },
        { "bottomRight", 18, true }, { "Centred", 36, false }, { "", 36, false },
    };

    for (const auto& c : cases)
    {
        auto r = juce::Result::ok();
        EXPECT_EQ (ScriptValueConversion::toJustification (c.name, &r).getFlags(), c.flags) << c.name;
        EXPECT_EQ (r.wasOk(), c.found) << c.name;

        if (! c.found)
        {
            EXPECT_EQ (r.getErrorMessage(), juce::String ("Justification not found: ") + c.name);
        }
    }

    EXPECT_EQ (ScriptValueConversion::getCursorNames().size(), 20);
    // The list is indexed by JUCE's cursor enum, so its order must follow that enum. This is the
    // last of the 20 entries, index 19, which a name left out before it would shift.
    EXPECT_EQ (ScriptValueConversion::getCursorNames()[(int) juce::MouseCursor::BottomRightCornerResizeCursor], "BottomRightCornerResizeCursor");
}

TEST (ScriptValueConversion, ComponentTreesAndTheirJSONFormConvertBothWays)
{
    const auto object = juce::JSON::parse (R"({"type": "ScriptPanel", "id": "P", "bounds": [1, 2, 30, 40],
                                              "childComponents": [{"id": "A", "x": 5}, "skipped", {"id": "B"}]})");
    const auto tree = C::objectToValueTree (object);

    // The tree type is fixed and does not follow the "type" property, which is "ScriptPanel" here.
    EXPECT_EQ (tree.getType().toString(), "Component");
    EXPECT_EQ (tree["id"].toString(), "P");
    EXPECT_FALSE (tree.hasProperty ("bounds")) << "split into the four position properties";
    EXPECT_EQ ((double) tree["x"], 1.0);
    EXPECT_EQ ((double) tree["height"], 40.0);
    EXPECT_FALSE (tree.hasProperty ("childComponents"));
    // The text between the two objects is dropped without leaving a gap, so "B" is child 1 and not
    // child 2.
    ASSERT_EQ (tree.getNumChildren(), 2) << "only objects become children";
    EXPECT_EQ (tree.getChild (1)["id"].toString(), "B");

    const auto back = ValueTreeConversion::componentTreeToVar (tree);
    EXPECT_EQ (back["id"].toString(), "P");
    EXPECT_EQ ((double) back["width"], 30.0);
    // An ASSERT, because the lines below index into this array.
    ASSERT_EQ (back["childComponents"].size(), 2);
    EXPECT_EQ ((int) back["childComponents"][0]["x"], 5);
    EXPECT_FALSE (back["childComponents"][1].hasProperty ("childComponents")) << "written only when there are children";

    // An array at the root has no properties of its own, so its objects become children of a
    // "ContentProperties" tree.
    const auto list = C::objectToValueTree (juce::JSON::parse (R"([{"id": "A"}, {"id": "B"}])"));
    EXPECT_EQ (list.getType().toString(), "ContentProperties");
    EXPECT_EQ (list.getNumChildren(), 2);

    EXPECT_FALSE (C::objectToValueTree (juce::var (3)).isValid());
}

} // namespace
} // namespace orvo
