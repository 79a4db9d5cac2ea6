/*
 * Draws a document in miniature and turns mouse actions on the strip into scrolling. rebuild()
 * makes character rectangles placed by their row in the whole document, updateMapLines() picks the
 * window of rows to show around the displayed ones, and paint() shifts that window to the top.
 * Text and selection changes reach rebuild() after a delay, while scrolling only moves the window.
 * Clicks and hovering convert y to rows through mapLines, so it must stay in step with
 * displayedLines.
 */
#include "ui/code_editor/full/CodeMap.h"
#include "ui/code_editor/full/FullEditor.h"

namespace mcl
{

CodeMap::CodeMap (TextDocument& d)
    : document (d)
{
    document.addSelectionListener (this);
    document.getCodeDocument().addListener (this);
}

CodeMap::~CodeMap()
{
    // The animator may still be fading the preview in, so that is stopped before the member is
    // destroyed.
    if (preview != nullptr)
        juce::Desktop::getInstance().getAnimator().cancelAnimation (preview.get(), false);

    document.removeSelectionListener (this);
    document.getCodeDocument().removeListener (this);
}

bool CodeMap::isActive() const
{
    return document.getCodeDocument().getNumLines() < maxLines;
}

int CodeMap::getNumLinesToShow() const
{
    // Leaves each row at least two pixels: a strip 400 high shows at most 200 rows.
    return juce::jmin (getHeight() / 2, document.getCodeDocument().getNumLines());
}

// Rows outside the window clamp to the top or bottom edge, so marks placed with this stay on the
// strip. With a height of 400 and mapLines from 420 to 620, row 470 lies at 400 * 50 / 200 = 100.
float CodeMap::getYForLine (int row) const
{
    if (row < mapLines.getStart())
        return 0.0f;

    if (row < mapLines.getEnd())
        return (float) getHeight() * (float) (row - mapLines.getStart()) / (float) juce::jmax (1, mapLines.getLength());

    return (float) getHeight();
}

// The inverse of getYForLine() inside the window: with the same numbers, y 100 gives 100 / 400 *
// 200 + 420 = 470. The result is not clamped, so a y beyond the strip gives a row outside
// mapLines.
int CodeMap::getLineNumberFromY (float y) const
{
    return (int) (y / (float) juce::jmax (1, getHeight()) * (float) mapLines.getLength() + (float) mapLines.getStart());
}

// Searched for through the parents on each call, so it is null until the map sits inside a
// FullEditor; rebuild() then makes no rectangles.
juce::CodeTokeniser* CodeMap::getTokeniser() const
{
    if (auto* full = findParentComponentOfClass<FullEditor>())
        return full->editor.getTokeniser();

    return nullptr;
}

const juce::CodeEditorComponent::ColourScheme* CodeMap::getColourScheme() const
{
    if (auto* full = findParentComponentOfClass<FullEditor>())
        return &full->editor.getColourScheme();

    return nullptr;
}

// Covers the whole document and not just the window, so that scrolling needs no new tokenising.
void CodeMap::rebuild()
{
    colouredRectangles.clearQuick();
    auto& code = document.getCodeDocument();

    if (! isActive() || ! isShowing())
    {
        // The old rectangles are already gone; the flag lets visibilityChanged() catch up later.
        dirty = true;
        return;
    }

    dirty = false;
    int longest = 1;

    for (int i = 0; i < code.getNumLines(); ++i)
        longest = juce::jmax (longest, document.getNumColumns (i));

    // Columns are fitted to the longest line, up to 80. A strip 150 wide has 144 usable pixels,
    // which gives 3.6 per column for 40 columns and 1.8 for 80 or more; longer lines run off the
    // right edge.
    const auto cw = (float) (getWidth() - 6) / (float) juce::jlimit (1, 80, longest);
    // Uses the same row count as getNumLinesToShow(), to match the scale of getYForLine(). At a
    // height of 400, 1000 lines get 2 pixels each and 50 lines get 8.
    const auto rh = (float) getHeight() / (float) juce::jmax (1, juce::jmin (getHeight() / 2, code.getNumLines()));
    auto* tokeniser = getTokeniser();
    auto* scheme = getColourScheme();

    if (tokeniser != nullptr && scheme != nullptr)
    {
        juce::CodeDocument::Iterator it (code);

        while (! it.isEOF())
        {
            juce::CodeDocument::Position start (code, it.getPosition());
            auto type = tokeniser->readNextToken (it);
            auto colour = juce::isPositiveAndBelow (type, scheme->types.size()) ? scheme->types.getReference (type).colour
                                                                               : juce::Colour (0x00000000);

            // A tokeniser that consumes nothing would otherwise keep this loop running forever.
            if (it.getPosition() == start.getPosition())
                break;

            for (auto p = start; p.getPosition() < it.getPosition(); p.moveBy (1))
            {
                const auto c = p.getCharacter();
                ColouredRectangle r;
                r.lineNumber = p.getLineNumber();
                r.upperCase = juce::CharacterFunctions::isUpperCase (c);
                r.characterIndex = p.getPosition();
                r.area = { (float) p.getIndexInLine() * cw + 3.0f, (float) r.lineNumber * rh, cw, rh };

                if (juce::CharacterFunctions::isWhitespace (c))
                {
                    // Blanks are transparent but still stored, because paint() needs their
                    // rectangles to mark a selection.
                    r.colour = juce::Colour (0x00000000);
                }
                else
                {
                    // Gives a character the same strength wherever it occurs, which adds texture
                    // to the miniature. The product wraps at 32 bits: 'f' leaves the remainder 10
                    // and gets alpha 0.43, while 'a' leaves 223 and is limited to 1.
                    const auto hash = (juce::uint32) c * (juce::uint32) 120954801;
                    r.colour = colour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.4f + (float) (hash % 313) / 313.0f));
                }

                colouredRectangles.add (r);
            }
        }
    }

    // The line count or height may have changed, so the window is fitted again around the same
    // displayed rows.
    updateMapLines (displayedLines);
    repaint();
}

// Splits the spare rows above and below the displayed ones in proportion to their place in the
// document. With 1000 lines, 200 rows to show and 500 to 540 displayed, 160 are spare: 80 go above
// and 80 below, so mapLines becomes 420 to 620. At the top of the document all 160 go below.
void CodeMap::updateMapLines (juce::Range<int> r)
{
    if (! isActive())
        return;

    displayedLines = r;
    const auto n = juce::jmax (1, document.getCodeDocument().getNumLines());
    const auto s = getNumLinesToShow();
    const auto f = s - r.getLength();
    const auto top = juce::roundToInt ((float) f * (float) r.getStart() / (float) n);
    const auto below = juce::roundToInt ((1.0f - (float) r.getStart() / (float) n) * (float) f);
    auto start = r.getStart() - top;
    mapLines = { start, juce::jmax (start, r.getEnd() + below) };

    if (mapLines.getStart() < 0)
        mapLines = mapLines.movedToStartAt (0);

    // Moving the range keeps its length. For displayed rows 960 to 1000 the split is 154 and 6,
    // giving 806 to 1006, which becomes 800 to 1000.
    if (mapLines.getEnd() > n)
        mapLines = mapLines.movedToEndAt (n);

    if (r.getEnd() > n)
        displayedLines = displayedLines.movedToEndAt (n);

    repaint();
}

void CodeMap::paint (juce::Graphics& g)
{
    if (! isActive())
        return;

    juce::SparseSet<int> selected;

    for (auto& s : document.getSelections())
    {
        if (s.isCollapsed())
            continue;

        auto o = s.ordered();
        auto& code = document.getCodeDocument();
        // A selection point holds the line in x and the column in y; the rectangles are looked up
        // by document index, hence the conversion.
        auto a = juce::CodeDocument::Position (code, o.cursor.x, o.cursor.y).getPosition();
        auto b = juce::CodeDocument::Position (code, o.anchor.x, o.anchor.y).getPosition();
        // The range end is exclusive, so b + 1 takes in the character at the anchor.
        selected.addRange ({ a, juce::jmax (a, b + 1) });
    }

    juce::RectangleList<float> selectionArea;
    bool first = true;
    float y0 = 0.0f;

    for (auto& r : colouredRectangles)
    {
        if (document.getFoldManager().isHidden (r.lineNumber) || ! mapLines.contains (r.lineNumber))
            continue;

        // Rectangles are stored in document order, so the first one drawn has the smallest y and
        // becomes the top of the strip.
        if (first)
        {
            y0 = r.area.getY();
            first = false;
        }

        auto a = r.area.translated (0.0f, -y0);

        // Each box reaches from the left edge to its character, so those of one row overlap. The
        // list keeps its rectangles free of overlap, which lets the translucent fill come out
        // even.
        if (selected.contains (r.characterIndex))
            selectionArea.add ({ 0.0f, a.getY(), juce::jmax (a.getRight(), 0.0f), a.getHeight() });

        if (r.colour.getAlpha() != 0)
        {
            g.setColour (r.colour.withMultipliedAlpha (displayedLines.contains (r.lineNumber) ? 1.0f : 0.4f));
            auto box = juce::Rectangle<float> (a.getX(), a.getY(), a.getWidth() * 0.8f, a.getHeight() * 0.75f);

            // Lower case loses its top third, so capitals stand taller: 1.5 against 1 pixel in
            // rows of 2.
            if (! r.upperCase)
                box = box.withTrimmedTop (box.getHeight() / 3.0f);

            g.fillRect (box);
        }
    }

    g.setColour (juce::Colour (0xFF0000FF).withAlpha (0.4f));
    g.fillRectList (selectionArea);

    auto t = getYForLine (displayedLines.getStart());
    auto v = getYForLine (displayedLines.getEnd());
    g.setColour (juce::Colour (0xFF808080).withAlpha (0.2f));
    g.fillRoundedRectangle ({ 0.0f, t, (float) getWidth(), v - t }, 1.0f);
    g.drawRoundedRectangle ({ 0.0f, t, (float) getWidth(), v - t }, 1.0f, 1.0f);

    // A hovered line of -1 means the mouse is not over the strip. The band is about as tall as the
    // displayed rows and shows where a click would take them.
    if (hoveredLine != -1 && ! isDragging)
    {
        auto h = displayedLines.getLength() / 2;
        auto top = getYForLine (hoveredLine - h);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.fillRect (juce::Rectangle<float> (0.0f, top, (float) getWidth(), getYForLine (hoveredLine + h) - top));
    }
}

void CodeMap::resized()
{
    rebuild();
}

void CodeMap::visibilityChanged()
{
    if (isVisible() && dirty)
        rebuild();
}

// The height follows from the width and the editor's aspect ratio, and only the top moves with the
// mouse. For an editor of 900 by 600 and a map 150 wide, w is 300 and ph is 600 - 300 / 1.5 = 400.
// Halfway down, top is 200 and the height 400 - 200 = 200; at the bottom, top is 400 and the
// height still 200.
juce::Rectangle<int> CodeMap::getPreviewBounds (const juce::MouseEvent& e)
{
    auto* full = findParentComponentOfClass<FullEditor>();

    if (full == nullptr)
        return {};

    const auto X = full->getX(), Y = full->getY(), W = full->getWidth(), H = full->getHeight();
    const auto mw = juce::jmin (W, getWidth());
    // The last limit keeps the preview from growing wider than the space left beside the map.
    const auto w = juce::jmin (W / 3, 600, W - mw);
    // An event beyond the strip (a drag that left it) would grow the preview past the editor.
    const auto relY = juce::jlimit (0.0f, 1.0f, (float) e.y / (float) juce::jmax (1, getHeight()));
    const auto ph = (float) H - (float) w / ((float) W / (float) juce::jmax (1, H));
    const auto top = juce::jmin ((float) H, ph * relY);
    const auto height = ((float) H - top) - juce::jmin ((float) H - top, (1.0f - relY) * ph);

    return { X + W - mw - w, Y + juce::roundToInt (top), w, juce::roundToInt (height) };
}

void CodeMap::mouseMove (const juce::MouseEvent& e)
{
    hoveredLine = getLineNumberFromY ((float) e.y);
    auto* full = findParentComponentOfClass<FullEditor>();
    auto* parent = getParentComponent();
    auto& animator = juce::Desktop::getInstance().getAnimator();

    // The bounds are in the full editor's parent; the preview lives in the map's parent.
    auto placePreview = [&]
    {
        auto b = getPreviewBounds (e);

        // Without a parent the full editor is a window, its bounds on the screen (null source).
        b = parent->getLocalArea (full->getParentComponent(), b);

        // The size must be set first, since setCentreRow() derives the row range from the
        // preview's height.
        preview->setBounds (b);
        preview->setCentreRow (hoveredLine);
    };

    if (hoverPreviewEnabled && preview == nullptr && full != nullptr && parent != nullptr)
    {
        preview = std::make_unique<HoverPreview> (*this, hoveredLine);
        // Added while still invisible, because fadeIn() makes it visible itself, starting from
        // zero alpha.
        parent->addChildComponent (*preview);
        // Placed before the fade starts: the animator puts the component back where it was at
        // the start of the fade when the fade ends.
        placePreview();
        animator.fadeIn (preview.get(), fadeInMs);
        fadeInEnd = juce::Time::getMillisecondCounter() + (juce::uint32) fadeInMs;
    }
    else if (preview != nullptr && full != nullptr && parent != nullptr)
    {
        placePreview();

        // A fade under way restarts from the new place for the rest of its time, so its end
        // does not move the preview back.
        if (animator.isAnimating (preview.get()))
        {
            const auto now = juce::Time::getMillisecondCounter();
            // A fade due to end at 1600 ms has 350 ms left when the mouse moves at 1250.
            const auto remaining = fadeInEnd > now ? (int) (fadeInEnd - now) : 0;

            if (remaining > 0)
                animator.animateComponent (preview.get(), preview->getBounds(), 1.0f, remaining, false, 1.0, 1.0);
            else
                animator.cancelAnimation (preview.get(), false);
        }
    }

    repaint();
}

// The fade-in is cancelled first so that it does not compete with the fade-out. fadeOut() works on
// a snapshot, so the preview can be deleted without waiting for the animation.
void CodeMap::closePreview()
{
    if (preview == nullptr)
        return;

    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (preview.get(), false);
    animator.fadeOut (preview.get(), fadeOutMs);
    preview.reset();
}

void CodeMap::mouseExit (const juce::MouseEvent&)
{
    hoveredLine = -1;
    closePreview();
    repaint();
}

// A press that opens no menu starts a glide from the middle of the displayed rows to the pressed
// row. mouseDrag() takes over from it, and mouseUp() cuts it short.
void CodeMap::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        // Shown asynchronously: a menu running its own loop here could outlive the map.
        juce::Component::SafePointer<CodeMap> safe (this);
        createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                    [safe, lookAndFeel = menuLookAndFeel] (int result)
        {
            juce::ignoreUnused (lookAndFeel);

            if (safe != nullptr)
                safe->performMenuResult (result);
        });
        return;
    }

    closePreview();

    currentAnimatedLine = (float) (displayedLines.getStart() + displayedLines.getLength() / 2);
    // Worked out once at the press: the window can move during the glide, and the same y would
    // then mean another row.
    targetAnimatedLine = ((float) e.y / (float) juce::jmax (1, getHeight())) * (float) mapLines.getLength() + (float) mapLines.getStart();
    startTimer (60);
}

// The item ids are the results performMenuResult() tests for, so both must change together. A
// width of exactly 100 ticks neither width item.
juce::PopupMenu CodeMap::createMenu() const
{
    juce::PopupMenu m;
    m.setLookAndFeel (&menuLookAndFeel.get());
    m.addItem (1, "Small Width", true, getWidth() < 100);
    m.addItem (2, "Normal Width", true, getWidth() > 100);
    m.addItem (3, "Enable Hover Preview", true, hoverPreviewEnabled);
    return m;
}

// A dismissed menu returns 0, which matches no branch and leaves the settings alone.
void CodeMap::performMenuResult (int result)
{
    if (result == 1)
        FullEditor::saveSetting (this, "MapWidth", 75);
    else if (result == 2)
        FullEditor::saveSetting (this, "MapWidth", 150);
    else if (result == 3)
        FullEditor::saveSetting (this, "EnableHover", ! hoverPreviewEnabled);
}

// Halves the distance on each tick and snaps to the target once less than half a row remains. From
// row 520 to 440 it passes 480, 460, 450 and so on, and arrives on the eighth tick.
void CodeMap::timerCallback()
{
    currentAnimatedLine = (currentAnimatedLine + targetAnimatedLine) / 2.0f;

    if (std::abs (currentAnimatedLine - targetAnimatedLine) < 0.5f)
    {
        currentAnimatedLine = targetAnimatedLine;
        stopTimer();
    }

    if ((int) currentAnimatedLine >= 0)
    {
        const auto len = displayedLines.getLength();
        // Adding len back after subtracting len / 2 keeps odd lengths intact: 41 rows around 440
        // become 420 to 461.
        document.setDisplayedRows (juce::Range<int> ((int) currentAnimatedLine - len / 2, (int) currentAnimatedLine - len / 2 + len));
    }
}

void CodeMap::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
    {
        if (! isDragging)
        {
            isDragging = true;
            // Without this the glide begun in mouseDown() would keep pulling the rows towards its
            // own target.
            stopTimer();
        }

        const auto n = document.getCodeDocument().getNumLines();
        // A drag maps the strip's height to the whole document and not to mapLines, so that one
        // drag can reach every row. At a height of 400 with 1000 lines, y 100 centres row 250.
        const auto row = juce::jlimit (0, n, (int) ((float) e.y / (float) juce::jmax (1, getHeight()) * (float) n));
        const auto len = displayedLines.getLength();
        document.setDisplayedRows ({ row - len / 2, row - len / 2 + len });
    }

    hoveredLine = getLineNumberFromY ((float) e.y);
    repaint();
}

void CodeMap::mouseUp (const juce::MouseEvent&)
{
    isDragging = false;

    // A timer still running means a short click without a drag; the view then jumps to the target
    // at once.
    if (isTimerRunning())
    {
        stopTimer();

        if ((int) targetAnimatedLine >= 0)
        {
            const auto len = displayedLines.getLength();
            document.setDisplayedRows ({ (int) targetAnimatedLine - len / 2, (int) targetAnimatedLine - len / 2 + len });
        }
    }
}

//==============================================================================
CodeMap::HoverPreview::HoverPreview (CodeMap& parentMap, int rowToCentre)
    : map (parentMap)
{
    setCentreRow (rowToCentre);
}

// Takes half the rows that fit the height on either side: 200 pixels at a font height of 20 give
// 5, so row 100 yields 95 to 105. Before the component has a size the range is empty, so this must
// be called again after setBounds().
void CodeMap::HoverPreview::setCentreRow (int row)
{
    centreRow = row;
    const auto d = (float) getHeight() / juce::jmax (1.0f, map.document.getFontHeight()) * 0.5f;
    const auto start = (int) ((float) row - d);
    rows = { start, juce::jmax (start, (int) ((float) row + d)) };

    // Near the top the range slides down and keeps its length: row 2 gives -3 to 7, which becomes
    // 0 to 10.
    if (rows.getStart() < 0)
        rows = rows.movedToStartAt (0);

    repaint();
}

// Writes token types into the shared document before drawing, so painting the preview also changes
// the tokens that document holds for these rows.
void CodeMap::HoverPreview::paint (juce::Graphics& g)
{
    auto& document = map.document;
    auto& code = document.getCodeDocument();
    const auto numLines = code.getNumLines();

    // The previewed rows may lie far from what the editor painted last: colour them here.
    auto a = rows.getStart();

    // Tokenising starts at the beginning of the enclosing fold, so the tokeniser also reads what
    // comes before the first previewed row inside it.
    if (document.getFoldManager().getRangeContaining (a))
        a = document.getFoldManager().getInnermostStartLine (a);

    a = juce::jmax (a, 0);
    juce::Array<Selection> zones;

    if (auto* tokeniser = map.getTokeniser(); tokeniser != nullptr && a < numLines)
    {
        juce::CodeDocument::Iterator it (juce::CodeDocument::Position (code, a, 0));
        int cachedLine = -1, cachedLineStart = 0;

        auto pointOf = [&] (int line, int index)
        {
            // Consecutive tokens mostly share a line, so its start index is looked up again only
            // when the line changes.
            if (line != cachedLine)
            {
                cachedLine = line;
                cachedLineStart = juce::CodeDocument::Position (code, line, 0).getPosition();
            }

            return juce::Point<int> (line, index - cachedLineStart);
        };

        while (it.getLine() <= rows.getEnd() && ! it.isEOF())
        {
            const auto startLine = it.getLine();
            const auto index = it.getPosition();
            const auto type = tokeniser->readNextToken (it);

            if (it.getPosition() == index)
                break;

            zones.add (Selection (pointOf (startLine, index), pointOf (it.getLine(), it.getPosition())).withToken (type));
        }
    }

    const juce::Range<int> tokenRows (a, juce::jmax (a, rows.getEnd() + 1));
    // Old tokens are cleared first, so that none remain where the new zones leave gaps.
    document.clearTokens (tokenRows);
    document.applyTokens (tokenRows, zones);

    juce::RectangleList<float> rowArea;

    for (int r = rows.getStart(); r < juce::jmin (rows.getEnd() + 1, numLines); ++r)
        rowArea.add (document.getRowRectangles (r, { 0, document.getNumColumns (r) }, 2));

    const auto area = rowArea.getBounds();
    const auto b = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xEE333333));
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.drawRoundedRectangle (b.reduced (juce::jmin (1.0f, b.getWidth() / 2.0f), juce::jmin (1.0f, b.getHeight() / 2.0f)), 4.0f, 1.0f);

    if (auto* scheme = map.getColourScheme())
    {
        juce::Graphics::ScopedSaveState ss (g);
        // The inverse maps a document point p to (p - (corner - 10)) / 1.5 at zoom 1, so a row 15
        // high is drawn 10 high and the text starts about 6.7 pixels inside the preview.
        g.addTransform (juce::AffineTransform::scale (1.5f / zoom)
                            .translated (area.getX() - 10.0f, area.getY() - 10.0f)
                            .inverted());

        // The token type set above is the index into the scheme's types, so each pass draws the
        // glyphs of one type in its colour.
        for (int j = 0; j < scheme->types.size(); ++j)
        {
            g.setColour (scheme->types.getReference (j).colour);
            document.getGlyphsIn (area, j).draw (g);
        }
    }
}

} // namespace mcl
