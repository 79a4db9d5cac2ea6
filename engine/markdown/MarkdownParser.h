#pragma once

#include "engine/markdown/MarkdownDataBase.h"
#include "engine/markdown/MarkdownHeader.h"
#include "engine/markdown/MarkdownLink.h"
#include "engine/markdown/MarkdownRunBuilder.h"
#include "engine/markdown/MarkdownStyleData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>

namespace orvo
{

class MarkdownDatabaseHolder;

/** Turns a markdown text into the document that the documentation viewers, help pop-ups and
    exporters show, and owns the link resolvers and image providers through which its links
    are followed and its pictures fetched.

    The text is read line by line in one forward pass: an optional header block, headlines,
    paragraphs with bold, italic, code spans and links, bullet and numbered lists, one-line
    comments, fenced code blocks, tables, images, action buttons and rulers, each becoming one
    element. Malformed text never stops the program: the parse stops at the fault, keeps the
    elements read before it and reports the fault as its result.
*/
class MarkdownParser
{
public:
    /** Supplies the markdown text behind a link and handles clicks on links. */
    class LinkResolver
    {
    public:
        virtual ~LinkResolver() = default;

        /** The markdown text of the link's target; empty when this resolver has none. */
        virtual juce::String getContent (const MarkdownLink& link) = 0;

        /** A new resolver of the same kind for the parser, owned by the caller. */
        virtual LinkResolver* clone (MarkdownParser* newParser) const = 0;

        virtual juce::Identifier getId() const = 0;

        virtual void resolvingFinished() {}

        /** The link with its type settled where this resolver knows better. */
        virtual MarkdownLink resolveLinkType (const MarkdownLink& link)    { return link; }

        virtual juce::File getFileToEdit (const MarkdownLink&)              { return {}; }

        /** Resolvers of higher priority are asked first. */
        virtual int getPriority() const = 0;

        /** True when the click was handled. */
        virtual bool linkWasClicked (const MarkdownLink&)                   { return false; }
    };

    /** One link inside a styled run; its area is filled when its element is laid out. */
    struct HyperLink
    {
        bool valid = false;
        juce::Rectangle<float> area;
        MarkdownLink url;
        juce::String tooltip;
        juce::String displayString;
        juce::Range<int> urlRange;
    };

    /** One parsed table cell: its styled text, or the picture it holds instead. */
    struct RawCell
    {
        juce::AttributedString content;
        MarkdownLink imageURL;
        juce::Array<HyperLink> cellLinks;
    };

    class Element;
    class TextBlock;
    class Headline;
    class BulletPointList;
    class EnumerationList;
    class Comment;
    class HorizontalRuler;
    class CodeBlock;
    class MarkdownTable;
    class ActionButton;
    class ImageElement;
    class ContentFooter;

    class Tokeniser;
    class SnippetTokeniser;

    class ImageProvider;
    class DefaultLinkResolver;
    class FileLinkResolver;
    class FolderTocCreator;
    class FileBasedImageProvider;
    class URLImageProvider;
    class GlobalPathProvider;

    using StringWidthFunction = std::function<float (const juce::Font&, const juce::String&)>;

    //==============================================================================
    /** Keeps the text (line ends normalised) without parsing it; an empty width function is
        replaced by the font's own measure.
    */
    explicit MarkdownParser (const juce::String& markdownText, StringWidthFunction widthFunction = {});
    virtual ~MarkdownParser();

    /** Makes the item the database entry of the page: its link (kept when it had a valid
        one), title, keywords, summary, icon, colour, index and weight from the header, and one
        child per headline that is not the title, pointing at the headline's anchor.
    */
    static void fillItemFromFile (const juce::File& root, MarkdownDataBase::Item& item, const juce::File& page,
                                  juce::Colour colour);

    /** Normalises the line ends of the text and parses it. */
    void setNewText (const juce::String& newText);

    /** Copies the style and, when there is a text, parses it again with it. */
    void setStyleData (const MarkdownStyleData& newStyleData);
    const MarkdownStyleData& getStyleData() const noexcept     { return styleData; }

    void setDefaultTextSize (float fontSize) noexcept          { styleData.fontSize = fontSize; }

    /** Sets the style's normal font and size without parsing again. */
    void setFonts (const juce::Font& normalFont, float fontSize)   { styleData.font = normalFont; styleData.fontSize = fontSize; }
    void setDatabaseHolder (MarkdownDatabaseHolder* holder) noexcept { databaseHolder = holder; }
    MarkdownDatabaseHolder* getDatabaseHolder() const noexcept  { return databaseHolder; }
    void setCreateFooter (bool shouldCreateFooter) noexcept    { createFooter = shouldCreateFooter; }

    /** Takes ownership; a resolver whose id is already present is deleted, else it goes after
        the resolvers of higher or equal priority.
    */
    void setLinkResolver (LinkResolver* resolver);

    /** The same for image providers. */
    void setImageProvider (ImageProvider* provider);

    /** Deletes every link resolver, the default one included. */
    void clearLinkResolvers();

    /** Deletes every image provider, the default one included. */
    void clearImageProviders();

    //==============================================================================
    /** Reads blocks from the scanner's position to the end of the text; the elements already
        there stay (setNewText starts afresh).
    */
    virtual void parse();
    juce::Result getParseResult() const                         { return parseResult; }
    juce::String getMarkdownCode() const                        { return markdownCode; }

    const MarkdownHeader& getHeader() const noexcept            { return header; }
    const juce::OwnedArray<Element>& getElements() const noexcept { return elements; }

    /** The whole text, or without the header the part after its last "---" line. */
    juce::String getCurrentText (bool includeHeader) const;

    /** The links of the pictures that the elements show, in text order. */
    juce::Array<MarkdownLink> getImageLinks() const;

    /** True when the last parse made at least one hyperlink. */
    bool hasLinks() const noexcept                              { return containsLinks; }

    /** The first non-empty text of the resolvers, in priority order. */
    juce::String resolveContent (const MarkdownLink& link) const;

    /** The resolvers' content of a link, or "Can't resolve link " and the link when none has it. */
    juce::String resolveLink (const MarkdownLink& link) const;

    /** The first valid picture of the providers, in priority order. */
    juce::Image resolveImage (const MarkdownLink& link, float width) const;

    const juce::OwnedArray<LinkResolver>& getLinkResolvers() const noexcept   { return linkResolvers; }
    const juce::OwnedArray<ImageProvider>& getImageProviders() const noexcept { return imageProviders; }

    /** Shows the page of the link, or jumps to its anchor on the same page. */
    virtual bool gotoLink (const MarkdownLink& link);

    virtual void jumpToCurrentAnchor() {}

    /** Keeps a list of resolvers or providers sorted by descending priority, a newcomer after
        its equals; a newcomer whose id is already in the list is deleted.
    */
    template <typename ObjectType>
    static void insertSortedByPriority (juce::OwnedArray<ObjectType>& list, ObjectType* newObject)
    {
        std::unique_ptr<ObjectType> owned (newObject);

        if (owned == nullptr)
            return;

        for (auto* existing : list)
            if (existing->getId() == owned->getId())
                return;

        int index = 0;

        while (index < list.size() && list[index]->getPriority() >= owned->getPriority())
            ++index;

        list.insert (index, owned.release());
    }

    MarkdownLink getLastLink() const                            { return lastLink; }

    /** Names the page the text belongs to without following the link (an export that parses
        a page's text itself uses it).
    */
    void setLastLink (const MarkdownLink& link)                 { lastLink = link; }

    //==============================================================================
    /** The hyperlink under the position, with the document drawn into the area; elements
        last measured at another width are measured again. Of overlapping links the smallest
        wins; an invalid link when none is hit.
    */
    HyperLink getHyperLinkForPosition (juce::Point<int> position, juce::Rectangle<float> area);
    HyperLink getHyperLinkForEvent (const juce::MouseEvent& e, juce::Rectangle<float> area);
    MarkdownLink getLinkForMouseEvent (const juce::MouseEvent& e, juce::Rectangle<float> area);

    /** The source line at a height of the laid-out document, between the lines of the element
        there in proportion; uses the heights of the last layout.
    */
    int getLineNumberForY (float y) const;

    /** The height at which a source line is drawn, by the heights of the last layout. */
    float getYForLineNumber (int lineNumber) const;

    /** The width of a text in a font, by the function the parser was given. */
    float getStringWidth (const juce::Font& font, const juce::String& text) const   { return stringWidthFunction (font, text); }
    const StringWidthFunction& getStringWidthFunction() const noexcept { return stringWidthFunction; }

    /** The style's normal font at a height. */
    juce::Font getNormalFont (float height) const;

    /** The style's bold font (MarkdownStyleData::getBoldFont) at the height. */
    juce::Font getBoldFont (float height) const;

private:
    /** Steps through the text one code point at a time, counting the line breaks it passes. */
    class Iterator
    {
    public:
        explicit Iterator (const juce::String& textToRead);

        juce::juce_wchar peek() const;
        juce::juce_wchar next();
        bool advance (int numCharacters);
        bool advance (const juce::String& s)                    { return advance (s.length()); }
        bool advanceIfNext (juce::juce_wchar c);
        void skipWhitespace();
        juce::String peekString (int numCharacters) const;

        /** The text up to (not including) the first c, or all the rest when there is none. */
        juce::String peekUpTo (juce::juce_wchar c) const;
        juce::String peekDigits() const;
        bool startsWith (const char* s) const;
        juce::String readLine();
        void skipMarker();
        bool isAtEnd() const                                    { return position.isEmpty(); }

        int line = 0;

    private:
        juce::String text;
        juce::String::CharPointerType position;
    };

    struct ParseError
    {
        juce::String message;
    };

    [[noreturn]] void raise (const juce::String& message) const  { throw ParseError { message }; }

    /** Consumes one character; a different one is a fault, the end of the text just false. */
    bool match (juce::juce_wchar expected);

    void parseHeader();
    void parseBlock();
    /** Reads one run of text up to a line break, a "|" or the end; true when a line break ended it. */
    bool parseText();
    void parseLink();
    void parseHeadline();
    void parseBulletList();
    void parseEnumeration();
    void parseComment();
    void parseCodeBlock();
    std::unique_ptr<ImageElement> parseImage();
    void parseButton();
    void parseTable();
    RawCell parseCell (bool isHeader);
    juce::Array<RawCell> parseTableRow();
    void parseTextBlock();
    void resetCurrentBlock();
    void appendCharacter (juce::juce_wchar c);
    void flushPendingText();
    bool endsParagraph (juce::juce_wchar c) const;
    bool isButtonLine() const;
    void skipBlanksAtLineEnd();

    juce::OwnedArray<Element> elements;
    juce::String markdownCode;
    MarkdownHeader header;
    MarkdownLink lastLink;
    bool containsLinks = false;
    bool createFooter = false;
    MarkdownDatabaseHolder* databaseHolder = nullptr;
    bool isBold = false, isItalic = false, isCode = false;
    juce::Colour currentColour;
    juce::Font currentFont;
    MarkdownStyleData styleData;
    StringWidthFunction stringWidthFunction;
    Iterator it;
    juce::Result parseResult { juce::Result::fail ("Nothing parsed yet") };

    // Characters of one font and colour are gathered before they join the run, so that a run
    // holds one attribute per change of style instead of one per character.
    MarkdownCharacterCollector pendingText;
    juce::Font pendingFont;
    juce::Colour pendingColour;

    // The anchors the text's headlines took: a repeated headline gets the next free "-1",
    // "-2"... so that each of them can be opened.
    std::set<juce::String> usedAnchors;

    MarkdownRunBuilder currentlyParsedBlock;
    juce::Array<HyperLink> currentLinks;
    juce::OwnedArray<ImageProvider> imageProviders;
    juce::OwnedArray<LinkResolver> linkResolvers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownParser)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownParser)
};

} // namespace orvo
