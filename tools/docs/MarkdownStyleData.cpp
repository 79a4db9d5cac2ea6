/*
 * Makes the light style by replacing seven colours of a default style; fonts, sizes, margins and
 * the code, link and table backgrounds keep their defaults.
 */
#include "tools/docs/MarkdownStyleData.h"

namespace orvo
{

MarkdownStyleData MarkdownStyleData::createBrightStyle()
{
    MarkdownStyleData s;
    s.textColour = juce::Colour (0xff333333);
    s.headlineColour = juce::Colour (0xff444444);
    s.bgColour = juce::Colour (0xffeeeeee);
    s.linkColour = juce::Colour (0xff000044);
    s.codeColour = juce::Colour (0xff333333);
    s.tableHeaderBgColour = juce::Colour (0x33808080);
    s.tableLineColour = juce::Colour (0x33808080);
    return s;
}

} // namespace orvo
