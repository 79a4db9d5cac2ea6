/*
 * Turns markdown text into a list of elements and answers questions about them: which link lies at
 * a point, which text line belongs to a height, what a clicked link loads. setNewText() clears the
 * old result and runs parse(), which walks the text once with the iterator "it"; parseBlock()
 * picks a block function by how the text at the position starts. Functions for running text set
 * font and colour, reset the shared currentlyParsedBlock and currentLinks, let parseText() fill
 * them and take the result before the next reset. A ParseError ends the walk and is kept in
 * parseResult. For a followed link, resolvers are asked in list order until one handles it or
 * supplies text, which then goes back through setNewText().
 */
#include "engine/markdown/MarkdownParser.h"

#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/MarkdownLinkResolvers.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace orvo
{

//==============================================================================
MarkdownParser::MarkdownParser (const juce::String& markdownText, StringWidthFunction widthFunction)
    : markdownCode (MarkdownLink::withUnixLineEnds (markdownText)),
      stringWidthFunction (std::move (widthFunction)),
      it (markdownCode)
{
    // Callers may pass no width function; the font's own measurement then stands in, so later
    // calls need no test for an empty one.
    if (! stringWidthFunction)
        stringWidthFunction = [] (const juce::Font& f, const juce::String& s) { return f.getStringWidthFloat (s); };

    setImageProvider (new ImageProvider (this));
    // Nothing is parsed during construction: the elements appear with the first parse(), which
    // setNewText() runs itself.
    setLinkResolver (new DefaultLinkResolver (this));
}

MarkdownParser::~MarkdownParser()
{
    // Weak references to this parser become null first, before any member they could reach is
    // destroyed.
    masterReference.clear();
}

// Leaves "\n" as the sole line end, which the rest of the parser counts on. With both characters
// present every "\r" is dropped ("a\r\nb" gives "a\nb"); with "\r" alone each one is itself a line
// break and is replaced.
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

    pendingText.clear();
    // Also empties currentLinks, so nothing of the previous page can run into the first block of
    // the new one.
    resetCurrentBlock();
    elements.clear();
    usedAnchors.clear();
    // The iterator reads the characters of the string it was made from, so it has to be made anew
    // once markdownCode has changed, and before parse().
    it = Iterator (markdownCode);
    parse();
}

// Fonts and colours are written into the elements' text while parsing, so a new style needs the
// whole text parsed again. An empty text is left alone.
void MarkdownParser::setStyleData (const MarkdownStyleData& newStyleData)
{
    styleData = newStyleData;

    if (markdownCode.isNotEmpty())
        setNewText (markdownCode);
}

// The place in the list matters: resolveContent(), resolveImage() and gotoLink() walk it from the
// front and stop at the first one that answers.
void MarkdownParser::setLinkResolver (LinkResolver* resolver)     { insertSortedByPriority (linkResolvers, resolver); }
void MarkdownParser::setImageProvider (ImageProvider* provider)   { insertSortedByPriority (imageProviders, provider); }
// This drops the default resolver of the constructor too; without it web links are no longer
// opened in the browser.
void MarkdownParser::clearLinkResolvers()                         { linkResolvers.clear(); }
void MarkdownParser::clearImageProviders()                        { imageProviders.clear(); }

//==============================================================================
MarkdownParser::Iterator::Iterator (const juce::String& textToRead)
    : text (textToRead), position (text.getCharPointer())
{
}

// Gives 0 at the end of the text, where the position stands on the string's terminator, so callers
// can compare the result without testing for the end.
juce::juce_wchar MarkdownParser::Iterator::peek() const
{
    return *position;
}

// The one step through which the position moves by single characters, which keeps "line" right: it
// is the zero-based number of the line the position is in. At the end it gives 0 and stays put.
juce::juce_wchar MarkdownParser::Iterator::next()
{
    if (position.isEmpty())
        return 0;

    const auto c = position.getAndAdvance();

    if (c == '\n')
        ++line;

    return c;
}

// False also when the last step lands exactly on the end: advance (3) over a text of just "---"
// consumes it and gives false. The result tells whether text is left, not whether all steps were
// made.
bool MarkdownParser::Iterator::advance (int numCharacters)
{
    for (int i = 0; i < numCharacters; ++i)
        if (next() == 0)
            return false;

    return ! position.isEmpty();
}

bool MarkdownParser::Iterator::advanceIfNext (juce::juce_wchar c)
{
    // peek() gives 0 at the end, so a wanted 0 would otherwise count as found there.
    if (c == 0 || peek() != c)
        return false;

    next();
    return true;
}

// Line breaks are whitespace as well, so this can move on to a later line; going through next()
// keeps the line count right.
void MarkdownParser::Iterator::skipWhitespace()
{
    while (! position.isEmpty() && juce::CharacterFunctions::isWhitespace (*position))
        next();
}

// A negative count gives the whole rest of the text; a count beyond the end gives what is left.
// The position does not move.
juce::String MarkdownParser::Iterator::peekString (int numCharacters) const
{
    auto end = position;

    for (int i = 0; (numCharacters < 0 || i < numCharacters) && ! end.isEmpty(); ++i)
        ++end;

    return juce::String (position, end);
}

// The character itself is left out. When it does not occur, the result is the whole rest of the
// text.
juce::String MarkdownParser::Iterator::peekUpTo (juce::juce_wchar c) const
{
    auto end = position;

    while (! end.isEmpty() && *end != c)
        ++end;

    return juce::String (position, end);
}

juce::String MarkdownParser::Iterator::peekDigits() const
{
    auto end = position;

    while (! end.isEmpty() && juce::CharacterFunctions::isDigit (*end))
        ++end;

    return juce::String (position, end);
}

// Compares byte by byte with the character codes, so it suits plain ASCII marks such as "---". The
// end of the text is tested before each comparison, and a text shorter than the mark gives false.
bool MarkdownParser::Iterator::startsWith (const char* s) const
{
    auto p = position;

    for (; *s != 0; ++s, ++p)
        if (p.isEmpty() || *p != (juce::juce_wchar) (unsigned char) *s)
            return false;

    return true;
}

// The line break belongs to the result, so an empty line gives "\n" and an empty result means the
// end of the text. Afterwards "line" already counts the following line.
juce::String MarkdownParser::Iterator::readLine()
{
    const auto start = position;

    while (! position.isEmpty())
        if (next() == '\n')
            break;

    return juce::String (start, position);
}

// Takes one character, whatever it is, and at most one blank after it: "- item" leaves "item",
// while "-  item" leaves " item".
void MarkdownParser::Iterator::skipMarker()
{
    if (position.isEmpty())
        return;

    next();
    advanceIfNext (' ');
}

//==============================================================================
juce::Font MarkdownParser::getNormalFont (float height) const
{
    return styleData.font.withHeight (height);
}

juce::Font MarkdownParser::getBoldFont (float height) const
{
    return styleData.getBoldFont().withHeight (height);
}

// Consumes one character even when it is the wrong one, and then raises, which ends the parse. At
// the end of the text it gives false without raising, so a closing mark cut off by the end is
// tolerated.
bool MarkdownParser::match (juce::juce_wchar expected)
{
    if (it.isAtEnd())
        return false;

    const auto actual = it.next();

    if (actual == expected)
        return true;

    raise ("Line " + juce::String (it.line + 1) + " - Error at '" + it.peekString (20) + "': Expected: "
           + juce::String::charToString (expected) + ", Actual: " + juce::String::charToString (actual));
}

void MarkdownParser::resetCurrentBlock()
{
    // Pending characters belong to the block being dropped; flushed first, they vanish with it
    // instead of turning up in the next block.
    flushPendingText();
    currentlyParsedBlock.clear();
    currentLinks.clearQuick();
}

// Gathers characters of equal font and colour into one run, so the attributed string is appended
// to once per run and not once per character. A change of either closes the run before the new
// character is added.
void MarkdownParser::appendCharacter (juce::juce_wchar c)
{
    if (! pendingText.isEmpty() && ! (pendingFont == currentFont && pendingColour == currentColour))
        flushPendingText();

    if (pendingText.isEmpty())
    {
        pendingFont = currentFont;
        pendingColour = currentColour;
    }

    pendingText.add (c);
}

// Appends with the font and colour the run began with, not the current ones, which may have
// changed since. currentlyParsedBlock is complete only after this, so it has to run before the
// block's length or text is read.
void MarkdownParser::flushPendingText()
{
    if (! pendingText.isEmpty())
        currentlyParsedBlock.append (pendingText.toString(), pendingFont, pendingColour);

    pendingText.clear();
}

// Asked about the first character of a line: an empty line or a mark of another block ends the
// paragraph. Lines starting with "$", "`", "*" or "_" are not in the list and go on with the
// paragraph above them. Any digit ends it, "0" included, although parseBlock() starts a list at
// "1" to "9" only.
bool MarkdownParser::endsParagraph (juce::juce_wchar c) const
{
    return c == '\n' || c == '!' || c == '#' || c == '-' || c == '>' || c == '|'
        || juce::CharacterFunctions::isDigit (c);
}

//==============================================================================
void MarkdownParser::parse()
{
    containsLinks = false;

    try
    {
        // A header counts solely at the very start of the text; further down "---" is a ruler.
        if (it.startsWith ("---"))
            parseHeader();

        while (! it.isAtEnd())
            parseBlock();

        flushPendingText();

        // The footer goes last, after all blocks, and is left out when the list already ends with
        // one.
        if (createFooter && (elements.isEmpty() || dynamic_cast<ContentFooter*> (elements.getLast()) == nullptr))
            elements.add (new ContentFooter (this, it.line, header));

        parseResult = juce::Result::ok();
    }
    catch (const ParseError& e)
    {
        // The elements finished before the error stay in the list, so the page shows up to that
        // point; characters of the unfinished run are dropped.
        pendingText.clear();
        parseResult = juce::Result::fail (e.message);
    }
}

// Reads "key: value" lines and "- value" lines between two "---" lines. "keywords:" followed by "-
// Synth" and "- Filter" gives one item with the key "keywords" and two values. The earlier items
// are replaced once the new lines have been read.
void MarkdownParser::parseHeader()
{
    it.advance (3);
    match ('\n');

    juce::StringArray lines;

    while (! it.startsWith ("---"))
    {
        auto l = it.readLine().trim();

        // An empty line ends the entries too, as does the end of the text; the closing "---" must
        // then come next, or match() raises.
        if (l.isEmpty())
            break;

        lines.add (l);
    }

    header.items.clearQuick();

    for (const auto& l : lines)
    {
        // The test for a leading "-" keeps a list value with a colon, such as "- Note: details", a
        // value instead of a new key. The split is at the first colon, so later ones stay in the
        // value.
        if (l.containsChar (':') && ! l.startsWithChar ('-'))
        {
            MarkdownHeader::Item item;
            item.key = l.upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = l.fromFirstOccurrenceOf (":", false, false).trim();

            // A key without a value is still added, since the list lines below it attach to the
            // last item.
            if (value.isNotEmpty())
                item.values.add (value);

            header.items.add (item);
        }
        else
        {
            const auto value = l.fromFirstOccurrenceOf ("-", false, false).trim();

            if (value.isEmpty())
                raise ("Error at YAML Header parsing: no value");

            if (header.items.isEmpty())
                raise ("Error at YAML Header parsing: no item for list");

            header.items.getReference (header.items.size() - 1).values.add (value);
        }
    }

    match ('-');
    match ('-');
    match ('-');
    match ('\n');

    const auto title = header.getFirstKeyword();

    if (title.isNotEmpty())
    {
        // The header's first keyword becomes the page's title, a level 1 headline placed before
        // all other elements. With a font size of 18 its height is 1.5 * 18 + 21 = 48.
        juce::AttributedString run;
        run.append (title, getBoldFont (1.5f * styleData.fontSize + 21.0f), styleData.headlineColour);
        elements.add (new Headline (this, it.line, 1, header.getIcon(), run, true));
    }
}

// Each branch consumes at least one character, which is what lets the loop in parse() come to an
// end.
void MarkdownParser::parseBlock()
{
    const auto c = it.peek();

    // Tested before the switch, where a "-" would start a bullet list and "*" or "_" a paragraph.
    // The whole line is consumed, whatever follows the three marks.
    if ((c == '*' || c == '-' || c == '_') && (it.startsWith ("---") || it.startsWith ("___") || it.startsWith ("***")))
    {
        it.readLine();
        elements.add (new HorizontalRuler (this, it.line));
        return;
    }

    switch (c)
    {
        case '\n': match ('\n'); break;
        case '!':  if (it.startsWith ("![")) { auto image = parseImage(); elements.add (image.release()); } else parseTextBlock(); break;
        case '#':  parseHeadline(); break;
        case '$':  if (isButtonLine()) parseButton(); else parseTextBlock(); break;
        case '-':  parseBulletList(); break;
        case '>':  parseComment(); break;
        case '`':  if (it.startsWith ("```")) parseCodeBlock(); else parseTextBlock(); break;
        case '|':  parseTable(); break;
        default:
            if (c >= '1' && c <= '9')
                parseEnumeration();
            else
                parseTextBlock();
            break;
    }
}

bool MarkdownParser::isButtonLine() const
{
    // "$[text](target)": any other line starting with "$" ("$Id$", "$ make install") is text.
    return it.startsWith ("$[");
}

void MarkdownParser::skipBlanksAtLineEnd()
{
    // Blanks after a table line's closing bar end the line; they are no cell of the next one.
    // Only the blanks are looked at, so a line of many cells is read in time in its length.
    auto probe = it;

    // Works on a copy, so blanks in front of a further cell are not lost: the position is taken
    // over only when nothing but blanks came before the line's end.
    while (probe.peek() == ' ' || probe.peek() == '\t')
        probe.next();

    const auto c = probe.peek();

    if (c == 0 || c == '\n' || c == '\r')
        it = probe;
}

// Reads inline markup up to and including a line break or a "|", or to the end of the text, and
// appends it to currentlyParsedBlock. True means a line break ended it, which callers use to join
// lines. The caller sets currentFont and currentColour first; isBold, isItalic and isCode outlive
// the call, so emphasis can span the lines of a paragraph.
bool MarkdownParser::parseText()
{
    auto c = it.next();

    if (c == 0)
        return false;

    bool endedAtLineBreak = false;

    for (;;)
    {
        if (c == '\n' || c == '\r')
        {
            endedAtLineBreak = true;
            break;
        }

        if (c == ' ')
        {
            // Two blanks are a forced line break: "a  b" becomes "a\nb". At the end of a line this
            // leaves the block ending in whitespace, so the callers add no joining blank.
            if (it.advanceIfNext (' '))
                appendCharacter ('\n');
            else
                appendCharacter (' ');
        }
        else if (c == '*')
        {
            if (isCode)
            {
                appendCharacter (c);
            }
            else if (it.advanceIfNext ('*'))
            {
                isBold = ! isBold;
                // The height is taken from the current font, so bold words inside a headline keep
                // the headline's size.
                currentFont = isBold ? getBoldFont (currentFont.getHeight()) : getNormalFont (currentFont.getHeight());
            }
            else
            {
                isItalic = ! isItalic;

                // The plain font drops bold too: bold text around the italic stays bold.
                if (isItalic)
                    currentFont = MarkdownStyleData::getItalicFont (currentFont);
                else
                    currentFont = isBold ? getBoldFont (currentFont.getHeight()) : MarkdownStyleData::getPlainFont (currentFont);
            }
        }
        else if (c == '`')
        {
            isCode = ! isCode;
            // Height and style flags are saved because both fonts below come with their own; the
            // 14.0f is replaced by the saved height and has no effect on the size.
            const auto height = currentFont.getHeight();
            const auto flags = currentFont.getStyleFlags();
            currentFont = isCode ? juce::Font ("Consolas", 14.0f, juce::Font::plain) : getNormalFont (styleData.fontSize);
            currentColour = isCode ? styleData.textColour : styleData.textColour.withAlpha (0.8f);
            currentFont = currentFont.withHeight (height).withStyle (flags);
        }
        else if (c == '[' && ! isCode)
        {
            parseLink();
        }
        else if (c == '|' && ! isCode)
        {
            // The bar is consumed but not appended; in a table this leaves the position behind the
            // cell. Inside a code span a bar is ordinary text.
            break;
        }
        else
        {
            appendCharacter (c);
        }

        if (it.isAtEnd())
            break;

        c = it.next();
    }

    flushPendingText();
    return endedAtLineBreak;
}

// Called with the "[" already consumed. Back quotes in the text select the code font and are left
// out of the shown text. Without a "(target)" right after the "]", as in "[x] done", the brackets
// are put back and no link is made.
void MarkdownParser::parseLink()
{
    MarkdownCharacterCollector linkCharacters, urlCharacters;
    bool isCodeLink = false, closedText = false, complete = false;

    for (auto c = it.next(); c != 0; c = it.next())
    {
        if (c == ']')
        {
            closedText = true;
            break;
        }

        if (c == '`')
            isCodeLink = true;
        else
            linkCharacters.add (c);
    }

    if (closedText && it.advanceIfNext ('('))
    {
        for (auto c = it.next(); c != 0; c = it.next())
        {
            if (c == ')')
            {
                complete = true;
                break;
            }

            urlCharacters.add (c);
        }
    }

    auto linkText = linkCharacters.toString();
    const auto url = urlCharacters.toString();
    // The characters before the link must be in the block before its length is taken, else the
    // link would stand ahead of them and its range would be off.
    flushPendingText();

    if (! complete)
    {
        currentlyParsedBlock.append ("[" + linkText + "]");
        return;
    }

    // A "Button: " prefix, in any case, is not shown: "button: Play" becomes "Play". This comes
    // before the range is computed, so the range fits the shown text.
    if (linkText.toLowerCase().startsWith ("button: "))
        linkText = linkText.fromFirstOccurrenceOf ("Button: ", false, true);

    const auto start = currentlyParsedBlock.getLength();
    auto linkFont = isCodeLink ? juce::Font ("Consolas", styleData.fontSize, juce::Font::plain) : getNormalFont (styleData.fontSize);
    currentlyParsedBlock.append (linkText, linkFont.withStyle (linkFont.getStyleFlags() | juce::Font::underlined), juce::Colour (0xff90ffb1));
    currentFont = isCode ? juce::Font ("Consolas", styleData.fontSize, juce::Font::plain) : getNormalFont (styleData.fontSize);

    HyperLink link;
    link.valid = true;
    // Without a database the root is empty, and the link is not resolved to a file.
    link.url = MarkdownLink (databaseHolder != nullptr ? databaseHolder->getDatabaseRootDirectory() : juce::File(), url);
    link.displayString = linkText;
    // The range counts characters of the block's text: "See [Filter](/filter)" gives start 4 and
    // the range 4 to 10.
    link.urlRange = { start, start + linkText.length() };
    currentLinks.add (link);
    containsLinks = true;
}

void MarkdownParser::parseHeadline()
{
    resetCurrentBlock();
    // Taken before reading, as parseText() consumes the line break and moves "line" on.
    const auto line = it.line;
    currentColour = juce::Colour (0xff90ffb1);

    int level = 0;

    while (it.advanceIfNext ('#'))
        ++level;

    // Keeps the index into headlineFontSize between 0 and 3: "######" is treated as level 4. The
    // table's entries are factors of the normal font size.
    level = juce::jlimit (1, 4, level);
    currentFont = getBoldFont (styleData.headlineFontSize[(size_t) (level - 1)] * styleData.fontSize);
    it.skipWhitespace();

    juce::String imageURL;

    // A picture before the title, as in "## ![](icon) Title", is handed to the headline as its
    // image. Once a "!" is seen the picture's form is required: match() raises when "[" or "(" is
    // not where it belongs.
    if (it.peek() == '!')
    {
        match ('!');
        match ('[');

        for (auto c = it.next(); c != 0 && c != ']'; c = it.next()) {}

        match ('(');

        for (auto c = it.next(); c != 0 && c != ')'; c = it.next())
            imageURL << juce::String::charToString (c);
    }

    parseText();
    // A "**" left open in the headline must not make the following text bold.
    isBold = false;
    auto headline = std::make_unique<Headline> (this, line, level, imageURL, currentlyParsedBlock.get(), elements.isEmpty());
    const auto anchor = headline->getAnchorURL();
    auto unique = anchor;

    // Headlines of the same text need different anchors to be told apart: with "#usage" taken, the
    // next ones get "#usage-1" and "#usage-2". Each candidate is checked too, so a suffixed form
    // already in use is passed over.
    for (int i = 1; usedAnchors.count (unique) != 0; ++i)
        unique = anchor + "-" + juce::String (i);

    usedAnchors.insert (unique);
    headline->setAnchorURL (unique);
    elements.add (headline.release());
}

// Each item is one line. parseText() takes the line break, so peek() sees the start of the next
// line, and the first line without a "-" ends the list.
void MarkdownParser::parseBulletList()
{
    const auto line = it.line;
    juce::Array<juce::AttributedString> rows;
    juce::Array<juce::Array<HyperLink>> links;

    while (it.peek() == '-')
    {
        it.skipMarker();
        resetCurrentBlock();
        currentFont = getNormalFont (styleData.fontSize);
        currentColour = styleData.textColour;
        resetCurrentBlock();
        parseText();
        // links and rows are filled in step, so one index serves both. resetCurrentBlock() empties
        // currentLinks for each row, so a row holds its own links alone.
        links.add (currentLinks);
        rows.add (currentlyParsedBlock.get());
    }

    elements.add (new BulletPointList (this, line, rows, links));
    currentFont = getNormalFont (styleData.fontSize);
}

// Collects items of the form "12. text" until a line starts with something else. An empty line
// ends the list, so a numbered line after it starts a new one.
void MarkdownParser::parseEnumeration()
{
    const auto line = it.line;
    juce::Array<juce::AttributedString> rows;
    juce::Array<juce::Array<HyperLink>> links;

    auto finish = [&]
    {
        if (! rows.isEmpty())
            elements.add (new EnumerationList (this, line, rows, links));

        currentFont = getNormalFont (styleData.fontSize);
    };

    for (;;)
    {
        if (! juce::CharacterFunctions::isDigit (it.peek()))
            return finish();

        const auto digits = it.peekDigits();

        // Digits without a dot are no item: for "12." the three characters end in ".", for "2024
        // was" the fifth one is a blank. The items so far are then closed as a list and the line
        // becomes a paragraph.
        if (! it.peekString (digits.length() + 1).endsWithChar ('.'))
        {
            finish();
            parseTextBlock();
            return;
        }

        it.advance (digits);
        // Takes the dot and one blank after it; the number itself was consumed just before and is
        // not stored.
        it.skipMarker();
        resetCurrentBlock();
        currentFont = getNormalFont (styleData.fontSize);
        currentColour = styleData.textColour;
        resetCurrentBlock();

        // The lines of an item are words of one text, joined as a paragraph's lines are.
        while (! it.isAtEnd() && ! endsParagraph (it.peek()))
        {
            if (parseText() && ! it.isAtEnd() && ! endsParagraph (it.peek())
                 && currentlyParsedBlock.getLength() > 0 && ! currentlyParsedBlock.endsWithWhitespace())
            {
                appendCharacter (' ');
                flushPendingText();
            }
        }

        links.add (currentLinks);
        rows.add (currentlyParsedBlock.get());
    }
}

// Reads a single line, so consecutive lines starting with ">" give one Comment each. The element
// receives the parser instead of the text, so the current block must still hold the line when it
// is built.
void MarkdownParser::parseComment()
{
    currentFont = getNormalFont (styleData.fontSize);
    currentColour = styleData.textColour;
    resetCurrentBlock();
    it.skipMarker();
    const auto line = it.line;
    parseText();
    elements.add (new Comment (this, line));
}

void MarkdownParser::parseCodeBlock()
{
    const auto line = it.line;
    match ('`');
    match ('`');
    match ('`');

    MarkdownCharacterCollector codeCharacters;
    int numTicks = 0;

    for (;;)
    {
        const auto c = it.next();

        // An unclosed block has taken the whole rest of the page, so there is nothing to go on
        // with; the error is reported and the earlier elements stay.
        if (c == 0)
            raise ("end tag ``` missing");

        codeCharacters.add (c);
        // Only ticks in direct succession count; any other character sets the count back, so
        // single back quotes can appear in the code.
        numTicks = (c == '`') ? numTicks + 1 : 0;

        if (numTicks == 3)
            break;
    }

    // The closing ticks were collected with the code and are cut off here.
    auto code = codeCharacters.toString().upToLastOccurrenceOf ("```", false, false);

    struct InfoWord { const char* word; int kind; };

    static const InfoWord infoWords[] = { { "cpp", CodeBlock::Cpp }, { "javascript", CodeBlock::Javascript },
                                          { "!javascript", CodeBlock::EditableJavascript }, { "!!javascript", CodeBlock::ScriptJavascript },
                                          { "floating-tile", CodeBlock::FloatingTile }, { "css", CodeBlock::Css },
                                          { "xml", CodeBlock::Xml }, { "snippet", CodeBlock::Snippet },
                                          { "scriptcontent", CodeBlock::ScriptContent } };
    int kind = CodeBlock::Plain;

    for (const auto& w : infoWords)
    {
        // The first word the text begins with wins, so a word that is the start of another has to
        // come after it in the table. A block whose opening ticks are followed by a line break
        // matches none and stays Plain.
        if (code.startsWith (w.word))
        {
            kind = w.kind;
            code = code.substring ((int) std::strlen (w.word));
            break;
        }
    }

    // trim() removes the line breaks around the code, and with them any indentation of its first
    // line.
    elements.add (new CodeBlock (this, line, kind, code.trim()));
}

// The caller owns the result: parseBlock() passes it on to the elements, while parseCell() just
// reads its URL and lets it go. A "]" not followed by "(" raises.
std::unique_ptr<MarkdownParser::ImageElement> MarkdownParser::parseImage()
{
    match ('!');
    match ('[');
    const auto altText = it.peekUpTo (']');
    it.advance (altText);
    match (']');
    match ('(');
    const auto url = it.peekUpTo (')');
    it.advance (url);
    match (')');

    return std::make_unique<ImageElement> (this, it.line, altText, url);
}

void MarkdownParser::parseButton()
{
    match ('$');
    match ('[');

    juce::String text, url;
    bool closed = false;

    // The text ends with its line: an unclosed "[" does not take the rest of the page.
    for (auto c = it.next(); c != 0 && c != '\n'; c = it.next())
    {
        if (c == ']')
        {
            closed = true;
            break;
        }

        text << juce::String::charToString (c);
    }

    // "$[text]" without a target is a button that leads nowhere, not a fault of the page. The
    // target ends with its line too, so that a missing ")" keeps the rest of the page.
    if (closed && it.advanceIfNext ('('))
    {
        for (auto c = it.next(); c != 0 && c != ')' && c != '\n'; c = it.next())
            url << juce::String::charToString (c);
    }

    elements.add (new ActionButton (this, it.line, text, url));
}

// Reads one cell and consumes the bar that closes it. The caller resets the block first, so that
// the content of a picture cell is empty. Links are kept for body cells only, and a heading's text
// is made bold as a whole after reading.
MarkdownParser::RawCell MarkdownParser::parseCell (bool isHeader)
{
    RawCell cell;

    if (it.startsWith ("!["))
    {
        cell.imageURL = parseImage()->getImageURL();

        // The bar that closes the picture's cell, so that it opens no empty cell of its own.
        while (it.peek() == ' ' || it.peek() == '\t')
            it.next();

        it.advanceIfNext ('|');
    }
    else
    {
        parseText();

        if (isHeader)
            currentlyParsedBlock.setFont (getBoldFont (styleData.fontSize));
    }

    cell.content = currentlyParsedBlock.get();

    if (! isHeader)
        cell.cellLinks = currentLinks;

    return cell;
}

juce::Array<MarkdownParser::RawCell> MarkdownParser::parseTableRow()
{
    juce::Array<RawCell> row;

    for (;;)
    {
        skipBlanksAtLineEnd();
        const auto c = it.peek();

        if (c == 0)
            break;

        if (c == '\n' || c == '\r')
        {
            it.next();
            break;
        }

        // In "| a | b |" this takes the bar and a blank before "a"; parseText() then consumes the
        // next bar, so before "b" it takes just the blank.
        it.skipMarker();
        resetCurrentBlock();
        currentFont = getNormalFont (styleData.fontSize);
        currentColour = styleData.textColour;
        resetCurrentBlock();

        // An empty cell keeps its column: "| | Build Status |" has its text in the second.
        row.add (parseCell (false));
    }

    return row;
}

// Reads an optional heading line, a line of column widths and then the rows. An empty line, or any
// line not starting with "|", ends the table.
void MarkdownParser::parseTable()
{
    const auto line = it.line;
    juce::Array<RawCell> headerCells;
    juce::Array<int> widths;
    juce::Array<juce::Array<RawCell>> rows;

    auto atLineEnd = [this] { const auto c = it.peek(); return c == 0 || c == '\n' || c == '\r'; };
    bool hasHeader = true;

    while ((skipBlanksAtLineEnd(), ! atLineEnd()))
    {
        it.skipMarker();

        // A first cell starting with "-" or "=" means that the table opens with its width line.
        // The position stays inside that line, and the second loop reads on from there.
        if (headerCells.isEmpty() && (it.peek() == '-' || it.peek() == '='))
        {
            hasHeader = false;
            break;
        }

        currentFont = getNormalFont (styleData.fontSize);
        currentColour = styleData.textColour;
        resetCurrentBlock();
        resetCurrentBlock();

        headerCells.add (parseCell (true));
    }

    if (hasHeader)
    {
        it.next();

        if (it.isAtEnd())
            raise ("Table lines needed");
    }

    while ((skipBlanksAtLineEnd(), ! atLineEnd()))
    {
        resetCurrentBlock();
        parseText();
        const auto cellText = currentlyParsedBlock.get().getText();
        const auto trimmed = cellText.trim();
        int width = 0;

        // A colon marks a fixed width: "100:" gives 100 plus fixedWidthOffset. Without one the
        // width is the number of characters, so "|--|----|" gives the relative widths 2 and 4.
        if (trimmed.containsChar (':'))
        {
            // Summed wide: a number near the limit would wrap round into a relative width.
            const auto sum = (juce::int64) trimmed.upToFirstOccurrenceOf (":", false, false).getIntValue()
                               + MarkdownTable::fixedWidthOffset;
            width = (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                        (juce::int64) std::numeric_limits<int>::max(), sum);
        }
        else if (trimmed.containsOnly ("-=_ "))
            width = trimmed.length();
        else
            raise ("Table lines illegal text: " + cellText);

        // The bar that opens the width line reads as an empty cell of width 0; skipping it keeps
        // the widths in step with the columns.
        if (width != 0)
            widths.add (width);
    }

    // A width line without a closing bar has had its line break taken by its last cell.
    if (it.peek() == '\n' || it.peek() == '\r')
        it.next();

    if (it.isAtEnd())
        raise ("No table rows defined");

    while (it.peek() == '|')
        rows.add (parseTableRow());

    // Clears the text and links of the last cell, which the table has already copied into its
    // rows.
    resetCurrentBlock();
    elements.add (new MarkdownTable (this, line, headerCells, widths, rows));
}

void MarkdownParser::parseTextBlock()
{
    currentFont = getNormalFont (styleData.fontSize);
    currentColour = styleData.textColour;
    resetCurrentBlock();
    currentColour = styleData.textColour.withAlpha (0.8f);
    const auto line = it.line;

    // The first line is always read, so a paragraph that starts with a digit or "!" moves on.
    do
    {
        // The lines of a paragraph are words of one text: a line break between them reads as
        // a blank, unless the line already ended in one (or in a forced break).
        if (parseText() && ! it.isAtEnd() && ! endsParagraph (it.peek())
             && currentlyParsedBlock.getLength() > 0 && ! currentlyParsedBlock.endsWithWhitespace())
        {
            appendCharacter (' ');
            flushPendingText();
        }
    }
    while (! it.isAtEnd() && ! endsParagraph (it.peek()));

    elements.add (new TextBlock (this, line));
}

juce::String MarkdownParser::getCurrentText (bool includeHeader) const
{
    if (includeHeader || ! markdownCode.contains ("---\n"))
        return markdownCode;

    return markdownCode.fromLastOccurrenceOf ("---\n", false, false);
}

// Stacks the elements from y = 0, each taking its top margin plus its height, and looks for links
// in the one under the point. Of the area, the left and right edges and the width are used, not
// its y. When nothing is hit, the result is a default-made link.
MarkdownParser::HyperLink MarkdownParser::getHyperLinkForPosition (juce::Point<int> p, juce::Rectangle<float> area)
{
    if (! containsLinks)
        return {};

    float y = 0.0f;

    for (auto* e : elements)
    {
        // The height of the last layout is reused when the width is the same; otherwise it is
        // worked out for the new width.
        const auto h = e->getLastWidth() == area.getWidth() ? e->getLastHeight() : e->getHeightForWidthCached (area.getWidth());
        const auto bottom = y + e->getTopMargin() + h;
        const auto px = (float) p.x, py = (float) p.y;

        if (px >= area.getX() && px < area.getRight() && py >= y && py < bottom)
        {
            const juce::Point<float> local (px - area.getX(), py - y);
            const HyperLink* best = nullptr;

            // Areas may overlap, so the smallest one containing the point wins: 50 x 20 (1000)
            // beats 200 x 40 (8000).
            for (const auto& link : e->getHyperLinks())
                if (link.area.contains (local))
                    if (best == nullptr || link.area.getWidth() * link.area.getHeight() < best->area.getWidth() * best->area.getHeight())
                        best = &link;

            if (best != nullptr)
                return *best;
        }

        y = bottom;
    }

    return {};
}

MarkdownParser::HyperLink MarkdownParser::getHyperLinkForEvent (const juce::MouseEvent& e, juce::Rectangle<float> area)
{
    return getHyperLinkForPosition (e.getPosition(), area);
}

MarkdownLink MarkdownParser::getLinkForMouseEvent (const juce::MouseEvent& e, juce::Rectangle<float> area)
{
    return getHyperLinkForEvent (e, area).url;
}

int MarkdownParser::getLineNumberForY (float y) const
{
    float sum = 0.0f;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto* e = elements[i];
        const auto band = e->getTopMargin() + e->getLastHeight();
        sum += band;

        if (y < sum)
        {
            const auto d = e->getLineNumber();
            const auto next = i + 1 < elements.size() ? elements[i + 1]->getLineNumber() : d;
            const auto share = band > 0.0f ? 1.0f - (sum - y) / band : 0.0f;
            return d + (int) std::nearbyint (share * (float) (next - d));
        }
    }

    return 0;
}

float MarkdownParser::getYForLineNumber (int lineNumber) const
{
    float sum = 0.0f;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto* e = elements[i];
        const auto g = e->getLineNumber();
        const auto f = i + 1 < elements.size() ? elements[i + 1]->getLineNumber() : g;
        const auto end = juce::jmax (g, f);
        const auto band = e->getTopMargin() + e->getLastHeight();

        if (g <= lineNumber && lineNumber < end)
            return (float) (lineNumber - g) / (float) (end - g) * band + sum;

        sum += band;
    }

    return 0.0f;
}

juce::Array<MarkdownLink> MarkdownParser::getImageLinks() const
{
    juce::Array<MarkdownLink> links;

    for (auto* e : elements)
        e->addImageLinks (links);

    return links;
}

// An empty text means that a resolver does not know the link, so the next one is asked; an empty
// page is therefore treated like a missing one.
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

juce::String MarkdownParser::resolveLink (const MarkdownLink& link) const
{
    auto content = resolveContent (link);

    // The message takes the place of the page's text, so a reader sees which link failed.
    if (content.isEmpty())
        content = "Can't resolve link " + link.toString (MarkdownLink::Format::UrlWithAnchor);

    return content;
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

bool MarkdownParser::gotoLink (const MarkdownLink& link)
{
    // A link to the page already shown needs no reading or parsing; just the anchor may differ.
    if (link.toString (MarkdownLink::Format::SanitizedUrl) == lastLink.toString (MarkdownLink::Format::SanitizedUrl))
    {
        lastLink = link;
        jumpToCurrentAnchor();
        return true;
    }

    // Read before lastLink is overwritten, as it is compared once the new text is in place.
    const auto previousAnchor = lastLink.toString (MarkdownLink::Format::Anchor);
    // Must be set before the resolvers run: for an anchor link the default resolver calls
    // gotoLink() again with the same link, and that inner call ends at the comparison above.
    // Otherwise the two would call each other without end.
    lastLink = link;

    for (auto* r : linkResolvers)
        if (r->linkWasClicked (link))
            return true;

    setNewText (MarkdownLink::withUnixLineEnds (resolveLink (link)));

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
        // True tells gotoLink() that the link is dealt with, so the current page stays in place.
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
    // The 0 asks for none of the program's output. The opener object ends with this function, but
    // deleting it does not stop the program it started.
    opener.start (juce::StringArray { "xdg-open", address }, 0);
   #else
    juce::URL (address).launchInDefaultBrowser();
   #endif
}

// Looks under the resolver's own root, not the link's. Web links and icons never count as existing
// here, so they get an empty text and pass on to the next resolver.
juce::String MarkdownParser::FileLinkResolver::getContent (const MarkdownLink& link)
{
    if (link.fileExists (root))
        return link.toString (MarkdownLink::Format::FullContent, root);

    return {};
}

juce::String MarkdownParser::FolderTocCreator::getContent (const MarkdownLink& link)
{
    if (link.getType() != MarkdownLink::Folder)
        return {};

    // The page and the folder are looked up under the link's root; the resolver's own root serves
    // for the relative paths of the children below.
    const auto readme = link.toFile (MarkdownLink::ContentFile, link.getRoot());

    if (readme.existsAsFile())
        return readme.loadFileAsString();

    const auto folder = link.toFile (MarkdownLink::Directory, link.getRoot());

    if (! folder.isDirectory())
        return {};

    const auto urlText = link.toString (MarkdownLink::Format::SanitizedUrl);
    juce::String text;
    // The two blanks at the end of each line written below are the forced break parseText() knows;
    // without them the links would run together in one paragraph. A folder "filter-types" is
    // headed "Content of Filter Types".
    text << "## Content of " << MarkdownLink::getPrettyName (urlText.fromLastOccurrenceOf ("/", false, false)) << "  \n";

    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    // The file system gives no dependable order, so the list is sorted to look the same each time.
    children.sort();

    for (const auto& child : children)
    {
        if (child.getFileNameWithoutExtension().toLowerCase() == "readme")
            continue;

        // Links use "/" on every platform, while the path may come with the system's own
        // separator.
        const auto relative = child.getRelativePathFrom (root).replaceCharacter ('\\', '/');
        const MarkdownLink childLink (link.getRoot(), "/" + relative);

        // The page's own title when its header names one.
        MarkdownParser headerParser ("");
        // The parser is built empty and given the text here because the constructor does not
        // parse. Only the header is loaded into it, not the child's whole page.
        headerParser.setNewText (childLink.toString (MarkdownLink::Format::ContentHeader));
        auto title = headerParser.getHeader().getFirstKeyword();

        if (title.isEmpty())
            title = MarkdownLink::getPrettyName (childLink.toString (MarkdownLink::Format::LastPathSegment));

        text << "[" << title << "](" << childLink.toString (MarkdownLink::Format::UrlWithAnchor) << ")  \n";
    }

    return text;
}

} // namespace orvo
