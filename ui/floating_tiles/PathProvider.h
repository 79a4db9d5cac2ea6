#pragma once

#include "engine/markdown/MarkdownImageProviders.h"
#include "ui/data_editors/ChainBarPathFactory.h"

namespace orvo
{

/** Lets markdown pages show a factory's icons as images: an image link names the icon. */
template <typename FactoryType>
class PathProvider  : public MarkdownParser::ImageProvider
{
public:
    explicit PathProvider (MarkdownParser* parser)  : MarkdownParser::ImageProvider (parser) {}

    /** The icon fitted to the width in the parser's text colour; null for unknown ids. */
    juce::Image getImage (const MarkdownLink& link, float width) override
    {
        auto path = factory.createPath (link.toString (MarkdownLink::Format::UrlWithAnchor));

        if (path.isEmpty())
            return {};

        const auto bounds = path.getBounds();

        if (bounds.getHeight() <= 0.0f || bounds.getWidth() <= 0.0f)
            return {};

        const auto aspect = bounds.getWidth() / bounds.getHeight();
        const auto w = std::floor (width);
        const auto h = std::floor (width / aspect);

        if (w < 1.0f || h < 1.0f)
            return {};

        path.scaleToFit (0.0f, 0.0f, w, h, true);
        const auto scaled = path.getBounds().getSmallestIntegerContainer();

        juce::Image image (juce::Image::ARGB, juce::jmax (1, scaled.getRight()), juce::jmax (1, scaled.getBottom()), true);
        juce::Graphics g (image);
        g.setColour (parent != nullptr ? parent->getStyleData().textColour : juce::Colours::white);
        g.fillPath (path);
        return image;
    }

    ImageProvider* clone (MarkdownParser* newParser) const override   { return new PathProvider (newParser); }
    juce::Identifier getId() const override                           { return "PathProvider"; }

private:
    FactoryType factory;
};

} // namespace orvo
