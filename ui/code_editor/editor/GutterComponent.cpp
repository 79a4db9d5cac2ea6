/*
 * Paints the strip beside the text with line numbers, fold markers, breakpoints and the execution
 * line, and handles clicks on it. Rows come from the document in its own units; getRowBounds()
 * maps them through the view transform and serves both painting and hit testing. hoveredRow links
 * the mouse to the actions: painting and mouseDown() set it, and toggling, folding and the menu
 * act on it. Before a compile, injectBreakpoints() rewrites the source from the breakpoints, whose
 * positions follow edits.
 */
#include "ui/code_editor/editor/GutterComponent.h"
#include "ui/code_editor/editor/ViewScale.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/editor/BreakpointPopup.h"
#include "engine/foundation/ui/TopLevelWindowWithOptionalOpenGL.h"

namespace mcl
{

// Line numbers count from 1 here. A blink starts at alpha 0.4 and loses a fifth every 30 ms, so it
// drops below 0.001 after 27 ticks, about 0.8 seconds. Blinks on the same line are separate states
// and add up when painted.
void GutterComponent::BlinkHandler::addBlink (int lineNumber)
{
    startTimer (30);
    states.add ({ lineNumber, 0.4f });
    gutter.repaint();
}

void GutterComponent::BlinkHandler::timerCallback()
{
    // Runs backwards because removing a state shifts those behind it.
    for (int i = states.size(); --i >= 0;)
    {
        auto& s = states.getReference (i);
        s.alpha *= 0.8f;

        if (s.alpha < 0.001f)
            states.remove (i);
    }

    gutter.repaint();

    if (states.isEmpty())
        stopTimer();
}

void GutterComponent::BlinkHandler::paintBlinks (juce::Graphics& g, const juce::Array<TextDocument::RowData>& rows)
{
    for (auto& s : states)
    {
        if (s.alpha == 0.0f)
            continue;

        for (auto& r : rows)
        {
            if (r.rowNumber + 1 == s.line)
            {
                g.setColour (juce::Colours::white.withAlpha (s.alpha));
                // The flash spans the whole component, which may be wider than the strip that
                // getGutterWidth() describes.
                g.fillRect (gutter.getRowBounds (r).withWidth ((float) gutter.getWidth()));
            }
        }
    }
}

//==============================================================================
GutterComponent::GutterComponent (TextDocument& d)
    : document (d)
{
    setRepaintsOnMouseActivity (true);
}

GutterComponent::~GutterComponent()
{
    // Weak references must read null before the members go, since a repaint posted by
    // injectBreakpoints() can still be waiting.
    masterReference.clear();
}

// The width grows with the number of digits: 250 lines give log10 cut to 2, hence 6 character
// widths, and 1 to 9 lines give 4. The first breakpoint adds 0.6 of a character height, so adding
// or deleting breakpoints can change the width. An empty document is handled apart because log10
// of 0 is not finite.
float GutterComponent::getGutterWidth() const
{
    const auto n = document.getCodeDocument().getNumLines();
    const auto digits = n < 1 ? 0 : (int) std::log10 ((double) n);
    const auto c = document.getCharacterRectangle();
    auto w = (float) (digits + 4) * c.getWidth();

    if (! breakpoints.isEmpty())
        w += 0.6f * c.getHeight();

    return w * scaleFactor;
}

// Gives the row's vertical extent in component coordinates; left edge and width are those of the
// strip, whatever the horizontal scroll.
juce::Rectangle<float> GutterComponent::getRowBounds (const TextDocument::RowData& row) const
{
    const auto width = juce::jmax (getGutterWidth(), 0.0f);

    if (row.bounds.getNumRectangles() == 1)
    {
        auto r = row.bounds.getRectangle (0);
        r = r.withTrimmedBottom (juce::jmin (r.getHeight(), 2.6f));
        auto t = juce::Parallelogram<float> (r).transformedBy (viewTransform).getBoundingBox();
        return { 0.0f, t.getY(), width, t.getHeight() };
    }

    // A wrapped row has several rectangles and its height is computed: one full line plus a font
    // height for each further rectangle. With a font height of 16, a spacing of 1.25 and three
    // rectangles that is 20 + 32 = 52. Without rectangles it is one line at the top.
    auto y = row.bounds.isEmpty() ? 0.0f : row.bounds.getRectangle (0).getY();
    auto h = document.getFontHeight() * document.getLineSpacing()
           + (float) (juce::jmax (0, row.bounds.getNumRectangles() - 1)) * document.getFontHeight();
    auto t = juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, y, 1.0f, h)).transformedBy (viewTransform).getBoundingBox();
    return { 0.0f, t.getY(), width, t.getHeight() };
}

void GutterComponent::setViewTransform (const juce::AffineTransform& t)
{
    // The transform and scaleFactor have to change together, as widths use the factor and row
    // bounds the transform.
    viewTransform = t;
    scaleFactor = getViewScale (t);
    repaint();
}

void GutterComponent::setExecutionLine (int lineNumber)
{
    // -1 clears the mark. Otherwise the number counts from 1, so the paint methods compare rows
    // with the position's line less one: 5 marks row 4, which is the row labelled 5.
    if (lineNumber == -1)
    {
        executionLineValid = false;
        executionLine = {};
    }
    else
    {
        executionLine = juce::CodeDocument::Position (document.getCodeDocument(), lineNumber, 0);
        executionLine.setPositionMaintained (true);
        executionLineValid = true;
    }

    // The repaint is posted to the message thread, and the safe pointer turns it into nothing if
    // the gutter is deleted before it runs.
    juce::Component::SafePointer<GutterComponent> safe (this);
    juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->repaint(); });
}

void GutterComponent::setMarkedLine (int row, const juce::String& text)
{
    // Rows count from 0 here, unlike in setExecutionLine(), and -1 matches no row, so an empty
    // text removes the mark.
    markedLine = text.isEmpty() ? -1 : row;
    markedText = text;
    repaint();
}

bool GutterComponent::hitTest (int x, int)
{
    // Leaves the part of the component right of the strip to whatever lies below, so that only the
    // strip takes clicks.
    return (float) x < getGutterWidth();
}

void GutterComponent::mouseMove (const juce::MouseEvent&)
{
    // Hover highlights are worked out in paint(), so each move has to trigger one.
    repaint();
}

void GutterComponent::mouseDown (const juce::MouseEvent& e)
{
    // Must come first: the branches below act on hoveredRow, which could otherwise date from the
    // last paint.
    updateHoveredRow (e.position);

    // The fold zone is measured from the right edge in unscaled units. At scale 2 and a width of
    // 120, a click at 90 is 15 units away and folds, while one at 80 is 20 away and goes on to the
    // breakpoints. This is tested before the modifiers, so any click in the zone folds.
    if ((getGutterWidth() - (float) e.getMouseDownX()) / scaleFactor <= 18.0f)
    {
        document.getFoldManager().toggleFoldState (hoveredRow.rowNumber);
        return;
    }

    if (e.mods.isShiftDown() || e.mods.isCtrlDown() || e.mods.isCommandDown())
    {
        breakpoints.clear();
    }
    else if (e.mods.isPopupMenu())
    {
        // Shown asynchronously: a menu that ran its own loop here could outlive the gutter.
        juce::Component::SafePointer<GutterComponent> safe (this);
        createBreakpointMenu().showMenuAsync (juce::PopupMenu::Options(), [safe] (int result)
        {
            if (safe != nullptr)
                safe->handleBreakpointMenuResult (result);
        });
        return;
    }
    else
    {
        const auto numBefore = breakpoints.size();
        toggleBreakpoint();

        // The count stays the same only if a new profiling breakpoint was dropped because its row
        // was already taken.
        if (numBefore == breakpoints.size())
            return;
    }

    if (auto* editor = findParentComponentOfClass<TextEditor>())
        editor->scrollVertically (0.0f);

    repaint();
}

void GutterComponent::toggleBreakpoint()
{
    const auto row = hoveredRow.rowNumber;
    bool removed = false;

    // Edits can move several breakpoints onto one row, so the search does not stop at the first;
    // going backwards keeps the remaining indices right.
    for (int i = breakpoints.size(); --i >= 0;)
    {
        if (breakpoints[i]->getLineNumber() == row)
        {
            breakpoints.remove (i);
            removed = true;
        }
    }

    if (removed)
    {
        notifyBreakpointListeners();
        return;
    }

    Breakpoint::Ptr b (new Breakpoint (this, row, createProfilingBreakpoints, document.getCodeDocument()));

    // A profiling breakpoint may have moved up from the clicked row. Clicked at row 12 with the
    // '{' in row 9, it is dropped if row 9 already has a breakpoint; returning releases the only
    // reference and deletes it. For the same reason it is removed by a click on row 9, not on row
    // 12.
    if (b->isProfiling && getBreakpoint (b->getLineNumber()) != nullptr)
        return;

    breakpoints.add (b);
    notifyBreakpointListeners();
}

void GutterComponent::updateHoveredRow (juce::Point<float> position)
{
    // A strip two pixels high around the mouse is mapped back to document units to fetch the
    // candidate rows. The exact test is then made in component coordinates, with the lower edge
    // excluded so that a shared border belongs to one row. Without a match hoveredRow keeps its
    // value.
    auto area = juce::Rectangle<float> (0.0f, position.y - 1.0f, juce::jmax (1.0f, getGutterWidth()), 2.0f).transformedBy (viewTransform.inverted());

    for (auto& row : document.getRowDataIn (area))
    {
        auto r = getRowBounds (row);

        if (position.y >= r.getY() && position.y < r.getBottom())
        {
            hoveredRow = row;
            return;
        }
    }
}

void GutterComponent::addBreakpointListener (BreakpointListener* l)
{
    // A listener is held once, so adding it again does not make it hear a change twice.
    for (auto& w : breakpointListeners)
        if (w.get() == l)
            return;

    breakpointListeners.add (l);
}

void GutterComponent::removeBreakpointListener (BreakpointListener* l)
{
    for (int i = breakpointListeners.size(); --i >= 0;)
        if (breakpointListeners.getReference (i).get() == l)
            breakpointListeners.remove (i);
}

void GutterComponent::notifyBreakpointListeners()
{
    if (recompileOnBreakpointChange)
    {
        // Works on a copy because a listener may add or remove listeners in its callback. The weak
        // references skip those deleted in the meantime.
        auto copy = breakpointListeners;

        for (auto& w : copy)
            if (auto* l = w.get())
                l->breakpointsChanged (*this);
    }

    repaint();
}

// Returns the first match, or null. The pointer is owned by the breakpoint list, so it must not be
// kept beyond a change of that list.
GutterComponent::Breakpoint* GutterComponent::getBreakpoint (int row) const
{
    for (auto* b : breakpoints)
        if (b->getLineNumber() == row)
            return b;

    return nullptr;
}

// Returns whether the code was rewritten; without breakpoints it is left untouched. Disabled
// breakpoints still count, although getInjectedCode() hands their lines back unchanged.
bool GutterComponent::injectBreakpoints (juce::String& code)
{
    // Blinks still fading belong to the previous run and are dropped before the new code can cause
    // others.
    blinkHandler.states.clear();
    blinkHandler.stopTimer();
    juce::WeakReference<GutterComponent> weak (this);
    juce::MessageManager::callAsync ([weak]
    {
        if (auto* g = weak.get())
            g->repaint();
    });

    if (breakpoints.isEmpty())
        return false;

    auto lines = juce::StringArray::fromLines (code);

    // Statements are put into the existing line instead of a new one, so the line count stays the
    // same and line numbers reported for the compiled code fit the editor's. Rows beyond the end
    // of the code are skipped, and a second breakpoint on a row wraps the result of the first.
    for (auto* b : breakpoints)
        if (b->getLineNumber() < lines.size())
            lines.set (b->getLineNumber(), b->getInjectedCode (lines[b->getLineNumber()]));

    code = lines.joinIntoString ("\n");
    return true;
}

// The item numbers are the contract with handleBreakpointMenuResult(). The items for a single
// breakpoint appear only when the hovered row has one.
juce::PopupMenu GutterComponent::createBreakpointMenu() const
{
    juce::PopupMenu m;

    if (auto* b = getBreakpoint (hoveredRow.rowNumber))
    {
        m.addItem (1, (bool) b->enabled.getValue() ? "Disable Breakpoint" : "Enable Breakpoint");
        m.addItem (2, "Edit breakpoint");
        m.addItem (5, "Show injected code");
        m.addSeparator();
    }

    m.addItem (3, "Delete all breakpoints", ! breakpoints.isEmpty());
    m.addItem (4, "Recompile when breakpoints change", true, recompileOnBreakpointChange);
    m.addItem (6, "Create profiling breakpoints", true, createProfilingBreakpoints);
    return m;
}

void GutterComponent::handleBreakpointMenuResult (int result)
{
    // The menu is asynchronous, so the breakpoint is looked up again here and may be null by now.
    auto* b = getBreakpoint (hoveredRow.rowNumber);

    // Opens a call-out box that takes ownership of the content and points at a square as high as
    // the row, at its left edge. The square is converted to the coordinates of the root component,
    // which is the box's parent; the top-level component serves when findRoot() gives no
    // component.
    auto launch = [this] (std::unique_ptr<juce::Component> content) -> juce::CallOutBox*
    {
        auto* root = dynamic_cast<juce::Component*> (orvo::TopLevelWindowWithOptionalOpenGL::findRoot (this));

        if (root == nullptr)
            root = getTopLevelComponent();

        const auto r = getRowBounds (hoveredRow);
        const juce::Rectangle<int> square (juce::roundToInt (r.getX()), juce::roundToInt (r.getY()),
                                           juce::roundToInt (r.getHeight()), juce::roundToInt (r.getHeight()));
        return &juce::CallOutBox::launchAsynchronously (std::move (content), root->getLocalArea (this, square), root);
    };

    switch (result)
    {
        case 2:
            if (b != nullptr)
                launch (std::make_unique<BreakpointPopup> (b))->setColour (1, juce::Colour (0xFFFFFFFF));

            return;
        case 5:
            if (b != nullptr)
                launch (BreakpointPopup::createInjectedCodeView (*b));

            break;
        // Assigning to the value notifies the listener registered by the breakpoint's constructor.
        case 1: if (b != nullptr) b->enabled = ! (bool) b->enabled.getValue(); break;
        case 3: breakpoints.clear(); break;
        case 4: recompileOnBreakpointChange = ! recompileOnBreakpointChange; break;
        case 6: createProfilingBreakpoints = ! createProfilingBreakpoints; break;
        // A menu closed without a choice reports 0 and ends here.
        default: return;
    }

    if (auto* editor = findParentComponentOfClass<TextEditor>())
        editor->scrollVertically (0.0f);

    repaint();
}

void GutterComponent::paintBreakpoints (juce::Graphics& g, const juce::Array<TextDocument::RowData>& rows)
{
    auto& folds = document.getFoldManager();

    for (auto* b : breakpoints)
    {
        for (auto& row : rows)
        {
            if (row.rowNumber != b->getLineNumber() || folds.getLineType (row.rowNumber) == 4)
                continue;

            const auto r = getRowBounds (row);
            // The marker is a square inset by 6 units on each side of a single line: a line height
            // of 20 at scale 1 leaves 8 pixels. Tiny scales are held at 0 instead of going
            // negative.
            const auto L = juce::jmax (document.getFontHeight() * document.getLineSpacing() * scaleFactor, 0.0f);
            const auto m = 6.0f * scaleFactor;
            const juce::Rectangle<float> square (r.getX() + m, r.getY() + m, juce::jmax (L - 2.0f * m, 0.0f), juce::jmax (L - 2.0f * m, 0.0f));
            // scaleToFit() divides by the size of the path, so neither non-finite bounds nor an
            // empty target may reach it.
            auto valid = [&] (const juce::Path& p, juce::Rectangle<float> a)
            {
                return p.getBounds().isFinite() && a.isFinite() && a.getWidth() > 0.0f && a.getHeight() > 0.0f;
            };

            juce::Path p;
            b->createMarkerPath (p);

            if (valid (p, square))
                p.scaleToFit (square.getX(), square.getY(), square.getWidth(), square.getHeight(), true);

            // A disabled breakpoint skips the filling and shows just the outline drawn further
            // down.
            if ((bool) b->enabled.getValue() && breakpointsActive)
            {
                if (b->isProfiling)
                {
                    // A ring with a percent sign inside.
                    p.clear();
                    p.addEllipse (0.0f, 0.0f, 80.0f, 80.0f);
                    juce::Path inner;
                    inner.addEllipse (8.0f, 8.0f, 64.0f, 64.0f);
                    p.addPath (inner.createPathWithRoundedCorners (0.0f));
                    // With the even-odd rule the smaller circle cuts a hole into the larger one,
                    // leaving a ring 8 units thick, and the dots and the stroke inside are filled
                    // again.
                    p.setUsingNonZeroWinding (false);
                    p.addEllipse (22.0f, 20.0f, 12.0f, 12.0f);
                    p.addEllipse (46.0f, 48.0f, 12.0f, 12.0f);
                    p.addLineSegment ({ 54.0f, 20.0f, 26.0f, 60.0f }, 6.0f);

                    if (valid (p, square))
                        p.scaleToFit (square.getX(), square.getY(), square.getWidth(), square.getHeight(), true);

                    g.setColour (juce::Colour (0xFFFFBA00));
                }
                else
                {
                    g.setColour (juce::Colour ((bool) b->breakWhenHit.getValue() ? 0xFF683333 : 0xFF333368));
                }

                g.fillPath (p);
            }

            g.setColour (juce::Colours::white.withAlpha (0.4f));
            g.strokePath (p, juce::PathStrokeType (1.0f));

            // The arrow shows that execution stands at this breakpoint. Profiling ones are left
            // out, as the code they inject has no stop call.
            if (executionLineValid && row.rowNumber == executionLine.getLineNumber() - 1 && ! b->isProfiling)
            {
                juce::Path arrow;
                arrow.addArrow ({ 0.0f, 0.0f, 1.0f, 0.0f }, 0.3f, 1.0f, 0.5f);
                auto inner = square.reduced (2.0f * scaleFactor);
                inner = inner.withSize (juce::jmax (inner.getWidth(), 0.0f), juce::jmax (inner.getHeight(), 0.0f));

                if (valid (arrow, inner))
                    arrow.scaleToFit (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), true);

                g.setColour (juce::Colours::white);
                g.fillPath (arrow);
            }
        }
    }
}

// Draws the fold column at the right edge by line type t: 1 is a box with a minus, 2 a box with a
// plus and a line along the row's bottom, 3 a vertical line and 5 a corner that closes it. Other
// types draw no symbol.
void GutterComponent::paintFoldMarker (juce::Graphics& g, const TextDocument::RowData& row, juce::Rectangle<float> r, int t)
{
    const auto scale = getViewScale (viewTransform);
    const auto pixel = 1.0f;
    auto* parent = getParentComponent();
    auto lineNumberColour = parent != nullptr ? parent->findColour (juce::CodeEditorComponent::lineNumberTextId) : juce::Colours::white;
    auto markerColour = lineNumberColour.withBrightness (0.35f);
    const juce::Colour markedKind (0xFF88BEC5);
    auto& folds = document.getFoldManager();

    if (folds.isMarkerRow (row.rowNumber))
    {
        g.setColour (markedKind.withAlpha (0.05f));
        g.fillRect (r);
        markerColour = markedKind;
    }

    const auto cw = juce::jmin (r.getWidth(), 15.0f * scale);
    const auto right = r.getRight();

    if (t == 1 || t == 2)
    {
        // At scale 1 the column is 15 wide and the box 11, so the box starts 13 left of the edge.
        // Position and width are brought to whole numbers to keep the thin frame sharp.
        auto b = cw - 4.0f * scale;
        juce::Rectangle<float> box (right - cw + (cw - b) / 2.0f, r.getCentreY() - b / 2.0f, (float) (int) b, b);
        box.setX (std::round (box.getX()));

        // The row above a marker row takes the marker's colour for its box too.
        if (folds.isMarkerRow (row.rowNumber + 1))
            markerColour = markedKind;

        if (t == 2)
        {
            g.setColour (juce::Colours::white.withAlpha (0.2f));
            g.fillRect (box);
            markerColour = lineNumberColour.withBrightness (0.7f);
        }

        g.setColour (markerColour);
        g.drawRect (box, 1.0f);

        auto y = (float) (int) (box.getY() + 2.0f * scale + juce::jmax (b - 4.0f * scale, 0.0f) / 2.0f);
        auto x0 = box.getX() + 2.0f * scale;
        g.fillRect (juce::Rectangle<float> (x0, y, juce::jmax (box.getWidth() - 4.0f * scale, 0.0f), pixel));

        if (t == 2)
        {
            g.fillRect (juce::Rectangle<float> (0.0f, std::round (r.getBottom()), std::round (r.getRight()), pixel));
            auto x = (float) (int) (box.getX() + 2.0f * scale + juce::jmax (box.getWidth() - 4.0f * scale, 0.0f) / 2.0f);
            g.fillRect (juce::Rectangle<float> (x, box.getY() + 2.0f * scale, pixel, juce::jmax (b - 4.0f * scale, 0.0f)));
        }
    }
    else if (t == 3)
    {
        g.setColour (markerColour);
        // The height is the difference of two rounded edges, so the lines of rows that share an
        // edge meet without a gap or an overlap.
        g.fillRect (juce::Rectangle<float> (std::round (right - cw + cw / 2.0f), std::round (r.getY()), pixel, std::round (r.getBottom()) - std::round (r.getY())));
    }
    else if (t == 5)
    {
        g.setColour (markerColour);
        auto x = std::round (right - cw + cw / 2.0f);
        auto yEnd = std::round (r.getBottom() - 2.0f * scale);
        g.fillRect (juce::Rectangle<float> (x, std::round (r.getY()), pixel, yEnd - std::round (r.getY())));
        g.fillRect (juce::Rectangle<float> (x, yEnd, std::round (right - 3.0f * scale) - x, pixel));
    }
}

// Paints in layers: background, row highlights with fold markers, line numbers, execution line,
// breakpoints and finally the blinks, which therefore lie over everything else. Only the rows that
// meet the clip area are fetched.
void GutterComponent::paint (juce::Graphics& g)
{
    const auto scale = getViewScale (viewTransform);
    const auto W = getGutterWidth();
    const juce::Colour background (0xFF2F2F2F);

    g.setColour (background);
    g.fillRect (0, 0, juce::jmin (getWidth(), (int) W), getHeight());
    g.setColour (background.darker (0.2f));
    g.drawVerticalLine ((int) (W - 1.0f), 0.0f, (float) getHeight());

    auto area = g.getClipBounds().toFloat().transformedBy (viewTransform.inverted());
    auto rows = document.getRowDataIn (area);
    auto& folds = document.getFoldManager();
    auto f = document.getFont();
    g.setFont (f.withHeight (f.getHeight() * scale * 0.8f));

    const auto lineHeight = document.getFontHeight() * document.getLineSpacing();
    const auto mouse = getMouseXYRelative().toFloat();

    for (auto& row : rows)
    {
        auto r = getRowBounds (row);
        auto t = folds.getLineType (row.rowNumber);
        bool highlightTaken = false;

        if (isMouseOver (true) && r.contains (mouse))
        {
            hoveredRow = row;

            juce::Range<int> range;

            if (auto fr = folds.getRangeContaining (row.rowNumber))
            {
                auto lr = fr->getLineRange();
                // A folded range highlights just its own visible row, an open one all its rows.
                // Outside any range this stays empty and nothing is highlighted.
                range = fr->isFolded() ? juce::Range<int> (row.rowNumber, row.rowNumber + 1) : lr;
            }

            for (auto& q : rows)
            {
                if (range.contains (q.rowNumber) && ! folds.isHidden (q.rowNumber))
                {
                    auto qb = getRowBounds (q);
                    g.setColour (juce::Colours::white.withAlpha (0.1f));

                    // Type 2 lights up the full row, the others just the fold column, 15 units
                    // wide.
                    if (t == 2)
                        g.fillRect (qb);
                    else
                        g.fillRect (qb.withLeft (qb.getRight() - juce::jmin (W, 15.0f * scale)));
                }
            }

            highlightTaken = t == 2;
        }

        // A row already lit across its full width gets no second fill, which would cover the hover
        // highlight.
        if ((row.isRowSelected || row.rowNumber == markedLine) && ! highlightTaken)
        {
            g.setColour (background.contrasting (0.1f));
            g.fillRect (r.withHeight (juce::jmax (lineHeight * scaleFactor, r.getHeight())));
        }

        paintFoldMarker (g, row, r, t);
    }

    auto* parent = getParentComponent();
    auto numberColour = (parent != nullptr ? parent->findColour (juce::CodeEditorComponent::lineNumberTextId) : juce::Colours::white).withMultipliedAlpha (0.4f);
    g.setColour (numberColour);

    for (auto& row : rows)
    {
        if (folds.isHidden (row.rowNumber))
            continue;

        // Uses the first rectangle only, so the number of a wrapped row stands beside its first
        // line.
        auto first = row.bounds.isEmpty() ? juce::Rectangle<float>() : row.bounds.getRectangle (0);
        auto t = juce::Parallelogram<float> (first).transformedBy (viewTransform).getBoundingBox();
        auto w = juce::jmax (W, 0.0f);
        // Right-aligned short of the fold column: with W at 100 and scale 1 the text box runs from
        // 5 to 80, and the column begins at 85.
        g.drawText (juce::String (row.rowNumber + 1),
                    juce::Rectangle<float> (5.0f, t.getY(), juce::jmax (w - juce::jmin (w, 15.0f * scale) - 10.0f, 0.0f), juce::jmax (t.getHeight(), 0.0f)),
                    juce::Justification::right, false);
    }

    if (executionLineValid)
    {
        for (auto& row : rows)
        {
            if (row.rowNumber == executionLine.getLineNumber() - 1)
            {
                auto r = getRowBounds (row);
                g.setColour (juce::Colour (0xFFFF0000).withAlpha (0.05f));
                g.fillRect (juce::Rectangle<float> (r.getX(), r.getY(), (float) juce::jmax (getWidth(), 0), juce::jmax (lineHeight * scaleFactor, 0.0f)));
            }
        }
    }

    paintBreakpoints (g, rows);
    blinkHandler.paintBlinks (g, rows);
}

} // namespace mcl
