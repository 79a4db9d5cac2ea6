#pragma once

#include "engine/markdown/MarkdownParser.h"

namespace orvo
{

class MarkdownDataBase;

/** One documentation page as a static HTML page: the header template with the page's title
    and description, the HTML of every element with its links in their site-relative form,
    and the footer template. Also the HTML helpers the elements write their HTML with.

    Texts and code are inserted unchanged: the pages come from the documentation's own
    caches, which the export trusts as it trusts its templates.

    The elements lay their text out with the interface's fonts, so off the message thread a
    converter is made, used and deleted under the message manager's lock.
*/
class Markdown2HtmlConverter  : public MarkdownParser
{
public:
    /** Parses the text, closing it with the page footer when the database asks for one. */
    Markdown2HtmlConverter (MarkdownDataBase* database, const juce::String& markdownText);

    /** The whole page. */
    juce::String generateHtml() const;

    /** Writes the page into the file, making its folders. */
    void writeToFile (const juce::File& file) const;

    //==============================================================================
    /** Text as a browser shows it: "&", "<" and ">" written as entities. */
    static juce::String escapeText (const juce::String& text);

    /** Text for a value between double quotes: escapeText() and the quote as an entity. */
    static juce::String escapeAttribute (const juce::String& text);

    /** "<tag attributes>content</tag>" and a line feed. */
    static juce::String createTag (const juce::String& content, const juce::String& tag,
                                   const juce::String& attributes = {});

    /** The runs as inline HTML: links become anchors to "{LINKn}" placeholders numbered on
        from the counter, bold, italic and code runs get their tags, line feeds become "<br>".
    */
    static juce::String createHtmlFromAttributedString (const juce::AttributedString& text, int& linkCounter);

    /** A "pre" block with the language class of the code block's kind. */
    static juce::String createCodeBlockHtml (int syntax, const juce::String& code);

    /** The same, but a picture of the panel for floating-tile blocks. */
    static juce::String createCodeHtml (int syntax, const juce::String& code);

    juce::String sectionTitle, headerTemplate, footerTemplate;

private:
    MarkdownDataBase* database;
};

} // namespace orvo
