#pragma once

#include "engine/markdown/MarkdownCodeComponentBase.h"
#include "engine/markdown/MarkdownParser.h"
#include "engine/markdown/MarkdownTextLayout.h"
#include "engine/markdown/ViewportWithScrollCallback.h"

namespace orvo
{

/** One block of a parsed markdown document: it knows its parser, its source line and the
    links of its text, and caches the height it had at its last width.
*/
class MarkdownParser::Element
{
public:
    /** Takes the links of the parser's current run. */
    Element (MarkdownParser* parser, int lineNumber);
    virtual ~Element() = default;

    virtual void draw (juce::Graphics&, juce::Rectangle<float>)  {}
    virtual float getHeightForWidth (float)                       { return 0.0f; }
    virtual float getTopMargin() const = 0;
    virtual void addImageLinks (juce::Array<MarkdownLink>&) const {}

    /** The child component the element shows, made on the first call and owned by the
        element; null for elements that only draw.
    */
    virtual juce::Component* createComponent (int /*maximumWidth*/) { return nullptr; }

    /** Text an element gives beside its own; none of the kinds gives any. */
    virtual juce::String getExtraText() const                     { return {}; }

    /** The element as HTML, with "{LINKn}" placeholders where its n-th hyperlink goes;
        empty for elements that have no HTML form.
    */
    virtual juce::String generateHtml() const                     { return {}; }

    /** Turns each hyperlink into the page it names, through the database of the parser's
        holder and then the parser's resolvers; fails at the first link that names no page,
        leaving it and those after it as they were.
    */
    juce::Result prepareLinksForHtmlExport();

    /** The HTML with each placeholder replaced by its hyperlink's site-relative address. */
    juce::String generateHtmlWithLinks (const juce::File& baseDirectory) const;

    /** Marks where the text occurs in the element's text; an empty text or a single character
        clears the marks.
    */
    virtual void searchInContent (const juce::String&)            {}
    virtual juce::String getTextToCopy() const = 0;

    /** The height at the width, measured again only for another width or when forced. */
    float getHeightForWidthCached (float width, bool forceUpdate = false);

    int getLineNumber() const noexcept                            { return lineNumber; }
    const juce::Array<HyperLink>& getHyperLinks() const noexcept  { return hyperLinks; }
    float getLastWidth() const noexcept                           { return lastWidth; }
    float getLastHeight() const noexcept                          { return lastHeight; }

    /** The character ranges where the search text occurs (case-sensitive, not overlapping).
        Without countLineBreaks, line breaks take no index, as they take no glyph.
    */
    static juce::Array<juce::Range<int>> findOccurrences (const juce::String& text, const juce::String& searchText,
                                                          bool countLineBreaks);

    /** Boxes of the current search hits, relative to the top-left corner of the drawn area. */
    const juce::Array<juce::Rectangle<float>>& getSearchResults() const noexcept { return searchResults; }

    bool selected = false;

protected:
    /** The search of a text element: the boxes of the run's glyphs where the text occurs,
        laid out at the width (the last width when negative), the glyphs moved by the offset
        at which the element draws its text.
    */
    void searchInRun (const juce::AttributedString& run, const juce::String& searchText, juce::Point<float> textOffset,
                      float layoutWidth = -1.0f);

    juce::Array<juce::Rectangle<float>> searchResults;

    /** The selection's shade behind the element's band and the boxes of the search hits. */
    void drawHighlight (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawSelection (juce::Graphics& g, juce::Rectangle<float> area) const;
    void drawSearchResults (juce::Graphics& g, juce::Rectangle<float> area) const;

    /** A layout of the run at the width in the parser's style, its first baseline at 0. */
    MarkdownTextLayout layoutText (const juce::AttributedString& run, float width, bool allNormal = false) const;

    /** Gives each hyperlink the area of its text in the layout, moved down by the offset. */
    static void setLinkAreas (const MarkdownTextLayout& layout, juce::Array<HyperLink>& links, float yOffset);

    juce::Array<HyperLink> hyperLinks;
    MarkdownParser* parent;

private:
    float lastWidth = -1.0f;
    float lastHeight = 0.0f;
    int lineNumber;
};

//==============================================================================
/** A paragraph of styled text. */
class MarkdownParser::TextBlock  : public MarkdownParser::Element
{
public:
    TextBlock (MarkdownParser* parser, int line);

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    float getTopMargin() const override                           { return 10.0f; }
    void searchInContent (const juce::String& s) override;
    juce::String getTextToCopy() const override                   { return content.getText(); }
    juce::String generateHtml() const override;
    const juce::AttributedString& getContent() const noexcept     { return content; }

    static constexpr float inset = 5.0f;

private:
    juce::AttributedString content;
    MarkdownTextLayout layout { {}, 0.0f };
};

/** A title of level 1 to 4, with the anchor that links to it. */
class MarkdownParser::Headline  : public MarkdownParser::Element
{
public:
    Headline (MarkdownParser* parser, int line, int level, const juce::String& iconURL,
              const juce::AttributedString& run, bool isFirstElement);

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    float getTopMargin() const override                           { return topMargin; }
    float getBottomMargin() const noexcept                        { return bottomMargin; }
    void searchInContent (const juce::String& s) override;
    void addImageLinks (juce::Array<MarkdownLink>& links) const override;
    juce::String getTextToCopy() const override                   { return content.getText(); }
    juce::String generateHtml() const override;

    int getLevel() const noexcept                                 { return level; }
    const juce::String& getAnchorURL() const noexcept             { return anchorURL; }
    void setAnchorURL (const juce::String& newAnchor)             { anchorURL = newAnchor; }
    const MarkdownLink& getImageURL() const noexcept              { return imageURL; }
    const juce::AttributedString& getContent() const noexcept     { return content; }

    /** Where a jump to the headline scrolls: the height above it (its top margin not counted)
        in its document, as its renderer last measured it. A draw sets it to 15 px above the
        band it was drawn into, until the renderer measures again.
    */
    float anchorY = 0.0f;

private:
    /** How far the first baseline lies below the band's top: the level's size factor of the
        font size.
    */
    float getTextOffset() const;

    float topMargin = 0.0f, bottomMargin = 0.0f;
    juce::String anchorURL;
    juce::AttributedString content;
    int level;
    bool isFirst;
    MarkdownLink imageURL;
    juce::Image img;
    MarkdownTextLayout layout { {}, 0.0f };
};

/** Items marked with "-", each one line of styled text with its own links. */
class MarkdownParser::BulletPointList  : public MarkdownParser::Element
{
public:
    struct Row
    {
        juce::AttributedString content;
        juce::Array<HyperLink> links;
        MarkdownTextLayout layout { {}, 0.0f };
        float y = 0.0f;
    };

    BulletPointList (MarkdownParser* parser, int line, const juce::Array<juce::AttributedString>& runs,
                     const juce::Array<juce::Array<HyperLink>>& linkLists);

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    float getTopMargin() const override                           { return 10.0f; }
    juce::String getTextToCopy() const override;
    juce::String generateHtml() const override;

    /** The hits of every item, as one set of boxes that do not overlap. */
    void searchInContent (const juce::String& s) override;
    virtual juce::String getHtmlListType() const                  { return "ul"; }
    const juce::Array<Row>& getRows() const noexcept              { return rows; }

    static constexpr float inset = 8.0f, lineGap = 10.0f;

protected:
    /** Draws the mark in front of the item of the index, its first baseline at y. */
    virtual void drawMark (juce::Graphics& g, int index, float x, float y) const;

    /** How far the items' text is moved right of the marks. */
    float getIndent() const;

    juce::Array<Row> rows;
};

/** Numbered items; read like a bullet list. */
class MarkdownParser::EnumerationList  : public MarkdownParser::BulletPointList
{
public:
    using BulletPointList::BulletPointList;

    juce::String getTextToCopy() const override;
    void drawMark (juce::Graphics& g, int index, float x, float y) const override;
    juce::String getHtmlListType() const override                 { return "ol"; }
};

/** A one-line quote, from a line that starts with ">". */
class MarkdownParser::Comment  : public MarkdownParser::Element
{
public:
    Comment (MarkdownParser* parser, int line);

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    float getTopMargin() const override;
    juce::String getTextToCopy() const override                   { return content.getText(); }
    juce::String generateHtml() const override;
    void searchInContent (const juce::String& s) override;
    const juce::AttributedString& getContent() const noexcept     { return content; }

    static constexpr float intensity = 12.0f;

private:
    /** The quote's margin around its text: the intensity scaled with the font size. */
    float getBorder() const;

    juce::AttributedString content;
    MarkdownTextLayout layout { {}, 0.0f };
};

class MarkdownParser::HorizontalRuler  : public MarkdownParser::Element
{
public:
    HorizontalRuler (MarkdownParser* parser, int line);

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float) override                      { return 22.0f; }
    float getTopMargin() const override                           { return 10.0f; }
    juce::String getTextToCopy() const override                   { return {}; }
};

/** A fenced block of code with the kind of syntax its info word names. */
class MarkdownParser::CodeBlock  : public MarkdownParser::Element
{
public:
    /** The kinds of code an info word after the fence names; none gives plain. */
    enum SyntaxType
    {
        Plain = 0,
        Cpp,
        Javascript,
        EditableJavascript,
        ScriptJavascript,
        FloatingTile,
        Xml,
        Snippet,
        ScriptContent,
        Css
    };

    CodeBlock (MarkdownParser* parser, int line, int syntaxKind, const juce::String& code);
    ~CodeBlock() override;

    /** The code view's preferred height and a margin, the view made at the width. */
    float getHeightForWidth (float width) override;
    float getTopMargin() const override                           { return 30.0f; }

    /** The code view, sized to the width and its preferred height. Another thread gets it
        under the message manager's lock; null when that thread is asked to stop before it
        gets the lock, or cannot be asked to (it then does not wait).
    */
    juce::Component* createComponent (int maximumWidth) override;
    /** The links of the view made at `imageLinkWidth`, under the message manager's lock as
        `createComponent` takes it; none when the lock is not had.
    */
    void addImageLinks (juce::Array<MarkdownLink>& links) const override;

    /** Marks each occurrence with the box of its characters in a view made at the last width
        for the search alone, moved down by `searchOffset`; nothing is marked when the lock is
        not had.
    */
    void searchInContent (const juce::String& searchText) override;
    juce::String getTextToCopy() const override                   { return code; }
    juce::String generateHtml() const override;
    int getSyntax() const noexcept                                { return syntax; }
    const juce::String& getCode() const noexcept                  { return code; }

private:
    /** Makes the view on the first call and sizes it; the message manager is locked. */
    MarkdownCodeComponentBase* makeComponent (int maximumWidth) const;

    static constexpr int imageLinkWidth = 800;
    static constexpr float searchOffset = 10.0f;

    // Made on demand, by the link query as well.
    mutable std::unique_ptr<MarkdownCodeComponentBase> component;

    // Shown as a picture of what the code describes (a panel's JSON) instead of as code.
    bool useSnapshot = false;
    juce::String code;
    int syntax;
};

/** A table: an optional header row, the columns' widths and the data rows. */
class MarkdownParser::MarkdownTable  : public MarkdownParser::Element
{
public:
    struct Cell
    {
        juce::AttributedString content;
        MarkdownLink imageURL;
        int columnIndex = 0;
        int width = 0;
        juce::Array<HyperLink> cellLinks;
        MarkdownTextLayout layout { {}, 0.0f };
        juce::Rectangle<float> area;
        juce::Image img;
    };

    struct Row
    {
        juce::Array<Cell> cells;
        int rowIndex = -1;
        float y = 0.0f;
        float height = -1.0f;
    };

    /** The space around a cell's text. */
    static constexpr float cellMargin = 8.0f;

    /** Widths above this are fixed pixel widths (the value minus it); others are shares. */
    static constexpr int fixedWidthOffset = 100000;

    /** The room between the table's band and its frame, above and below. */
    static constexpr float frameInset = 10.0f;

    MarkdownTable (MarkdownParser* parser, int line, const juce::Array<RawCell>& headerCells,
                   const juce::Array<int>& widths, const juce::Array<juce::Array<RawCell>>& rows);

    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;
    float getTopMargin() const override                           { return 10.0f; }
    void addImageLinks (juce::Array<MarkdownLink>& links) const override;
    juce::String getTextToCopy() const override                   { return "Table"; }
    juce::String generateHtml() const override;

    /** The left edge and width of each column at the table's width. */
    juce::Array<juce::Range<float>> getColumns (float width) const;

    const Row& getHeaderRow() const noexcept                      { return headerRow; }
    const juce::Array<Row>& getRows() const noexcept              { return rows; }

private:
    void layoutRow (Row& row, const juce::Array<juce::Range<float>>& columns, float y);

    Row headerRow;
    juce::Array<Row> rows;
    juce::Array<int> columnWidths;
};

/** A button written as "$[text](url)"; a click takes its parser to the link. */
class MarkdownParser::ActionButton  : public MarkdownParser::Element,
                                      private juce::Button::Listener
{
public:
    ActionButton (MarkdownParser* parser, int line, const juce::String& text, const juce::String& url);
    ~ActionButton() override;

    float getHeightForWidth (float) override;
    float getTopMargin() const override                           { return 20.0f; }
    juce::String getTextToCopy() const override                   { return buttonText; }
    const juce::String& getActionURL() const noexcept             { return actionURL; }

    /** The button, at most 200 pixels wide. */
    juce::Component* createComponent (int maximumWidth) override;

    static constexpr int maximumButtonWidth = 200;

private:
    struct ButtonLookAndFeel  : public juce::LookAndFeel_V3
    {
        explicit ButtonLookAndFeel (MarkdownParser& p) : parser (p) {}

        void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                   bool isHighlighted, bool isDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown) override;

        MarkdownParser& parser;
    };

    void buttonClicked (juce::Button*) override;

    juce::String buttonText, actionURL;
    ButtonLookAndFeel lookAndFeel;
    std::unique_ptr<juce::TextButton> button;
};

/** A picture written as "![alt](url)"; its one hyperlink is its own link. */
class MarkdownParser::ImageElement  : public MarkdownParser::Element
{
public:

    class GifPlayer;

    ImageElement (MarkdownParser* parser, int line, const juce::String& altText, const juce::String& url);
    ~ImageElement() override;

    /** The picture the parser's providers give for the width, drawn at the area's corner. */
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;

    /** The picture's height; an animated picture gets 50 more for its player's button. The
        picture is resolved again only for another width (or while none was found).
    */
    float getHeightForWidth (float width) override;

    /** The player over an animated picture, at least 50 by 50; null for other pictures. */
    juce::Component* createComponent (int maximumWidth) override;
    bool isAnimated() const noexcept                              { return isGif; }

    static constexpr float gifButtonHeight = 50.0f;
    float getTopMargin() const override                           { return 30.0f; }
    void addImageLinks (juce::Array<MarkdownLink>& links) const override  { links.add (imageURL); }
    juce::String getTextToCopy() const override                   { return imageName; }
    juce::String generateHtml() const override;
    const MarkdownLink& getImageURL() const noexcept              { return imageURL; }

private:
    std::unique_ptr<GifPlayer> playButton;
    juce::String imageName;
    MarkdownLink imageURL;
    juce::Image img;
    // The width img was resolved for, apart from the base's cache, which a forced
    // measurement passes by.
    float lastWidth = -1.0f;
    bool isGif = false;
};

/** The placeholder of an animated picture: a grey box with a play button. Once pressed it
    listens to the scrolling of the viewport it lies in.
*/
class MarkdownParser::ImageElement::GifPlayer  : public juce::Component,
                                                 public ViewportWithScrollCallback::Listener
{
public:
    explicit GifPlayer (ImageElement& owner) : element (owner) {}

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override    { setMouseCursor (juce::MouseCursor::PointingHandCursor); }
    void mouseExit (const juce::MouseEvent&) override     { setMouseCursor (juce::MouseCursor::NormalCursor); }
    void mouseDown (const juce::MouseEvent&) override;
    void scrolled (juce::Rectangle<int>) override         {}

    ImageElement& getImageElement() const noexcept        { return element; }

private:
    // The listener's weak reference master is cleared with it: the viewport forgets a
    // deleted player.
    ImageElement& element;
};

/** The close of a documentation page: its author and date, a "Next" button to the page
    that follows it in the database's page list and an "Edit on GitHub" button to its source.
*/
class MarkdownParser::ContentFooter  : public MarkdownParser::Element
{
public:
    ContentFooter (MarkdownParser* parser, int line, const MarkdownHeader& header);
    ~ContentFooter() override;

    /** Eight times the font size, after the component was made for the width. */
    float getHeightForWidth (float width) override;
    float getTopMargin() const override                           { return 30.0f; }
    juce::String getTextToCopy() const override                   { return footerText.getText(); }
    const juce::AttributedString& getFooterText() const noexcept  { return footerText; }

    /** The footer's component, made on the first call under the message manager's lock;
        null when the calling thread is asked to exit before it gets the lock.
    */
    juce::Component* createComponent (int maximumWidth) override;

    /** A "content-footer" div: the edit link, the next page's link and the author and date. */
    juce::String generateHtml() const override;

    /** Where the footer leads: the current page (without anchor), the page after it and that
        page's title.
    */
    struct FooterNavigation
    {
        MarkdownLink current, next;
        juce::String nextTitle;
    };

    /** The page after the parser's current one in its database's page list, its own headlines
        skipped. The last page gets an invalid link; a page that is not in the list, or a
        parser without database, keeps its own.
    */
    static FooterNavigation computeNavigation (const MarkdownParser& parser);

    class Content;

    /** Draws both buttons of the footer's component: an icon beside the text, faint when the
        button is disabled. The icons come from the component's factory.
    */
    struct ButtonLookAndFeel  : public juce::LookAndFeel_V3
    {
        ButtonLookAndFeel (const MarkdownParser& parser, PathFactory& iconFactory);

        void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                   bool isHighlighted, bool isDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown) override;

        int iconAreaWidth = 0;
        juce::Colour iconColour;
        juce::Font font;
        PathFactory& factory;
        juce::String nextTitle;
    };

private:
    std::unique_ptr<Content> component;
    MarkdownLink nextLink;
    juce::AttributedString footerText;
    juce::String author, modified;
};

/** The footer's buttons over a ruler and the page's author and date. */
class MarkdownParser::ContentFooter::Content  : public juce::Component,
                                                private juce::Button::Listener
{
public:
    /** The icons of the footer's buttons: "next", "discussion" and "edit". */
    struct Factory  : public PathFactory
    {
        juce::String getId() const override                 { return "FooterFactory"; }

        /** A web address is taken as it is, other ids in their link form. */
        juce::Path createPath (const juce::String& id) override;
    };

    static constexpr const char* editButtonText = "Edit on GitHub";

    Content (ContentFooter& owner, const FooterNavigation& navigation);
    ~Content() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getNextButton() noexcept                  { return nextButton; }
    juce::TextButton& getEditButton() noexcept                  { return editButton; }
    const ButtonLookAndFeel& getButtonLookAndFeel() const noexcept { return lookAndFeel; }

    /** The address at which the page's source is edited. */
    juce::String getEditAddress() const                         { return currentLink.getEditLink (true); }

private:
    void buttonClicked (juce::Button* b) override;
    float getFontHeight() const;

    // Copied from the footer: the component may outlive it (a footer deleted on another
    // thread hands its component to the message thread), so it never reads the footer.
    juce::WeakReference<MarkdownParser> parser;
    juce::AttributedString footerText;
    juce::Colour rulerColour;
    float fontHeight = 0.0f;

    Factory factory;
    ButtonLookAndFeel lookAndFeel;
    MarkdownLink currentLink, nextLink;
    juce::String nextTitle;
    juce::TextButton nextButton { "Next" }, editButton { editButtonText };
};

} // namespace orvo
