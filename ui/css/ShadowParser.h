#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace orvo::simple_css
{

/** One drop or inner shadow as the blur renderer takes it. */
struct ShadowParameters
{
    juce::Colour colour;
    int radius = 0;
    juce::Point<int> offset;
    int spread = 0;
    bool inner = false;
};

/** Reads "box-shadow" and "text-shadow" values: from the words the parser read, into the
    stored shadow text ("t:outer;c:ff000000;p:[ 0px 2px 4px 0px ]|"), and back from that text
    into numbers for one area. Also blends and prints shadow lists for transitions.
*/
class ShadowParser
{
public:
    /** One shadow while reading. */
    struct Data
    {
        bool hasContent = false;
        bool inset = false;
        juce::StringArray positions;     // offset x, offset y, blur, spread
        int offsetX = 0, offsetY = 0, blur = 0, spread = 0;
        juce::Colour colour;
    };

    /** The shadows of the value words of one declaration; "," separates shadows. */
    explicit ShadowParser (const juce::StringArray& words);

    /** The shadows of a stored shadow text, with their positions evaluated for the area. */
    ShadowParser (const juce::String& shadowText, juce::Rectangle<float> area);

    static juce::String toString (const std::vector<Data>& shadows);
    juce::String toString() const   { return toString (shadows); }

    /** The shadows whose inset flag equals the argument. */
    std::vector<ShadowParameters> getShadowParameters (bool inset) const;

    /** Element-wise blend; lists of different lengths give no shadow. */
    static std::vector<ShadowParameters> interpolateShadows (const std::vector<ShadowParameters>& a,
                                                             const std::vector<ShadowParameters>& b, float t);

    static juce::String shadowsToString (const std::vector<ShadowParameters>& list);

    std::vector<Data> shadows;
};

} // namespace orvo::simple_css
