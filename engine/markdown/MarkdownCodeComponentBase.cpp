/*
 * Shows a page's code block in a read-only code editor, folded under a cover with a button when
 * the text is long, and has a variant that shows a picture in its place. The base constructor
 * picks the tokeniser and fills the document; initialiseEditor() must then run before
 * addChildren(), which adds the editor only if it exists. Height and layout both follow from
 * isCollapsed(), so a click on the button sets its flag first and then has the renderer and the
 * block update themselves.
 */
#include "engine/markdown/MarkdownCodeComponentBase.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/markdown/Markdown2HtmlConverter.h"
#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownRenderer.h"
#include "engine/markdown/MarkdownTokeniser.h"

namespace orvo
{

// Returned by reference so that other code can assign the function. While it is empty, the kinds
// without a tokeniser of their own are shown in the default text colour.
std::function<juce::CodeTokeniser* (int)>& MarkdownCodeComponentBase::getTokeniserFactory()
{
    static std::function<juce::CodeTokeniser* (int)> factory;
    return factory;
}

MarkdownCodeComponentBase::MarkdownCodeComponentBase (int codeKind, const juce::String& code, float size, MarkdownParser* p)
    : kind (codeKind), fontSize (size), parser (p)
{
    using Code = MarkdownParser::CodeBlock;

    switch (kind)
    {
        case Code::Cpp:      tokeniser = std::make_unique<juce::CPlusPlusCodeTokeniser>(); break;
        case Code::Xml:      tokeniser = std::make_unique<juce::XmlTokeniser>(); break;
        case Code::Snippet:  tokeniser = std::make_unique<MarkdownParser::SnippetTokeniser>(); break;
        case Code::Plain:    break;
        default:
            // The returned raw pointer becomes owned here, so the factory has to give a new object
            // at each call; null leaves the block without highlighting.
            if (kind > 0 && kind <= Code::Css && getTokeniserFactory())
                tokeniser.reset (getTokeniserFactory() (kind));
            break;
    }

    document.replaceAllContent (code);
}

MarkdownCodeComponentBase::~MarkdownCodeComponentBase()
{
    // The editor reads the document and the tokeniser to its end.
    editor.reset();
}

juce::String MarkdownCodeComponentBase::getHtml() const
{
    return Markdown2HtmlConverter::createCodeBlockHtml (kind, document.getAllContent());
}

void MarkdownCodeComponentBase::initialiseEditor()
{
    // Made on the message thread, or under its lock (the code block element sees to it).
    editor.reset();
    editor = std::make_unique<juce::CodeEditorComponent> (document, tokeniser.get());

    if (kind == MarkdownParser::CodeBlock::Cpp)
    {
        // The editor finds a colour by using the token type's number as an index into this list,
        // so the order must stay that of juce::CPlusPlusCodeTokeniser: a keyword is type 2 and
        // takes the third entry.
        juce::CodeEditorComponent::ColourScheme scheme;
        scheme.set ("Error", juce::Colour (0xffbb3333));
        scheme.set ("Comment", juce::Colour (0xff77cc77));
        scheme.set ("Keyword", juce::Colour (0xffbbbbff));
        scheme.set ("Operator", juce::Colour (0xffcccccc));
        scheme.set ("Identifier", juce::Colour (0xffddddff));
        scheme.set ("Integer", juce::Colour (0xffddaadd));
        scheme.set ("Float", juce::Colour (0xffeeaa00));
        scheme.set ("String", juce::Colour (0xffddaaaa));
        scheme.set ("Bracket", juce::Colour (0xffffffff));
        scheme.set ("Punctuation", juce::Colour (0xffcccccc));
        scheme.set ("Preprocessor Text", juce::Colour (0xffcc7777));
        editor->setColourScheme (scheme);
    }

    editor->setColour (juce::CodeEditorComponent::backgroundColourId, juce::Colour (0xff262626));
    editor->setColour (juce::CodeEditorComponent::defaultTextColourId, juce::Colour (0xffcccccc));
    editor->setColour (juce::CodeEditorComponent::lineNumberTextId, juce::Colour (0xffcccccc));
    editor->setColour (juce::CodeEditorComponent::lineNumberBackgroundId, juce::Colour (0xff363636));
    editor->setColour (juce::CodeEditorComponent::highlightColourId, juce::Colour (0xff666666));
    editor->setColour (juce::CaretComponent::caretColourId, juce::Colour (0xffdddddd));
    editor->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x3dffffff));
    editor->setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain).withHeight (fontSize));
    editor->setReadOnly (true);
}

// Two lines are added to the text's own: 10 lines of 16 pixels give 192, while a collapsed block
// gets 32 whatever its length. Without an editor there is no line height and the result is 0.
int MarkdownCodeComponentBase::getPreferredHeight() const
{
    const auto lineHeight = editor != nullptr ? editor->getLineHeight() : 0;
    return isCollapsed() ? lineHeight * 2 : lineHeight * (document.getNumLines() + 2);
}

bool MarkdownCodeComponentBase::isCollapsed() const
{
    // The limit itself still counts as open; folding starts one line above it.
    return ! expanded && document.getNumLines() > maximumOpenLines;
}

void MarkdownCodeComponentBase::addChildren()
{
    if (editor != nullptr)
        addAndMakeVisible (*editor);

    // Added after the editor, and the button after the overlay, because later children lie on top
    // and the button has to stay clickable.
    addAndMakeVisible (overlay);
    expandButton = std::make_unique<juce::TextButton> ("Expand this code");
    addAndMakeVisible (*expandButton);
    expandButton->addListener (this);
}

void MarkdownCodeComponentBase::resized()
{
    if (editor == nullptr)
        return;

    editor->setBounds (getLocalBounds());
    editor->scrollToLine (0);

    auto cover = getLocalBounds();
    // The editor keeps its gutter's width to itself: the first character starts after it.
    const auto gutter = editor->getCharacterBounds (juce::CodeDocument::Position (document, 0, 0)).getX();
    // The line numbers stay uncovered. The limit keeps the cut within the block when it is
    // narrower than the gutter.
    cover.removeFromLeft (juce::jlimit (0, cover.getWidth(), gutter));

    const bool collapsed = isCollapsed();
    overlay.setVisible (collapsed);

    if (expandButton != nullptr)
    {
        expandButton->setVisible (collapsed);

        if (collapsed)
        {
            overlay.setBounds (cover);
            const auto h = editor->getLineHeight();
            // Centred on the cover, not the block: with a width of 600 and a gutter of 35 the
            // cover is 565 wide and the button starts at 35 + 217 = 252.
            expandButton->setBounds (cover.getX() + (cover.getWidth() - 130) / 2,
                                     cover.getY() + (cover.getHeight() - h) / 2, 130, h);
        }
    }
}

void MarkdownCodeComponentBase::buttonClicked (juce::Button* b)
{
    if (b != expandButton.get())
        return;

    expanded = true;

    // The cast gives null for a missing parser as well as for one that is no renderer; the block
    // then only lays itself out again.
    if (auto* r = dynamic_cast<MarkdownRenderer*> (parser.get()))
        r->updateHeight();

    // Called directly, as JUCE calls it by itself only when the size changes, and the overlay and
    // button must be hidden in either case.
    resized();
}

//==============================================================================
juce::Path MarkdownCodeComponentBase::Factory::createPath (const juce::String& name)
{
    ids.addIfNotAlreadyThere ("copy");

    juce::Path p;

    if (name != "copy")
        return p;

    // Two sheets: the outline of the one behind, the one in front filled.
    p.addRoundedRectangle (0.0f, 0.0f, 70.0f, 80.0f, 8.0f);
    p.addRoundedRectangle (12.0f, 12.0f, 46.0f, 56.0f, 4.0f);
    // With the even-odd rule a point covered twice stays empty: (20, 30) lies in both rectangles
    // of the back sheet and makes its hole, while (40, 40) lies in all three and is filled.
    p.setUsingNonZeroWinding (false);
    p.addRoundedRectangle (30.0f, 20.0f, 70.0f, 80.0f, 8.0f);
    return p;
}

//==============================================================================
SnapshotMarkdownCodeComponent::SnapshotMarkdownCodeComponent (int codeKind, const juce::String& code, MarkdownParser* p)
    : MarkdownCodeComponentBase (codeKind, code, p != nullptr ? p->getStyleData().fontSize : MarkdownStyleData().fontSize, p)
{
    initialiseEditor();
    addChildren();

    if (kind == MarkdownParser::CodeBlock::FloatingTile)
        snapshotLink = createSnapshotLink (code);
}

// A description whose "Type" is "Keyboard" gives "/images/floating-tile_Keyboard.png", with the
// whole JSON attached to the link. Text that is no JSON object leaves the type empty, so the link
// is still made, as "/images/floating-tile_.png".
MarkdownLink SnapshotMarkdownCodeComponent::createSnapshotLink (const juce::String& json)
{
    // A page's text is outside input: a description nested too deep names no panel instead
    // of overflowing the stack.
    const auto description = JsonReader::parse (json);
    const auto type = description.isObject() ? description["Type"].toString() : juce::String();
    return MarkdownLink ({}, "/images/floating-tile_" + type + ".png").withAttachedText (json);
}

void SnapshotMarkdownCodeComponent::addImageLinksOfComponent (juce::Array<MarkdownLink>& links)
{
    if (kind == MarkdownParser::CodeBlock::FloatingTile)
        links.add (snapshotLink);
}

juce::String SnapshotMarkdownCodeComponent::getHtml() const
{
    return Markdown2HtmlConverter::createCodeHtml (kind, document.getAllContent());
}

int SnapshotMarkdownCodeComponent::getPreferredHeight() const
{
    // The picture is resolved on demand and kept; as long as none is found, each call asks the
    // parser again.
    if (kind == MarkdownParser::CodeBlock::FloatingTile && snapshot.isNull() && parser != nullptr)
        snapshot = parser->resolveImage (snapshotLink, 800.0f);

    return juce::jmax (minimumHeight, snapshot.isValid() ? snapshot.getHeight() : 0);
}

// Draws only what getPreferredHeight() has resolved, so the height has to be asked for before a
// picture can appear.
void SnapshotMarkdownCodeComponent::paint (juce::Graphics& g)
{
    if (snapshot.isValid())
        g.drawImageAt (snapshot, 0, 0);
}

void SnapshotMarkdownCodeComponent::resized()
{
    MarkdownCodeComponentBase::resized();

    // addChildren() made the editor visible; it is hidden here since the picture takes its place,
    // but it still supplies the line height for the base layout.
    if (editor != nullptr)
        editor->setVisible (false);
}

} // namespace orvo
