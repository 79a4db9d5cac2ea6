#pragma once

#include <juce_graphics/juce_graphics.h>

namespace orvo
{

/** The two typefaces the look-and-feels, editors and the markdown style draw their texts with,
    Lato Regular and Lato Bold, made once from font data compiled into the program, so that
    text renders the same on every machine whatever fonts it has installed.
*/
struct LatoFonts
{
    /** Lato Regular at this height. */
    static juce::Font getRegular (float height);

    /** Lato Bold at this height. */
    static juce::Font getBold (float height);
};

} // namespace orvo
