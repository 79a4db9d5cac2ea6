// The documentation database's entry of one markdown page.
#include "engine/markdown/MarkdownParser.h"

#include "engine/markdown/MarkdownElements.h"

namespace orvo
{

void MarkdownParser::fillItemFromFile (const juce::File& root, MarkdownDataBase::Item& item, const juce::File& page,
                                       juce::Colour colour)
{
    // A page that fails to parse still gives what was read before the fault.
    MarkdownParser parser (page.loadFileAsString());
    parser.parse();

    const auto keptLink = item.url;
    const auto& header = parser.getHeader();
    const auto summary = header.getDescription();
    const auto keywords = header.getKeywords();

    item = MarkdownDataBase::Item (root, page, keywords, summary);

    if (keptLink.getType() != MarkdownLink::Invalid)
        item.url = keptLink;

    item.colour = colour;
    item.tocString = keywords[0];
    item.icon = header.getIcon();
    item.applyHeaderIndex (header);
    item.applyHeaderWeight (header);

    for (auto* e : parser.getElements())
    {
        auto* headline = dynamic_cast<Headline*> (e);

        if (headline == nullptr)
            continue;

        const auto text = headline->getContent().getText();

        // The page's title repeated as its first headline.
        if (text.trim() == item.tocString)
            continue;

        MarkdownDataBase::Item child (root, page, keywords, summary);
        child.description = text;

        // The link's own clean-up drops the "/" before the anchor.
        const MarkdownLink pageLink (item.url.getRoot(), item.url.toString (MarkdownLink::Format::UrlWithAnchor));
        child.url = MarkdownLink (item.url.getRoot(), pageLink.toString (MarkdownLink::Format::UrlWithAnchor) + "/"
                                                        + headline->getAnchorURL());
        child.colour = colour;
        child.tocString = headline->getLevel() >= 3 ? juce::String() : text;
        item.addChild (child);
    }
}

} // namespace orvo
