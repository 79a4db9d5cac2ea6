#pragma once

#include "engine/markdown/MarkdownParser.h"

namespace orvo
{

/** The resolver every parser starts with: it supplies no text, opens web links in the
    browser and hands anchor links to its parser.
*/
class MarkdownParser::DefaultLinkResolver  : public MarkdownParser::LinkResolver
{
public:
    explicit DefaultLinkResolver (MarkdownParser* parser) : parent (parser) {}

    juce::String getContent (const MarkdownLink&) override          { return {}; }
    LinkResolver* clone (MarkdownParser* newParser) const override  { return new DefaultLinkResolver (newParser); }
    juce::Identifier getId() const override                         { return "DefaultLinkResolver"; }
    int getPriority() const override                                { return 0; }
    bool linkWasClicked (const MarkdownLink& link) override;

    /** Opens a web address of a page with the system's opener of web addresses. */
    static void openInBrowser (const juce::String& address);

private:
    MarkdownParser* parent;
};

//==============================================================================
/** Reads the pages of a documentation folder from disk. */
class MarkdownParser::FileLinkResolver  : public MarkdownParser::LinkResolver
{
public:
    explicit FileLinkResolver (const juce::File& rootFolder) : root (rootFolder) {}

    /** The page's whole text with "\r\n" read as "\n"; empty when the page is not on disk. */
    juce::String getContent (const MarkdownLink& link) override;
    LinkResolver* clone (MarkdownParser*) const override            { return new FileLinkResolver (root); }
    juce::Identifier getId() const override                         { return "FileLinkResolver"; }
    int getPriority() const override                                { return 1; }

private:
    juce::File root;
};

//==============================================================================
/** Gives a folder its page: the folder's own "Readme.md", or else a list of links to the
    pages and folders it holds.
*/
class MarkdownParser::FolderTocCreator  : public MarkdownParser::LinkResolver
{
public:
    explicit FolderTocCreator (const juce::File& rootFolder) : root (rootFolder) {}

    /** Text for folder links only; empty for every other link and for a missing folder. */
    juce::String getContent (const MarkdownLink& link) override;
    LinkResolver* clone (MarkdownParser*) const override            { return new FolderTocCreator (root); }
    juce::Identifier getId() const override                         { return "FolderTocCreator"; }
    int getPriority() const override                                { return 1; }

private:
    juce::File root;
};

} // namespace orvo
