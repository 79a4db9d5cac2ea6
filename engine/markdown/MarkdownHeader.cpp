/*
 * Reads, checks and writes back the ordered key list of a page header. checkValid() and
 * getRequiredItems() go by position, so the order of the items matters, while getColour() finds
 * its entry by key. A header read from disk comes out of a full MarkdownParser run over the page.
 */
#include "engine/markdown/MarkdownHeader.h"

#include "engine/markdown/MarkdownLink.h"
#include "engine/markdown/MarkdownParser.h"

namespace orvo
{

juce::Colour MarkdownHeader::getColour() const
{
    const auto value = getKeyValue ("colour");

    if (value.isEmpty())
        return juce::Colour (0x00000000u);

    // "#ff336699" gives 0xff336699. The first character is dropped whatever it is, so "ff336699"
    // would lose a digit and give 0x0f336699.
    return juce::Colour ((juce::uint32) value.substring (1).getHexValue64());
}

juce::String MarkdownHeader::toString() const
{
    juce::String s ("---\n");

    for (const auto& item : items)
    {
        s << item.key << ": ";

        // An item without values also skips this branch and leaves just its key line.
        if (item.values.size() == 1)
        {
            s << item.values[0] << "\n";
            continue;
        }

        s << "\n";

        for (const auto& v : item.values)
            s << "- " << v.trim() << "\n";
    }

    return s + "---\n";
}

MarkdownHeader MarkdownHeader::getRequiredItems() const
{
    MarkdownHeader h;

    if (items.size() >= 2)
    {
        h.items.add (items.getReference (0));
        h.items.add (items.getReference (1));
    }

    return h;
}

void MarkdownHeader::checkValid() const
{
    // An index past the end gives an empty key, so a header that is too short throws below before
    // items.getReference (1) is reached.
    const auto keyAt = [this] (int i) { return juce::isPositiveAndBelow (i, items.size()) ? items.getReference (i).key : juce::String(); };

    if (keyAt (0) != "keywords")
        throw juce::String (keyAt (0) + "; expected: keywords");

    if (keyAt (1) != "summary")
        throw juce::String (keyAt (1) + "; expected: summary");

    if (items.getReference (1).values.size() != 1)
        throw juce::String ("summary value not single string");
}

MarkdownHeader MarkdownHeader::getHeaderForPage (const juce::File& root, const juce::String& url)
{
    const auto page = MarkdownLink::getExistingPageFile (root, url);

    if (! page.existsAsFile())
        return {};

    MarkdownParser parser (page.loadFileAsString());
    parser.parse();
    return parser.getHeader();
}

juce::String MarkdownHeader::getMarkdownValueText (const juce::var& value)
{
    // A void value has an empty text too, and so ends up as the quoted empty string.
    juce::String text;

    // Arrays count as objects to juce::var, so they go first.
    if (value.isArray())
        text = "`[]`";
    else if (value.isObject())
        text = "`{}`";
    else if (value.isBool())
        text = (bool) value ? "`true`" : "`false`";
    else
        text = value.toString();

    return text.isEmpty() ? juce::String ("`\"\"`") : text;
}

} // namespace orvo
