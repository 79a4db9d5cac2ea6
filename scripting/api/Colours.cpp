/*
 * Gives scripts colour arithmetic on plain ARGB numbers. The bindings that take a colour read it
 * with toColour, let juce::Colour do the work and return either a signed number or an array of
 * four components from 0 to 1. Numeric arguments are first brought into range by small helpers,
 * and the two array readers differ here: HSL components are clamped, while vec4 components wrap.
 * No state is kept between calls.
 */
#include "scripting/api/Colours.h"

#include <cmath>

namespace orvo
{
namespace ScriptingApi
{
namespace
{
    using V = juce::var;

    V fromColour (juce::Colour c)       { return Colours::toScriptValue (c); }
    // Negative factors become 0, but there is no upper limit: -0.5 gives 0 and 3 stays 3, so a
    // factor can also brighten.
    float factorOf (const V& v)         { return juce::jmax (0.0f, (float) v); }
    float unitOf (const V& v)           { return juce::jlimit (0.0f, 1.0f, (float) v); }

    /** The four numbers of an array of exactly four elements, or none. */
    bool getFour (const V& v, double (&values)[4])
    {
        auto* a = v.getArray();

        // On failure the output numbers are left unset, so a caller must test the answer before it
        // reads them.
        if (a == nullptr || a->size() != 4)
            return false;

        for (int i = 0; i < 4; ++i)
        {
            values[i] = (double) (*a)[i];

            // NaN and infinity have no integer value to round to, so they count as 0 before the
            // callers convert them.
            if (! std::isfinite (values[i]))
                values[i] = 0.0;
        }

        return true;
    }

    /** A component of 0 to 1 as a byte: rounded, its low eight bits kept (outside values wrap). */
    int wrappedByteOf (double unit)
    {
        // 1.0 gives 255 and 0.5 gives 127.5, rounded to 128. 2.0 gives 510, which wraps to 254,
        // and -1.0 gives -255, whose low byte is 1. Taking the remainder first keeps huge values
        // within what llround can return, and the mask turns a remainder rounded up to 256 into 0.
        return (int) (std::llround (std::fmod (unit * 255.0, 256.0)) & 0xff);
    }
}

Colours::Colours()  : ConstScriptingObject (nullptr, 0)
{
    addFunction3 ("mix", [] (ApiClass*, V c1, V c2, V alpha) -> V
    {
        // The amount needs no clamping here: JUCE answers the first colour for 0 or less and the
        // second for 1 or more.
        return fromColour (toColour (c1).interpolatedWith (toColour (c2), (float) alpha));
    });

    addFunction1 ("toHsl", [] (ApiClass*, V colour) -> V
    {
        const auto c = toColour (colour);
        return juce::Array<V> { (double) c.getHue(), (double) c.getSaturationHSL(), (double) c.getLightness(), (double) c.getFloatAlpha() };
    });

    addFunction1 ("toVec4", [] (ApiClass*, V colour) -> V
    {
        const auto c = toColour (colour);
        return juce::Array<V> { (double) c.getFloatRed(), (double) c.getFloatGreen(), (double) c.getFloatBlue(), (double) c.getFloatAlpha() };
    });

    addFunction1 ("fromHsl", [] (ApiClass*, V hsl) -> V
    {
        double v[4];

        // An argument of the wrong shape answers 0, the number of transparent black, and raises no
        // script error.
        if (! getFour (hsl, v))
            return 0;

        const auto unit = [] (double x) { return juce::jlimit (0.0f, 1.0f, (float) x); };
        return fromColour (juce::Colour::fromHSL (unit (v[0]), unit (v[1]), unit (v[2]), unit (v[3])));
    });

    addFunction1 ("fromVec4", [] (ApiClass*, V vec4) -> V
    {
        double v[4];

        if (! getFour (vec4, v))
            return 0;

        // The script's order is red, green, blue, alpha, while the number holds alpha on top: [1,
        // 0, 0, 1] becomes 0xffff0000. The bytes are made unsigned before the shift, as 255 << 24
        // does not fit a signed int.
        const auto argb = ((juce::uint32) wrappedByteOf (v[3]) << 24) | ((juce::uint32) wrappedByteOf (v[0]) << 16)
                        | ((juce::uint32) wrappedByteOf (v[1]) << 8) | (juce::uint32) wrappedByteOf (v[2]);
        return fromColour (juce::Colour (argb));
    });

    addFunction2 ("withAlpha", [] (ApiClass*, V c, V a) -> V         { return fromColour (toColour (c).withAlpha (unitOf (a))); });
    addFunction2 ("withBrightness", [] (ApiClass*, V c, V b) -> V    { return fromColour (toColour (c).withBrightness (unitOf (b))); });
    addFunction2 ("withHue", [] (ApiClass*, V c, V h) -> V           { return fromColour (toColour (c).withHue (unitOf (h))); });
    addFunction2 ("withSaturation", [] (ApiClass*, V c, V s) -> V    { return fromColour (toColour (c).withSaturation (unitOf (s))); });

    addFunction2 ("withMultipliedAlpha", [] (ApiClass*, V c, V f) -> V       { return fromColour (toColour (c).withMultipliedAlpha (factorOf (f))); });
    addFunction2 ("withMultipliedBrightness", [] (ApiClass*, V c, V f) -> V  { return fromColour (toColour (c).withMultipliedBrightness (factorOf (f))); });
    addFunction2 ("withMultipliedSaturation", [] (ApiClass*, V c, V f) -> V  { return fromColour (toColour (c).withMultipliedSaturation (factorOf (f))); });
}

juce::Identifier Colours::getObjectName() const
{
    static const juce::Identifier id ("Colours");
    return id;
}

juce::Colour Colours::toColour (const juce::var& value)
{
    // Reverses toScriptValue: opaque red is stored as -65536, and its low 32 bits are 0xffff0000
    // again.
    if (value.isInt() || value.isInt64())
        return juce::Colour ((juce::uint32) (juce::int64) value);

    if (value.isString())
    {
        const auto text = value.toString();

        // The prefix test is case-sensitive, so a text that starts with "0X" is read as a decimal
        // number and gives 0.
        if (text.startsWith ("0x"))
            return juce::Colour ((juce::uint32) text.substring (2).getHexValue64());

        return juce::Colour ((juce::uint32) text.getLargeIntValue());
    }

    return juce::Colour (0u);
}

} // namespace ScriptingApi
} // namespace orvo
