#include "engine/markdown/MarkdownGlobalPathProvider.h"

namespace orvo
{

juce::String MarkdownParser::GlobalPathProvider::getIconName (const MarkdownLink& link)
{
    return link.toString (MarkdownLink::Format::IconName);
}

juce::Image MarkdownParser::GlobalPathProvider::getImage (const MarkdownLink& link, float width)
{
    if (link.getType() != MarkdownLink::Icon)
        return {};

    updateWidthFromURL (link, width);
    const auto w = juce::jmax (width, 10.0f);
    const auto name = getIconName (link);

    juce::Path path;

    for (auto* f : shared->factories)
    {
        path = f->createPath (name);

        if (! path.isEmpty())
            break;
    }

    // A path without area, or a size beyond any page, would only give a broken image. The size
    // is checked before it becomes an int, which a larger float would wrap round.
    if (path.isEmpty() || ! (w <= 8192.0f) || ! PathFactory::isValidPathArea (path, { 0.0f, 0.0f, w, w }))
        return {};

    const auto size = (int) w;

    path.scaleToFit (0.0f, 0.0f, w, w, true);

    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xff424242));
    g.fillPath (path);
    return image;
}

} // namespace orvo
