/*
 * Places a "Fix" button beside the line of the editor's current error and replaces the faulty text
 * when pressed. A press runs analyse, which either prepares a semicolon or looks for the known
 * name closest to the marked text, and leaves its result in fixSelection and replacement.
 * mouseDown then selects that place, inserts the replacement and offers F5 to the parent
 * components. The editor and its code document are held by reference and must outlive the button.
 */
#include "ui/code_editor/editor/AutofixComponent.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/providers/SimpleDocumentTokenProvider.h"
#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/foundation/helpers/FuzzyMatcher.h"

namespace mcl
{

namespace
{
    // A wrench: a ring with a notch and a handle running down to the left.
    juce::Path createWrenchIcon()
    {
        // Even-odd filling turns the inner circle into a hole. It also empties the area where the
        // handle overlaps the ring, which forms the notch.
        juce::Path p;
        p.addEllipse (50.0f, 0.0f, 50.0f, 50.0f);
        p.addEllipse (65.0f, 15.0f, 20.0f, 20.0f);
        p.setUsingNonZeroWinding (false);

        juce::Path handle;
        // The handle is centred on x = 0 so that it turns about the middle of its top edge. After
        // the turn and the shift it runs from (62, 38) to about (12.5, 87.5).
        handle.addRoundedRectangle (-8.0f, 0.0f, 16.0f, 70.0f, 6.0f);
        handle.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f).translated (62.0f, 38.0f));
        p.addPath (handle);
        return p;
    }
}

AutofixComponent::AutofixComponent (TextEditor& e, const ErrorMarker& error)
    : editor (e), codeDocument (e.getTextDocument().getCodeDocument())
{
    // The icon must exist before updatePosition, whose setBounds triggers resized, where the icon
    // is scaled.
    icon = createWrenchIcon();
    errorMessage = error.message;

    // In a selection x is the row and y the column, so this range runs from the start of the row
    // to the start of the next one, one whole line.
    const auto row = error.getSelection().head().x;
    errorText = editor.getTextDocument().getSelectionContent (Selection (row, 0, row + 1, 0)).trim();

    updatePosition();
    codeDocument.addListener (this);
    setRepaintsOnMouseActivity (true);
}

AutofixComponent::~AutofixComponent()
{
    codeDocument.removeListener (this);
}

void AutofixComponent::updatePosition()
{
    auto* error = editor.getCurrentError();

    // Without a current error the button keeps its last bounds.
    if (error == nullptr)
        return;

    auto& doc = editor.getTextDocument();
    auto rects = doc.getRowRectangles (error->getSelection().head().x, { 10000, 10001 }, 2);
    auto r = rects.isEmpty() ? juce::Rectangle<float>() : rects.getRectangle (0);
    const auto charWidth = doc.getFont().getStringWidthFloat (" ");

    // The gap of one space and the width of 50 are in document units; the view transform then
    // scales and moves them with the text.
    auto b = juce::Rectangle<float> (r.getX() + charWidth, r.getY(), 50.0f, r.getHeight())
                 .transformedBy (editor.getViewTransform());
    setBounds (b.toNearestInt());
}

bool AutofixComponent::analyse()
{
    auto* error = editor.getCurrentError();

    if (error == nullptr)
        return false;

    auto& doc = editor.getTextDocument();
    const auto range = error->getSelection();

    if (error->message.contains ("when expecting ';'"))
    {
        // Cursor and anchor end up at the same place, so the selection is empty and the semicolon
        // is inserted without replacing anything.
        fixSelection = Selection (range.cursor.x, range.cursor.y, range.anchor.x, range.anchor.y);
        doc.navigate (fixSelection.cursor, TextDocument::Target::whitespace, TextDocument::Direction::backwards);
        fixSelection.anchor = fixSelection.cursor;
        replacement = ";\n";
        return true;
    }

    TokenCollection::List tokens;

    if (auto c = editor.getTokenCollection())
        tokens = c->getTokens();

    SimpleDocumentTokenProvider::addDocumentTokens (tokens, codeDocument);

    // This has to be set before getCurrentNamespace, which starts its search at the row of
    // fixSelection.
    fixSelection = Selection (range.cursor.x, range.cursor.y, range.anchor.x, range.anchor.y);
    errorText = doc.getSelectionContent (fixSelection);

    const auto ns = getCurrentNamespace();
    juce::StringArray candidates;

    for (auto* t : tokens)
    {
        // Argument lists are cut off, and inside a namespace its own prefix goes too: within
        // "Engine", "Engine.start(x)" becomes "start". Names that the faulty text already ends
        // with are left out, so it is not offered its own name.
        auto name = t->text.upToFirstOccurrenceOf ("(", false, false);

        if (ns.isNotEmpty() && name.startsWith (ns))
            name = name.fromFirstOccurrenceOf (ns + ".", false, false);

        if (! errorText.endsWith (name))
            candidates.addIfNotAlreadyThere (name);
    }

    auto suggestion = orvo::FuzzyMatcher::findClosestMatch (errorText, candidates, 0.3);
    replacement = suggestion;

    if (replacement.isEmpty())
        return false;

    tooltipText = "Replace ``" + errorText + "`` with ``" + replacement + "``";
    return replacement != errorText;
}

juce::String AutofixComponent::getCurrentNamespace() const
{
    auto& doc = editor.getTextDocument();
    auto r = doc.getFoldManager().getRangeContaining (fixSelection.cursor.x);

    // The walk goes from the innermost fold range outwards and stops at the first whose opening
    // line starts with "namespace". For "namespace Foo {" the rest is "Foo {", and the scan ends
    // at the space with "Foo". Outside any namespace the result is empty.
    while (r != nullptr)
    {
        auto first = codeDocument.getLine (r->getLineRange().getStart()).trim();

        if (first.startsWith ("namespace"))
        {
            auto rest = first.substring (juce::String ("namespace").length() + 1).trimStart();
            int n = 0;

            while (n < rest.length() && juce::CharacterFunctions::isLetterOrDigit (rest[n]))
                ++n;

            return rest.substring (0, n).trim();
        }

        r = r->getParent();
    }

    return {};
}

void AutofixComponent::mouseEnter (const juce::MouseEvent&)
{
    setTooltip (tooltipText);
}

void AutofixComponent::mouseDown (const juce::MouseEvent&)
{
    // The analysis is repeated on each press, since the document or the current error may have
    // changed since the last one.
    if (! analyse() || replacement.isEmpty())
        return;

    auto& doc = editor.getTextDocument();
    doc.getSelection (0) = fixSelection;
    doc.sendSelectionChangeMessage();
    editor.insert (replacement);

    const juce::KeyPress f5 (juce::KeyPress::F5Key);

    // The key climbs through the parents until one of them reports it as handled.
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (p->keyPressed (f5))
            break;
}

void AutofixComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Colour c (0xFFBB3434);
    juce::Colour top = c, bottom = c.darker (0.1f);

    if (isMouseButtonDown())
    {
        top = c.brighter (0.1f).darker (0.1f);
        bottom = c;
    }
    else if (isMouseOver())
    {
        top = c.brighter (0.1f);
        bottom = c;
    }

    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, h, false));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), h * 0.5f);

    g.setColour (juce::Colours::white.withAlpha (0.1f));
    // The clamps keep the outline's size from going negative when the button is smaller than 2
    // pixels.
    g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), h * 0.5f - 2.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillPath (icon);

    g.setFont (orvo::LatoFonts::getBold (h * 0.55f));
    auto textArea = getLocalBounds();
    // A square as wide as the button is high is kept free for the icon, and the label is centred
    // in what remains.
    textArea.removeFromLeft (juce::jmin (getWidth(), getHeight()));
    g.drawText ("Fix", textArea, juce::Justification::centred, true);
}

void AutofixComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> area (h / 6.0f, h / 6.0f, juce::jmax (juce::jmin (w, h) - h / 3.0f, 0.0f), juce::jmax (h - h / 3.0f, 0.0f));
    const auto bounds = icon.getBounds();

    // The icon is scaled in place, each time from its present shape. An empty area would flatten
    // it for good, so such sizes are skipped. At 50 by 24 the icon fits into a square of 16 at (4,
    // 4).
    if (bounds.isFinite() && area.isFinite() && area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        icon.applyTransform (icon.getTransformToScaleToFit (area, true));
}

} // namespace mcl
