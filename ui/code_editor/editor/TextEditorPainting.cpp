/*
 * Paints the editor in two passes: paint draws the text and its decorations, and paintOverChildren
 * adds what has to lie on top of child components. Text is drawn under the view transform in
 * document coordinates, while most decorations are mapped to component coordinates first, so that
 * their line widths and corners do not scale with the zoom. Syntax colouring happens during
 * painting: the rows in the clip are tokenised, the token types are written into the document, and
 * the glyphs are then drawn one type at a time. Sticky lines keep their layouts between repaints,
 * under a key made of what the layout depends on.
 */
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/editor/ViewScale.h"
#include "ui/code_editor/editor/ErrorMarker.h"

namespace mcl
{

namespace
{
    // The result is the axis-aligned box around the mapped corners, which is exact for scaling and
    // translation.
    juce::Rectangle<float> mapRect (juce::Rectangle<float> r, const juce::AffineTransform& t)
    {
        return juce::Parallelogram<float> (r).transformedBy (t).getBoundingBox();
    }

    /** JUCE's C++ token reader stands in for the script tokeniser when none is installed: its
        token types are the indexes of the editor's colour scheme.
    */
    int readDefaultToken (juce::CodeDocument::Iterator& it)
    {
        return juce::CppTokeniserFunctions::readNextToken (it);
    }

    /** JUCE's software renderer keeps a pure translation in 24.8 fixed point, which overflows
        past about 8.3 million pixels (the end of a document with a few hundred thousand rows).
        Such a translation is handed over as a general transform instead: its horizontal scale
        is one float step above 1, which moves no glyph by a visible amount and keeps the
        renderer's cached glyphs.
    */
    juce::AffineTransform toPaintableTransform (const juce::AffineTransform& t)
    {
        // 24.8 fixed point ends at 2^31 / 256 = 8388608, so this limit leaves some room for
        // offsets added to the translation later.
        constexpr float limit = 8.0e6f;

        // Transforms that already scale take the renderer's general path, so they are passed on
        // unchanged whatever their offset.
        if (! t.isOnlyTranslation() || (std::abs (t.getTranslationX()) < limit && std::abs (t.getTranslationY()) < limit))
            return t;

        return { std::nextafter (1.0f, 2.0f), 0.0f, t.getTranslationX(), 0.0f, 1.0f, t.getTranslationY() };
    }
}

// Later steps draw over earlier ones, so the text comes first and the edge shadow last. An
// inactive editor shows its notice and nothing else from here.
void TextEditor::paint (juce::Graphics& g)
{
    if (isInactive())
    {
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawText ("Editor is inactive. Click to activate", getLocalBounds(), juce::Justification (36), true);
        return;
    }

    paintText (g);

    for (auto* p : parameterSelections)
    {
        // The path is updated with the current transform ahead of each draw, so the outline
        // follows scrolling and zooming.
        p->updatePath (document, viewTransform);
        p->draw (g, currentParameter.get());
    }

    if (bracketMatchVisible && document.getNumSelections() > 0 && document.getSelection (0).isCollapsed())
    {
        auto boxOf = [this] (const Selection& s)
        {
            auto p = s.cursor;
            // The box covers the character before the stored position: column 5 gives the range
            // from 4 to 5. The margin of 1 is added after mapping, so it is in component pixels at
            // each zoom.
            auto r = document.getRowRectangles (p.x, { p.y - 1, p.y }, 2).getBounds();
            return mapRect (r, viewTransform).expanded (1.0f);
        };

        // A default selection in the first slot means that there is no pair to show, so just the
        // second slot is boxed, in red.
        if (bracketPositions[0] == Selection())
        {
            g.setColour (juce::Colours::red.withAlpha (0.5f));
            g.drawRoundedRectangle (boxOf (bracketPositions[1]), 2.0f, 1.0f);
        }
        else
        {
            g.setColour (findColour (juce::CodeEditorComponent::defaultTextColourId).withAlpha (0.3f));
            g.drawRoundedRectangle (boxOf (bracketPositions[0]), 2.0f, 1.0f);
            g.drawRoundedRectangle (boxOf (bracketPositions[1]), 2.0f, 1.0f);
        }
    }

    const auto rowHeight = document.getFontHeight() * document.getLineSpacing();

    for (auto& t : tokenHighlights)
    {
        auto u = document.getSelectionArea (t, {}).getBounds();
        // The height comes from one row rather than from the selection area, less 0.8 at the top
        // and bottom: a row height of 20 gives 18.4. The lower bound of zero keeps tiny fonts from
        // giving a negative height.
        auto box = juce::Rectangle<float> (u.getX(), u.getY() + 0.8f, u.getWidth(), juce::jmax (rowHeight - 1.6f, 0.0f));
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.drawRoundedRectangle (mapRect (box, viewTransform), 3.0f, 1.0f);
    }

    const auto W = (float) juce::jmax (getWidth(), 0);
    const auto G = gutter.getGutterWidth();

    if (currentError != nullptr)
    {
        currentError->paint (g, viewTransform, juce::Colours::red);
        auto band = mapRect (currentError->area, viewTransform);
        g.setColour (juce::Colours::red.withAlpha (0.08f));
        // The band starts at the right of the gutter. If the component is narrower than the
        // gutter, say 30 against 40, it starts at 30 with a width of zero.
        g.fillRect (juce::Rectangle<float> (juce::jmin (W, G), band.getY(), juce::jmax (W - G, 0.0f), band.getHeight()));
    }

    for (auto* w : warnings)
        w->paint (g, viewTransform, w->isWarning != 0 ? juce::Colours::yellow : juce::Colours::red);

    // The shadow at the gutter's edge shows that text is hidden to the left. The threshold grows
    // with the view scale, so at scale 2 it appears once scrollX is below -20.
    if (scrollX < -10.0f * getViewScale (viewTransform))
    {
        auto x0 = juce::jmin (W, G);
        auto w = juce::jmin (W - x0, 30.0f);
        const juce::Colour c (0xFF282829);
        g.setGradientFill (juce::ColourGradient (c.withAlpha (0.6f), x0, 0.0f, c.withAlpha (0.0f), x0 + w, 0.0f, false));
        g.fillRect (juce::Rectangle<float> (x0, 0.0f, w, (float) getHeight()));
    }
}

// The order matters: tokens have to be applied to the rows before the glyphs are fetched by type,
// and glyphs outside the view are released after the drawing is done.
void TextEditor::paintText (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF282829));

    // Restores the graphics state on return, so the transform does not reach what paint draws
    // afterwards.
    juce::Graphics::ScopedSaveState sss (g);
    g.addTransform (toPaintableTransform (viewTransform));
    highlight.paintHighlight (g);

    // Read after the transform is added, so these bounds are in document coordinates, as the row
    // and glyph queries expect.
    const auto clip = g.getClipBounds().toFloat();
    auto& folds = document.getFoldManager();

    // Glyphs are kept for the rows in view only (not just the repainted ones).
    const auto visibleRows = document.getRowRangeIn (getLocalBounds().toFloat().transformedBy (viewTransform.inverted()));

    // While tokens are being collected, or with colouring off, the text is drawn in a single
    // colour and the tokeniser is not touched.
    if (! syntaxColouring || tokenCollectionBusy.load())
    {
        g.setColour (juce::Colour (0xFFCECECE));
        document.getGlyphsIn (clip, -1).draw (g);
        document.getLayout().releaseGlyphsOutside (visibleRows);
        return;
    }

    auto rows = document.getRowRangeIn (clip);
    auto start = rows.getStart();

    // Inside a fold range, tokenising starts back at the innermost range's first line instead of
    // in its middle, because the iterator knows nothing of the text before its start.
    if (auto r = folds.getRangeContaining (start))
        start = folds.getInnermostStartLine (start);

    // Keeps the row range from running backwards, so the loops below simply do nothing when there
    // are no rows.
    const auto end = juce::jmax (rows.getEnd(), start);
    juce::Array<Selection> runs;

    juce::CodeDocument::Iterator it (codeDocument);

    // Skip to the first row to tokenise without reading every earlier line.
    if (start > 0)
        it = juce::CodeDocument::Iterator (juce::CodeDocument::Position (codeDocument, start, 0));

    // Positions are worked out from the iterator's line and the start index of that line, so
    // that no run needs a search through the document's lines.
    int cachedLine = -1, cachedLineStart = 0;

    auto pointOf = [&] (int line, int index)
    {
        if (line != cachedLine)
        {
            cachedLine = line;
            cachedLineStart = juce::CodeDocument::Position (codeDocument, line, 0).getPosition();
        }

        return juce::Point<int> (line, index - cachedLineStart);
    };

    // The line is checked where a token starts, so a token that spans several lines may run past
    // the end row.
    while (it.getLine() < end && ! it.isEOF())
    {
        const auto startLine = it.getLine();
        const auto index = it.getPosition();
        int type = -1;
        bool deactivated = false;

        // The ranges are half-open and tested against the token's first character, so a token
        // starting exactly at a range's end counts as active.
        for (auto* d : deactivatedRanges)
            deactivated = deactivated || (index >= d->first.getPosition() && index < d->second.getPosition());

        if (deactivated)
        {
            // Called for its effect on the iterator alone; the type it returns is dropped in
            // favour of the fixed scheme index below.
            readDefaultToken (it);
            type = 11;
        }
        else
        {
            type = tokeniser != nullptr ? tokeniser->readNextToken (it) : readDefaultToken (it);
        }

        // JUCE's tokenisers can stop on a lone '\r' without moving: that character is
        // stepped over as a run of its own, so the rest of the view is still coloured.
        if (it.getPosition() == index)
        {
            it.skip();
            type = 0;

            // If even skipping makes no progress the loop has to stop, or painting would hang.
            if (it.getPosition() == index)
                break;
        }

        auto from = pointOf (startLine, index);
        auto to = pointOf (it.getLine(), it.getPosition());
        runs.add (Selection (from, to).withToken (type));
    }

    // Old token types are cleared first, so that characters no run covers do not keep the type of
    // an earlier paint.
    document.clearTokens ({ start, end });
    document.applyTokens ({ start, end }, runs);

    for (int r = start; r < end; ++r)
        document.drawWhitespaceMarkers (r, g);

    // One pass per scheme entry, each drawing the glyphs whose token equals the entry's index. A
    // token type therefore has to be a valid index into the scheme for its text to be drawn here.
    for (int i = 0; i < colourScheme.types.size(); ++i)
    {
        g.setColour (colourScheme.types.getReference (i).colour);
        document.getGlyphsIn (clip, i).draw (g);
    }

    document.getLayout().releaseGlyphsOutside (visibleRows);
}

void TextEditor::paintOverChildren (juce::Graphics& g)
{
    const auto W = (float) juce::jmax (getWidth(), 0);
    const auto docClip = g.getClipBounds().toFloat().transformedBy (viewTransform.inverted());
    const auto rows = document.getRowRangeIn (docClip);
    const auto rowHeight = document.getFontHeight() * document.getLineSpacing();

    // The clip was mapped to document coordinates above, so rows outside the repainted area are
    // not visited.
    for (int r = rows.getStart(); r < rows.getEnd(); ++r)
    {
        if (! document.getFoldManager().isMarkerRow (r))
            continue;

        auto top = document.getVerticalPosition (r, TextDocument::Metric::top);
        auto bottom = document.getVerticalPosition (r, TextDocument::Metric::bottom);
        auto band = mapRect ({ 0.0f, top, W, bottom - top }, viewTransform);
        g.setColour (juce::Colour (0xFF88BEC5).withAlpha (0.03f));
        g.fillRect (band);
    }

    if (! stickyLines.isEmpty())
    {
        const auto s = getViewScale (viewTransform);
        const auto r = rowHeight * s;
        // The strip is r high for each sticky line, capped at the component's height.
        // paintStickyLines works out the same area, so the two have to be changed together.
        auto stickyArea = getLocalBounds().toFloat().removeFromTop (juce::jmin ((float) getHeight(), (float) stickyLines.size() * r));

        // Sticky lines are not painted while a caret lies under the strip, since they would cover
        // the place being edited.
        for (auto c : caret.getCaretRectangles())
            if (c.intersects (stickyArea))
                return;

        paintStickyLines (g);
    }

    for (auto* m : lineMarkers)
    {
        auto row = m->first.getLineNumber();
        auto glyphs = document.getRowGlyphs (row, {}, -1, true);
        auto b = glyphs.getNumGlyphs() > 0 ? glyphs.getBoundingBox (0, 1, true) : juce::Rectangle<float>();
        // The row height less 4, shifted down by 2, leaves a gap of 2 document units above and
        // below, so markers on neighbouring rows do not touch.
        auto box = mapRect ({ b.getX(), b.getY() + 2.0f, b.getWidth(), juce::jmax (rowHeight - 4.0f, 0.0f) }, viewTransform);
        // Just the vertical extent is taken from the glyph box; the band itself runs across the
        // full width.
        juce::Rectangle<float> band (0.0f, box.getY(), W, box.getHeight());
        juce::Colour c;

        switch (m->second)
        {
            case 1: c = juce::Colour (0xFF4E8E35); break;
            case 2: c = juce::Colour (0xFFBB3434); break;
            case 3: c = juce::Colour (0xFFFFBA00); break;
            default: c = juce::Colours::transparentBlack; break;
        }

        // This kind is drawn as a line of at most 5 pixels instead of a full band. Moving it up by
        // 2.5 centres it on the top edge of the box, between two rows.
        if (m->second == 2)
            band = juce::Rectangle<float> (0.0f, band.getY() - 2.5f, W, juce::jmin (band.getHeight(), 5.0f));

        g.setColour (c.withAlpha (0.05f));
        g.fillRect (band);
        // After the faint band, the same colour at full strength marks the leftmost 3 pixels.
        g.setColour (c);
        g.fillRect (band.withWidth (juce::jmin (band.getWidth(), 3.0f)));
    }
}

// Rows are cut from the top of one shared area, so each removal sets where the next part begins.
// Fonts are scaled by hand because this is drawn without the view transform: a height of 16 at
// scale 1.5 gives text of 24 and line numbers of 19.2.
void TextEditor::paintStickyLines (juce::Graphics& g)
{
    const auto s = getViewScale (viewTransform);
    const auto rowHeight = document.getFontHeight() * document.getLineSpacing();
    const auto r = rowHeight * s;
    const auto G = gutter.getGutterWidth();
    auto f = document.getFont();
    auto numberFont = f.withHeight (f.getHeight() * s * 0.8f);
    auto textFont = f.withHeight (f.getHeight() * s);
    auto area = getLocalBounds().toFloat().removeFromTop (juce::jmin ((float) getHeight(), (float) stickyLines.size() * r));
    int drawn = 0;

    for (auto line : stickyLines)
    {
        // The count is also the index into stickyLayouts, so this limit keeps it at 0 or 1.
        if (drawn >= 2)
            break;

        auto text = codeDocument.getLine (line);

        // Lines with fewer than three characters before their trailing whitespace, such as a lone
        // brace, are passed over and use up neither space nor a layout slot. Leading indentation
        // counts towards the length.
        if (text.trimEnd().length() < 3)
            continue;

        auto row = area.removeFromTop (juce::jmin (r, area.getHeight()));
        auto strip = row.withWidth (juce::jmin (G, row.getWidth()));
        auto rest = row.withTrimmedLeft (strip.getWidth());

        // Tokenising and laying out the line on every repaint cost a twentieth of a key press.
        juce::String key;
        key << text << "|" << rest.getWidth() << "|" << textFont.toString() << "|" << juce::String::toHexString ((juce::pointer_sized_int) tokeniser.get());

        // The scheme colours are baked into the layout, so they belong in the key. Whatever else
        // comes to influence the layout has to be added too, or an outdated one would be shown.
        for (auto& t : colourScheme.types)
            key << "|" << t.colour.toString();

        auto& cached = stickyLayouts[drawn];

        if (cached.key != key)
        {
            juce::AttributedString as;
            juce::CodeDocument lineDoc;
            // The line gets a document of its own, so it is tokenised without its surroundings and
            // iterator positions can be used directly as indexes into the text.
            lineDoc.replaceAllContent (text);
            juce::CodeDocument::Iterator it (lineDoc);

            while (! it.isEOF())
            {
                auto before = it.getPosition();
                auto type = tokeniser != nullptr ? tokeniser->readNextToken (it) : readDefaultToken (it);

                if (it.getPosition() == before)
                {
                    it.skip();

                    if (it.getPosition() == before)
                        break;
                }

                // Tabs are expanded after the token is cut out; doing it earlier would shift the
                // text against the iterator's positions.
                auto token = text.substring (before, it.getPosition()).replace ("\t", "    ");
                // A type outside the scheme, including a negative one, becomes transparent: the
                // text keeps its width but is not seen.
                auto colour = juce::isPositiveAndBelow (type, colourScheme.types.size()) ? colourScheme.types.getReference (type).colour
                                                                                         : juce::Colours::transparentBlack;
                as.append (token, textFont, colour);
            }

            cached.key = key;
            // Reset before the check for text, so a line without tokens does not go on showing the
            // slot's previous layout.
            cached.layout = {};

            if (as.getText().isNotEmpty())
                cached.layout.createLayout (as, rest.getWidth());
        }

        g.setColour (juce::Colour (0xFF333333));
        g.fillRect (row.expanded (0.2f));

        g.setFont (numberFont);
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.drawText (juce::String (line + 1),
                    juce::Rectangle<float> (strip.getX() + 5.0f, row.getY(), juce::jmax (strip.getWidth() - juce::jmin (strip.getWidth(), 15.0f * s) - 10.0f, 0.0f), r),
                    juce::Justification::right, true);

        const auto textArea = rest.translated (6.0f * s, 3.0f * s);

        if (cached.layout.getNumLines() > 0 && g.clipRegionIntersects (textArea.getSmallestIntegerContainer()))
            cached.layout.draw (g, textArea);

        // A translucent layer over the finished text dims it slightly against the code below.
        g.setColour (juce::Colour (0x44333333));
        g.fillRect (rest);

        g.setColour (juce::Colour (0xFF454545));
        // The separator takes its pixel out of the shared area, so the next row starts beneath it.
        g.fillRect (area.removeFromTop (juce::jmin (1.0f, area.getHeight())));
        ++drawn;
    }

    // The shadow uses what the rows left of the area, up to 10 pixels, and shrinks to nothing when
    // they used it up.
    auto shadow = area.removeFromTop (juce::jmin (10.0f, area.getHeight()));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.3f), 0.0f, shadow.getY(),
                                             juce::Colours::transparentBlack, 0.0f, shadow.getY() + 10.0f, false));
    g.fillRect (shadow);
}

} // namespace mcl
