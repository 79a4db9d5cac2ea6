/*
 * Turns loosely typed property values into colours and integers and supplies defaults for node
 * properties. getColour climbs the tree and hands each NodeColour to getColourFromVar, where a
 * transparent result means no colour. The var overload of toIntClamped passes doubles and very
 * large texts to the double overload. setDefaultProperties asks getDefaultValue for the properties
 * a parameter lacks.
 */
#include "lattix/core/PropertyHelpers.h"

#include "lattix/core/PropertyIds.h"

#include <cmath>
#include <limits>

namespace lattix
{

juce::Colour PropertyHelpers::getColourFromVar (const juce::var& value)
{
    // Going through 64 bits keeps the low 32 as ARGB: a stored -1 becomes 0xFFFFFFFF, opaque
    // white.
    if (value.isInt() || value.isInt64())
        return juce::Colour ((juce::uint32) (juce::int64) value);

    if (value.isString())
    {
        const auto text = value.toString();

        if (text.startsWith ("0x"))
            return juce::Colour ((juce::uint32) text.substring (2).getHexValue64());

        // Decimal text is read as 64 bits since opaque colours exceed the int range: 4294901760 is
        // 0xFFFF0000, opaque red.
        return juce::Colour ((juce::uint32) text.getLargeIntValue());
    }

    return juce::Colour (0u);
}

int PropertyHelpers::toIntClamped (double value, int fallback) noexcept
{
    if (std::isnan (value))
        return fallback;

    // an infinity of either sign is as hostile as a NaN: no end of the range is meant
    if (std::isinf (value))
        return fallback;

    // Casting a double outside the int range is undefined behaviour, so both ends are tested
    // before the cast.
    if (value <= (double) std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();

    if (value >= (double) std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();

    return (int) value;
}

int PropertyHelpers::toIntClamped (const juce::var& value, int fallback) noexcept
{
    if (value.isInt() || value.isBool())
        return (int) value;

    if (value.isInt64())
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), (juce::int64) value);

    if (value.isDouble())
        return toIntClamped ((double) value, fallback);

    // a text reads as before while its digits fit; JUCE's own reading would overflow past that
    if (value.isString())
    {
        const auto text = value.toString();
        const auto asDouble = text.getDoubleValue();

        // "12.7" reads as 12 here, while "3000000000" goes on to the double overload and ends at
        // 2147483647. Text without a number gives 0, not the fallback.
        if (std::abs (asDouble) < 1.0e9)
            return text.getIntValue();

        return toIntClamped (asDouble, fallback);
    }

    return fallback;
}

juce::Colour PropertyHelpers::getColour (juce::ValueTree tree)
{
    // The handle is passed by value, so the walk leaves the caller's untouched. The node itself
    // comes first, and a colour with zero alpha counts as unset, so the search goes on to the
    // parent.
    for (; tree.isValid(); tree = tree.getParent())
        if (const auto c = getColourFromVar (tree[PropertyIds::NodeColour]); ! c.isTransparent())
            return c;

    return juce::Colour (0u);
}

juce::var PropertyHelpers::getDefaultValue (const juce::Identifier& id)
{
    // Built once, on the first call. Ids outside the table fall through to a void var.
    static const std::pair<const char*, juce::var> defaults[] = {
        { "Comment", juce::String() }, { "Expression", juce::String() }, { "Page", juce::String() }, { "SubGroup", juce::String() },
        { "NodeColour", 0 }, { "CurrentPageIndex", 0 }, { "ModColour", 0 }, { "ModulationBlockSize", 0 },
        { "Folded", false }, { "Inverted", false }, { "Automated", false }, { "SuspendOnSilence", false },
        { "AllowCompilation", false }, { "AllowPolyphonic", false },
        { "HasTail", true },
        { "SkewFactor", 1.0 },
        { "StepSize", 0.0 },
        { "EmbeddedData", -1 },
        { "CompileChannelAmount", 2 },
        { "TextToValueConverter", "Undefined" },
        { "ExternalModulation", "Disabled" },
    };

    for (const auto& [name, value] : defaults)
        if (id.toString() == name)
            return value;

    return {};
}

void PropertyHelpers::setDefaultProperties (juce::ValueTree tree, juce::UndoManager* um)
{
    if (! tree.hasType (PropertyIds::Parameter))
        return;

    auto setMissing = [&] (const char* name)
    {
        const juce::Identifier id (name);

        // Stored values are left alone, so a repeated call does not overwrite them.
        if (! tree.hasProperty (id))
            tree.setProperty (id, getDefaultValue (id), um);
    };

    for (auto name : { "MinValue", "MaxValue", "StepSize", "SkewFactor", "TextToValueConverter", "Inverted" })
        setMissing (name);

    // Parameter > Parameters > root Node > Network
    if (tree.getParent().getParent().getParent().hasType (PropertyIds::Network))
        for (auto name : { "ExternalModulation", "ModColour", "Page", "SubGroup" })
            setMissing (name);
}

} // namespace lattix
