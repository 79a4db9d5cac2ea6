/*
 * Runs one-line scripts against the Colours calls and compares the text they print. A colour is a
 * 32-bit ARGB number that prints as a signed integer, so an opaque one comes out negative:
 * 0xFFFFFFFF prints as -1 and 0xFF000000 as -16777216. One table covers changes to an existing
 * colour and conversions out of it, the other builds colours from arrays. The rows of a table
 * share one script object.
 */
#include "CoreApiScript.h"

namespace orvo
{
namespace
{

TEST (ColoursApi, ColourArithmeticAnswersAsItsTableSays)
{
    // Alpha is held between 0 and 255: 0x80 doubled is 256 and ends as 255. With alpha 0, 0x336699
    // prints as 3368601. Saturation 0 turns red into white, -1, and not into grey, because the
    // brightness of 1 is kept. Green has hue 120 of 360 degrees, thus 333 after the scaling by
    // 1000.
    const ApiCase cases[] = {
        { "Console.print(Colours.withAlpha(0xFF336699, 2.0) == Colours.withAlpha(0xFF336699, 1.0));", "1" },
        { "Console.print(Colours.withAlpha(0xFF336699, 0.0));", "3368601" },
        { "Console.print(Colours.withMultipliedAlpha(0xFFFF0000, -1));", "16711680" },
        { "Console.print(Colours.withMultipliedAlpha(0x80FF0000, 2) == Colours.withAlpha(0xFFFF0000, 1.0));", "1" },
        { "Console.print(Colours.mix(0xFF000000, 0xFFFFFFFF, 0) == Colours.withAlpha(0xFF000000, 1));", "1" },
        { "Console.print(Colours.mix(0xFF000000, 0xFFFFFFFF, 1));", "-1" },
        { "Console.print(Colours.toVec4(0xFFFF0000).join(\",\"));", "1.0,0.0,0.0,1.0" },
        { "Console.print(Colours.toHsl(0xFF00FF00).map(function(x) { return Math.round(x * 1000); }).join(\",\"));", "333,1000,500,1000" },
        { "Console.print(Colours.toHsl(0x80808080)[2] > 0.49 && Colours.toHsl(0x80808080)[3] < 0.51);", "1" },
        { "Console.print(Colours.withHue(0xFFFF0000, 2.0) == Colours.withHue(0xFFFF0000, 1.0));", "1" },
        { "Console.print(Colours.withBrightness(0xFFFF0000, 0));", "-16777216" },
        { "Console.print(Colours.withSaturation(0xFFFF0000, 0));", "-1" },
        { "Console.print(Colours.withMultipliedBrightness(0xFF808080, -3));", "-16777216" },
        { "Console.print(Colours.withMultipliedSaturation(0xFFFF0000, 0) == Colours.withSaturation(0xFFFF0000, 0));", "1" },
        // The colour conversion: hexadecimal and decimal texts, and 0 for anything else.
        { "Console.print(Colours.withAlpha(\"0xFF336699\", 1.0) == Colours.withAlpha(0xFF336699, 1.0));", "1" },
        { "Console.print(Colours.withAlpha(\"4281558681\", 1.0) == Colours.withAlpha(0xFF336699, 1.0));", "1" },
        { "Console.print(Colours.withAlpha(1.5, 1.0));", "-16777216" },
        { "Console.print(Colours.withAlpha([1, 2], 0.0));", "0" },
        { "Console.print(Colours.withAlpha(0x1FF336699, 1.0) == Colours.withAlpha(0xFF336699, 1.0));", "1" },
    };

    CoreApiScript script;
    expectCases (script, cases, std::size (cases));
}

TEST (ColoursApi, ColoursAreMadeFromFourComponentArraysOnly)
{
    // fromVec4 wraps a channel that overflows, while fromHsl holds alpha at its limit: 1e300 there
    // still gives opaque black, -16777216. In fromVec4 the NaN, infinite and 1e300 channels become
    // 0. The answer 0 marks a wrong element count or a non-array, but it is also transparent
    // black, as the row [0, 0, 0, 0] shows, so a script cannot tell the two apart from the number.
    const ApiCase cases[] = {
        { "Console.print(Colours.fromVec4([1, 0, 0, 1]));", "-65536" },
        { "Console.print(Colours.fromVec4([0, 0, 1, 0.5]));", "-2147483393" },    // alpha 0.5 rounds to 128
        { "Console.print(Colours.fromVec4([2, 0, 0, 1]) == Colours.fromVec4([1 / 255 * 254, 0, 0, 1]));", "1" },   // 510 wraps to 254
        { "Console.print(Colours.fromVec4([-1 / 255, 0, 0, 0]));", "16711680" },    // -1 wraps to 255
        { "Console.print(Colours.fromVec4([Math.sqrt(-1), 1 / 0, 1e300, 1]));", "-16777216" },
        { "Console.print(Colours.fromVec4([1, 0, 0]));", "0" },
        { "Console.print(Colours.fromVec4([1, 0, 0, 1, 1]));", "0" },
        { "Console.print(Colours.fromVec4(0xFFFF0000));", "0" },
        { "Console.print(Colours.fromHsl([0, 0, 1, 1]));", "-1" },
        { "Console.print(Colours.fromHsl([0, 1, 0.5, 1]));", "-65536" },
        { "Console.print(Colours.fromHsl([0, 0, 0, 0]));", "0" },
        { "Console.print(Colours.fromHsl([Math.sqrt(-1), 5, -5, 1e300]));", "-16777216" },
        { "Console.print(Colours.fromHsl([0, 0, 1]));", "0" },
        { "Console.print(Colours.fromHsl(\"white\"));", "0" },
    };

    CoreApiScript script;
    expectCases (script, cases, std::size (cases));
}

} // namespace
} // namespace orvo
