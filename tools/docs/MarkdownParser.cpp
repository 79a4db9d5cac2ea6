/*
 * Keeps the markdown text and follows its links through resolvers and image providers ordered by
 * priority. New text, a new style and a followed link all lead through setNewText, which settles
 * the line ends and calls the virtual parse(), where a subclass can drop what it derived from the
 * old text. gotoLink remembers the last link, offers the click to the resolvers and otherwise
 * loads the target's text as the new page.
 */
#include "tools/docs/MarkdownParser.h"

#include "tools/docs/MarkdownImageProviders.h"
#include "tools/docs/MarkdownLinkResolvers.h"

namespace orvo
{

//==============================================================================
MarkdownParser::MarkdownParser (const juce::String& markdownText, StringWidthFunction widthFunction)
    : markdownCode (markdownText.replace ("\r\n", "\n")),
      stringWidthFunction (std::move (widthFunction))
{
    // Calling an empty std::function throws, so getStringWidth relies on one being set here.
    if (! stringWidthFunction)
        stringWidthFunction = [] (const juce::Font& f, const juce::String& s) { return f.getStringWidthFloat (s); };

    setImageProvider (new ImageProvider (this));
    setLinkResolver (new DefaultLinkResolver (this));
}

MarkdownParser::~MarkdownParser()
{
    // Runs before the members are destroyed, so weak references to the parser are already null
    // while the resolvers and providers are deleted.
    masterReference.clear();
}

// A text with '\r' alone has each one turned into '\n'; when both occur, the '\r' are removed.
// "a\rb" and "a\r\nb" both become "a\nb".
void MarkdownParser::setNewText (const juce::String& newText)
{
    const bool hasReturns = newText.containsChar ('\r');
    const bool hasFeeds = newText.containsChar ('\n');

    if (hasReturns && ! hasFeeds)
        markdownCode = newText.replaceCharacter ('\r', '\n');
    else if (hasReturns)
        markdownCode = newText.removeCharacters ("\r");
    else
        markdownCode = newText;

    parse();
}

// Goes through setNewText so that an overridden parse() runs with the new style. With an empty
// text the style is only stored and the parse result stays as it was.
void MarkdownParser::setStyleData (const MarkdownStyleData& newStyleData)
{
    styleData = newStyleData;

    if (markdownCode.isNotEmpty())
        setNewText (markdownCode);
}

void MarkdownParser::setLinkResolver (LinkResolver* resolver)     { insertSortedByPriority (linkResolvers, resolver); }
void MarkdownParser::setImageProvider (ImageProvider* provider)   { insertSortedByPriority (imageProviders, provider); }
// With no resolver left, a link to another page shows the "Can't resolve link" text until one is
// added.
void MarkdownParser::clearLinkResolvers()                         { linkResolvers.clear(); }
void MarkdownParser::clearImageProviders()                        { imageProviders.clear(); }

void MarkdownParser::parse()
{
    parseResult = juce::Result::ok();
}

// Empty means "not mine" and passes the link on to the next resolver, so a page that exists but
// has no text counts as unresolved.
juce::String MarkdownParser::resolveContent (const MarkdownLink& link) const
{
    for (auto* r : linkResolvers)
    {
        auto text = r->getContent (link);

        if (text.isNotEmpty())
            return text;
    }

    return {};
}

juce::Image MarkdownParser::resolveImage (const MarkdownLink& link, float width) const
{
    for (auto* p : imageProviders)
    {
        auto image = p->getImage (link, width);

        if (image.isValid())
            return image;
    }

    return {};
}

// Returns true on every path, so the result does not tell whether the target was found; a failed
// lookup becomes the text of the page instead.
bool MarkdownParser::gotoLink (const MarkdownLink& link)
{
    // Same page: the text is neither fetched nor parsed again.
    if (link.toString (MarkdownLink::Format::SanitizedUrl) == lastLink.toString (MarkdownLink::Format::SanitizedUrl))
    {
        lastLink = link;
        jumpToCurrentAnchor();
        return true;
    }

    // Read before lastLink is overwritten, since the check at the end compares with the old
    // anchor.
    const auto previousAnchor = lastLink.toString (MarkdownLink::Format::Anchor);
    // Set before the resolvers are asked: one that calls gotoLink again with this link then takes
    // the branch above instead of looping.
    lastLink = link;

    for (auto* r : linkResolvers)
        if (r->linkWasClicked (link))
            return true;

    auto content = resolveContent (link);

    if (content.isEmpty())
        content = "Can't resolve link " + link.toString (MarkdownLink::Format::UrlWithAnchor);

    setNewText (content.replace ("\r\n", "\n"));

    const auto anchor = link.toString (MarkdownLink::Format::Anchor);

    if (anchor.isEmpty() || anchor != previousAnchor)
        jumpToCurrentAnchor();

    return true;
}

//==============================================================================
bool MarkdownParser::DefaultLinkResolver::linkWasClicked (const MarkdownLink& link)
{
    if (link.getType() == MarkdownLink::WebContent)
    {
        openInBrowser (link.toString (MarkdownLink::Format::UrlWithAnchor));
        return true;
    }

    if (link.getType() == MarkdownLink::Anchor && parent != nullptr)
        parent->gotoLink (link);

    return false;
}

void MarkdownParser::DefaultLinkResolver::openInBrowser (const juce::String& address)
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework hands the address to "/bin/sh -c" inside double quotes, where "$(...)",
    // back quotes and a quote of the page's own run as commands: the opener gets it as one
    // argument instead, without a shell.
    juce::ChildProcess opener;
    // Flags of 0 request none of the opener's output, and the started process outlives this local
    // object.
    opener.start (juce::StringArray { "xdg-open", address }, 0);
   #else
    juce::URL (address).launchInDefaultBrowser();
   #endif
}

juce::String MarkdownParser::FileLinkResolver::getContent (const MarkdownLink& link)
{
    // A missing file gives an empty text, which lets resolveContent ask the next resolver.
    if (link.fileExists (root))
        return link.toString (MarkdownLink::Format::FullContent, root);

    return {};
}

} // namespace orvo
