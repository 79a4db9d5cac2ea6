#include "engine/markdown/Markdown2HtmlConverter.h"

#include "engine/markdown/MarkdownCodeComponentBase.h"
#include "engine/markdown/MarkdownDataBase.h"
#include "engine/markdown/MarkdownElements.h"

namespace orvo
{

namespace
{
    bool isCodeRun (const juce::Font& f)
    {
        static const auto codeTypeface = juce::Font ("Consolas", 14.0f, juce::Font::plain).getTypefaceName();
        return f.getTypefaceName() == codeTypeface;
    }

    bool isItalicRun (const juce::Font& f)
    {
        return f.isItalic() || f.getTypefaceStyle().containsIgnoreCase ("Italic")
                 || f.getTypefaceStyle().containsIgnoreCase ("Oblique");
    }

    // Code is shown as written: a "<" of an XML block or a comparison would otherwise start a
    // tag of the page (and "</code>" in a downloaded page would end the block and let
    // whatever follows run as the page's own markup).
    juce::String escapeCodeForHtml (const juce::String& code)
    {
        return Markdown2HtmlConverter::escapeText (code);
    }
}

Markdown2HtmlConverter::Markdown2HtmlConverter (MarkdownDataBase* db, const juce::String& markdownText)
    : MarkdownParser (""), database (db)
{
    setCreateFooter (database == nullptr || database->getCreateFooter());
    setNewText (markdownText);
}

juce::String Markdown2HtmlConverter::generateHtml() const
{
    const auto description = getHeader().getDescription();
    const auto title = getHeader().getFirstKeyword();
    const auto titleSuffix = title == sectionTitle ? sectionTitle : sectionTitle + " | " + title;

    // A stream grows in steps; a string grows only by what is appended, so a page of many
    // elements was copied whole once per element.
    juce::MemoryOutputStream html;
    html << headerTemplate.replace ("{TITLE_SUFFIX}", escapeText (titleSuffix)).replace ("{DESCRIPTION}", escapeAttribute (description));

    for (auto* e : getElements())
        html << e->generateHtmlWithLinks ({});

    html << footerTemplate;
    return html.toUTF8();
}

void Markdown2HtmlConverter::writeToFile (const juce::File& file) const
{
    file.create();
    file.replaceWithText (generateHtml(), false, false, "\n");
}

//==============================================================================
juce::String Markdown2HtmlConverter::escapeText (const juce::String& text)
{
    return text.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;");
}

juce::String Markdown2HtmlConverter::escapeAttribute (const juce::String& text)
{
    return escapeText (text).replace ("\"", "&quot;");
}

juce::String Markdown2HtmlConverter::createTag (const juce::String& content, const juce::String& tag, const juce::String& attributes)
{
    juce::String s;
    s << "<" << tag;

    if (attributes.isNotEmpty())
        s << " " << attributes;

    s << ">" << content << "</" << tag << ">\n";
    return s;
}

juce::String Markdown2HtmlConverter::createHtmlFromAttributedString (const juce::AttributedString& text, int& linkCounter)
{
    // The runs are read by walking one pointer along the text and written to a stream: taking
    // each run by its character range walked the UTF-8 text from its start, and appending to
    // a string copied it whole, so a paragraph of thousands of links took quadratic time.
    juce::MemoryOutputStream html;
    const auto& whole = text.getText();
    auto position = whole.getCharPointer();
    int index = 0;

    for (int i = 0; i < text.getNumAttributes(); ++i)
    {
        const auto& a = text.getAttribute (i);
        const auto& font = a.font;

        const auto start = juce::jmax (index, a.range.getStart());

        while (index < start && ! position.isEmpty())
        {
            ++position;
            ++index;
        }

        auto runEnd = position;
        auto endIndex = index;

        while (endIndex < a.range.getEnd() && ! runEnd.isEmpty())
        {
            ++runEnd;
            ++endIndex;
        }

        const juce::String runText (position, runEnd);
        position = runEnd;
        index = endIndex;

        if (font.isUnderlined())
        {
            html << createTag (escapeText (runText).replace ("\n", "<br>"), "a", "href=\"{LINK" + juce::String (linkCounter++) + "}\"");
        }
        else if (font.isBold())
        {
            html << createTag (escapeText (runText).replace ("\n", "<br>"), "b");
        }
        else if (isItalicRun (font))
        {
            html << createTag (escapeText (runText).replace ("\n", "<br>"), "i");
        }
        else if (isCodeRun (font))
        {
            html << createTag (escapeCodeForHtml (runText).replace ("\n", "<br>"), "code");
        }
        else
        {
            // Plain text too, as the renderer shows it: a "<" of a mail address in angle
            // brackets or of an HTML comment would otherwise hide what follows in a browser.
            html << escapeText (runText).replace ("\n", "<br>");
        }
    }

    return html.toUTF8();
}

juce::String Markdown2HtmlConverter::createCodeBlockHtml (int syntax, const juce::String& code)
{
    using Code = MarkdownParser::CodeBlock;

    const auto languageClass = syntax == Code::Xml ? "language-xml"
                             : syntax == Code::Css ? "language-css"
                             : syntax == Code::Cpp ? "language-clike"
                                                   : "language-javascript";

    juce::String s;
    s << "<pre><code class=\"" << languageClass << " line-numbers\">" << escapeCodeForHtml (code) << "</code></pre>\n";
    return s;
}

juce::String Markdown2HtmlConverter::createCodeHtml (int syntax, const juce::String& code)
{
    if (syntax == MarkdownParser::CodeBlock::FloatingTile)
    {
        // The picture the site export writes for the panel the block describes; quoted, as
        // the panel's type is the page's text.
        const auto source = code.isEmpty() ? juce::String()
                                           : SnapshotMarkdownCodeComponent::createSnapshotLink (code)
                                                 .toString (MarkdownLink::Format::HtmlLink);
        return createTag (createTag ({}, "img", "src=\"" + escapeCodeForHtml (source).replace ("\"", "&quot;") + "\""), "p");
    }

    return createCodeBlockHtml (syntax, code);
}

} // namespace orvo
