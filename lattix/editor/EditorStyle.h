#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix::EditorStyle
{

/** The accent of the network editor: lit states, selections and focused outlines. */
inline constexpr juce::uint32 accent = 0xff90ffb1;

/** The dark background of editor panels and its outline. */
inline constexpr juce::uint32 darkBackground = 0xff262626;
inline constexpr juce::uint32 darkOutline = 0xff060609;

/** The bold interface typeface at 14 points: headers, labels and small texts. */
inline juce::Font getBoldFont()     { return juce::Font (14.0f, juce::Font::bold); }

/** The typeface of search fields and ranges. */
inline juce::Font getCodeFont()     { return juce::Font ("Consolas", 14.0f, juce::Font::plain); }

} // namespace lattix::EditorStyle
