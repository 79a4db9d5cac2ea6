/*
 * Reads loosely typed script values into JUCE types by testing the var's type first (integer,
 * text, array, object), and turns rectangles and key presses back into script values. Readers that
 * can fail take an optional Result and still return a fallback, so a caller that must tell a real
 * (0, 0) from a failed read has to pass one. Numbers in arrays go through the sanitising helpers
 * before they reach any geometry. Nothing is kept between calls except constant tables and
 * identifiers. toJustification() pairs its flags with getJustificationNames() by position, and
 * objectToValueTree() calls itself for nested components.
 */
#include "scripting/api/ScriptValueConversion.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace ScriptValueConversionHelpers
{
    // Zero, subnormal, infinite and NaN values: their float exponent is all zeros or all ones.
    float sanitised (const juce::var& v)
    {
        // The test comes after the narrowing to float: 1e-40 is normal as a double but subnormal
        // as a float, so it gives 0.
        const auto f = (float) (double) v;
        return std::isnormal (f) ? f : 0.0f;
    }

    // The same for whole numbers; finite numbers beyond int take its nearest end (a plain
    // int cast of them is undefined).
    int sanitisedInt (const juce::var& v)
    {
        const auto d = (double) v;
        // Infinity and NaN have to be caught before the limit, because NaN would pass through
        // jlimit() into the cast. The cast cuts off the fraction: 3.9 gives 3, 1e12 gives
        // 2147483647 and infinity gives 0.
        return std::isfinite (d) ? (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d) : 0;
    }

    void fail (juce::Result* result, const char* message)
    {
        if (result != nullptr)
            *result = juce::Result::fail (message);
    }

    void succeed (juce::Result* result)
    {
        if (result != nullptr)
            *result = juce::Result::ok();
    }
}

using namespace ScriptValueConversionHelpers;

ScriptValueConversion::DeliveryMode ScriptValueConversion::toDeliveryMode (const juce::var& value)
{
    // The constants are matched for integer types alone. A double 912.0 skips the switch and,
    // being true, is synchronous.
    if (value.isInt() || value.isInt64())
    {
        switch ((int) value)
        {
            case syncNotification:              return DeliveryMode::synchronous;
            case asyncNotification:             return DeliveryMode::asynchronous;
            case asyncHiPriorityNotification:   return DeliveryMode::asynchronousHighPriority;
            default:                            break;
        }
    }

    return (bool) value ? DeliveryMode::synchronous : DeliveryMode::asynchronous;
}

juce::uint32 ScriptValueConversion::toColour (const juce::var& value)
{
    // Going through 64 bits lets both integer types give the same colour: the int -16777216 and
    // the int64 4278190080 both become 0xFF000000.
    if (value.isInt() || value.isInt64())
        return (juce::uint32) ((juce::uint64) (juce::int64) value & 0xffffffffu);

    if (value.isString())
    {
        const auto text = value.toString();

        // The prefix test is case-sensitive. Digits are taken as they stand with no alpha added,
        // so "0xFF0000" gives 0x00FF0000, which is fully transparent.
        if (text.startsWith ("0x"))
            return (juce::uint32) text.substring (2).getHexValue64();

        return (juce::uint32) ((juce::uint64) text.getLargeIntValue() & 0xffffffffu);
    }

    return 0;
}

juce::Rectangle<float> ScriptValueConversion::toRectangle (const juce::var& value, juce::Result* result)
{
    if (auto* r = RectangleDynamicObject::fromVar (value))
    {
        succeed (result);
        return r->getArea().toFloat();
    }

    if (auto* array = value.getArray())
    {
        // The size is checked before any element is read, so [10, 20, 100] fails as a whole
        // instead of giving a partly filled rectangle.
        if (array->size() != 4)
        {
            fail (result, "Rectangle array needs 4 elements");
            return {};
        }

        succeed (result);
        return { sanitised ((*array)[0]), sanitised ((*array)[1]), sanitised ((*array)[2]), sanitised ((*array)[3]) };
    }

    fail (result, "Rectangle data is not an array");
    return {};
}

juce::Rectangle<int> ScriptValueConversion::toIntRectangle (const juce::var& value, juce::Result* result)
{
    if (auto* r = RectangleDynamicObject::fromVar (value))
    {
        succeed (result);
        const auto a = r->getArea();
        // Position and size are rounded separately, so the right edge can move: x 0.6 with width
        // 10.6 gives 1 and 11, ending at 12 although 11.2 is nearer 11. The array branch below
        // truncates instead: 10.7 becomes 10 there and 11 here.
        return { juce::roundToInt (a.getX()), juce::roundToInt (a.getY()), juce::roundToInt (a.getWidth()), juce::roundToInt (a.getHeight()) };
    }

    if (auto* array = value.getArray())
    {
        if (array->size() != 4)
        {
            fail (result, "Rectangle array needs 4 elements");
            return {};
        }

        succeed (result);
        return { sanitisedInt ((*array)[0]), sanitisedInt ((*array)[1]), sanitisedInt ((*array)[2]), sanitisedInt ((*array)[3]) };
    }

    fail (result, "Rectangle data is not an array");
    return {};
}

juce::Point<float> ScriptValueConversion::toPoint (const juce::var& value, juce::Result* result)
{
    if (auto* array = value.getArray())
    {
        if (array->size() != 2)
        {
            fail (result, "Point array needs 2 elements");
            return {};
        }

        succeed (result);
        return { sanitised ((*array)[0]), sanitised ((*array)[1]) };
    }

    fail (result, "Point is not an array");
    return {};
}

juce::Justification ScriptValueConversion::toJustification (const juce::String& name, juce::Result* result)
{
    // Each flag belongs to the name at the same index in getJustificationNames(), "centred" being
    // index 4 in both. A new entry has to go into both lists at the same place.
    static const int flags[] = { juce::Justification::left, juce::Justification::right, juce::Justification::top,
                                 juce::Justification::bottom, juce::Justification::centred, juce::Justification::centredTop,
                                 juce::Justification::centredBottom, juce::Justification::topLeft, juce::Justification::topRight,
                                 juce::Justification::bottomLeft, juce::Justification::bottomRight };

    // The comparison is case-sensitive, so "Left" is not found and ends in the centred fallback.
    const auto index = getJustificationNames().indexOf (name);

    if (index >= 0)
        return juce::Justification (flags[index]);

    if (result != nullptr)
        *result = juce::Result::fail ("Justification not found: " + name);

    return juce::Justification::centred;
}

const juce::StringArray& ScriptValueConversion::getJustificationNames()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const juce::StringArray names { "left", "right", "top", "bottom", "centred", "centredTop", "centredBottom",
                                           "topLeft", "topRight", "bottomLeft", "bottomRight" };
    return names;
}

const juce::StringArray& ScriptValueConversion::getCursorNames()
{
    // A name's position equals its enum value ("NormalCursor" is 2), so inserting or sorting names
    // would shift the cursors after that point.
    static const juce::StringArray names { "ParentCursor", "NoCursor", "NormalCursor", "WaitCursor", "IBeamCursor",
                                           "CrosshairCursor", "CopyingCursor", "PointingHandCursor", "DraggingHandCursor",
                                           "LeftRightResizeCursor", "UpDownResizeCursor", "UpDownLeftRightResizeCursor",
                                           "TopEdgeResizeCursor", "BottomEdgeResizeCursor", "LeftEdgeResizeCursor",
                                           "RightEdgeResizeCursor", "TopLeftCornerResizeCursor", "TopRightCornerResizeCursor",
                                           "BottomLeftCornerResizeCursor", "BottomRightCornerResizeCursor" };
    return names;
}

juce::var ScriptValueConversion::fromRectangle (juce::Rectangle<double> area, bool asObject)
{
    // The var takes shared ownership of the new object, which is freed with its last reference.
    if (asObject)
        return juce::var (new ScriptingObjects::ScriptRectangle (area));

    return juce::Array<juce::var> { area.getX(), area.getY(), area.getWidth(), area.getHeight() };
}

juce::KeyPress ScriptValueConversion::toKeyPress (const juce::var& value, juce::Result* result)
{
    if (value.isString())
    {
        const auto key = juce::KeyPress::createFromDescription (value.toString());

        if (key.isValid())
            succeed (result);
        else
            fail (result, "not a valid key press");

        return key;
    }

    if (auto* object = value.getDynamicObject())
    {
        int modifiers = 0;

        // A missing member reads as a void var, which is false, so scripts can name just the
        // modifiers they want.
        if ((bool) object->getProperty ("shift"))
            modifiers |= juce::ModifierKeys::shiftModifier;

        // On macOS command and ctrl are separate modifiers in JUCE; here both members select
        // command, so one script shortcut works across platforms.
        if ((bool) object->getProperty ("cmd") || (bool) object->getProperty ("ctrl"))
            modifiers |= juce::ModifierKeys::commandModifier;

        if ((bool) object->getProperty ("alt"))
            modifiers |= juce::ModifierKeys::altModifier;

        // A missing "keyCode" reads as 0 and is reported as a failure below.
        const auto keyCode = (int) object->getProperty ("keyCode");
        // Index 0 of an empty text is the terminating zero, so a missing "character" gives a key
        // press without a text character.
        const auto character = object->getProperty ("character").toString()[0];

        if (keyCode == 0)
            fail (result, "not a valid key code");
        else
            succeed (result);

        return juce::KeyPress (keyCode, juce::ModifierKeys (modifiers), character);
    }

    fail (result, "invalid keypress information, use a JSON or a string");
    return {};
}

juce::var ScriptValueConversion::createKeyPressObject (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    // A key without a text character has 0 here, so it is reported as special with an empty
    // "character". A space is printable: not special, but whitespace.
    const auto printable = juce::CharacterFunctions::isPrintable (c);

    auto* object = new juce::DynamicObject();
    // The var holds the object from here on; the raw pointer just saves looking it up for each
    // property.
    juce::var result (object);

    object->setProperty ("isFocusChange", false);
    object->setProperty ("character", printable ? juce::String::charToString (c) : juce::String());
    object->setProperty ("specialKey", ! printable);
    object->setProperty ("isWhitespace", juce::CharacterFunctions::isWhitespace (c));
    object->setProperty ("isLetter", juce::CharacterFunctions::isLetter (c));
    object->setProperty ("isDigit", juce::CharacterFunctions::isDigit (c));
    object->setProperty ("keyCode", key.getKeyCode());
    object->setProperty ("description", key.getTextDescription());
    object->setProperty ("shift", key.getModifiers().isShiftDown());
    // Folds both modifiers into "cmd", which toKeyPress() reads back as the command modifier.
    object->setProperty ("cmd", key.getModifiers().isCommandDown() || key.getModifiers().isCtrlDown());
    object->setProperty ("alt", key.getModifiers().isAltDown());
    return result;
}

juce::var ScriptValueConversion::convertForProperty (const juce::var& value, const juce::String& type)
{
    // The unsigned colour widens without a sign, so there are at most eight digits to pad:
    // 0x00FF0000 prints as "ff0000" and ends as "#00FF0000".
    if (type == "color")
        return "#" + juce::String::toHexString ((juce::int64) toColour (value)).paddedLeft ('0', 8).toUpperCase();

    return value;
}

void ScriptValueConversion::forEachValue (const juce::var& value, const std::function<bool (const juce::var&)>& f)
{
    if (auto* array = value.getArray())
    {
        // By index and by copy: the function may change the array.
        for (int i = 0; i < array->size(); ++i)
        {
            // The size is read again on every pass, so elements that the function appends are
            // visited too.
            const auto element = (*array)[i];

            if (! f (element))
                return;
        }

        return;
    }

    // The answer is ignored here, since there is no further element to stop before.
    f (value);
}

//==============================================================================
namespace
{
    const juce::Identifier childComponentsId ("childComponents");
    const juce::Identifier boundsId ("bounds");
    const juce::Identifier contentPropertiesType ("ContentProperties");
    const juce::Identifier componentType ("Component");
}

juce::ValueTree ScriptValueConversion::objectToValueTree (const juce::var& value)
{
    if (auto* array = value.getArray())
    {
        juce::ValueTree root (contentPropertiesType);

        // An element that is itself an array becomes a nested "ContentProperties" tree. The null
        // undo manager, here and below, keeps the building out of any undo history.
        for (const auto& element : *array)
            root.appendChild (objectToValueTree (element), nullptr);

        return root;
    }

    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return {};

    juce::ValueTree tree (componentType);

    for (const auto& p : object->getProperties())
    {
        // Left out here because the children become subtrees after the loop, not a property.
        if (p.name == childComponentsId)
            continue;

        // Bounds of [10, 20, 100, 50] become x 10, y 20, width 100 and height 50, stored as
        // doubles. Bounds of any other shape are kept as an ordinary property.
        if (p.name == boundsId && p.value.isArray() && p.value.size() == 4)
        {
            static const juce::Identifier ids[] = { "x", "y", "width", "height" };

            for (int i = 0; i < 4; ++i)
                tree.setProperty (ids[i], (double) p.value[i], nullptr);

            continue;
        }

        // Members are applied in the object's order, so an "x" that comes after "bounds" replaces
        // the x taken from it.
        tree.setProperty (p.name, p.value, nullptr);
    }

    // Without "childComponents" the property is void, getArray() gives null and the tree stays
    // without children. Elements that are neither object nor array give an invalid tree and are
    // skipped.
    if (auto* children = object->getProperty (childComponentsId).getArray())
        for (const auto& child : *children)
            if (auto childTree = objectToValueTree (child); childTree.isValid())
                tree.appendChild (childTree, nullptr);

    return tree;
}

} // namespace orvo
