/*
 * Paints a component from its style sheet: box, border, shadows, images, text and pseudo elements.
 * Each drawing method asks for the current state flags, looks its properties up under them, and
 * narrows the given area by margin and padding before it paints. drawBackground calls itself for
 * the four pseudo elements and hands background images to drawImage, which in turn uses it for the
 * pseudo elements of an image element. The methods share addedTransform, which must stay in step
 * with the transforms added to the graphics context, so both have to be restored together. State
 * overrides and default colours take effect only on drawing that follows them.
 */
#include "ui/css/Renderer.h"

#include "ui/css/CSSRootComponent.h"

namespace orvo::simple_css
{

namespace
{
    juce::Path fitPath (const juce::Path& source, juce::Rectangle<float> target)
    {
        // scaleToFit divides by the size of the path's bounds, so a path without area must not
        // reach it. An empty target likewise gives an empty path.
        if (target.getWidth() <= 0.0f || target.getHeight() <= 0.0f || source.getBounds().isEmpty())
            return {};

        auto p = source;
        p.scaleToFit (target.getX(), target.getY(), target.getWidth(), target.getHeight(), false);
        return p;
    }

    juce::Rectangle<float> reduced (juce::Rectangle<float> r, float amount)
    {
        // The size may become negative: a width of 10 reduced by 6 is -2, which fitPath answers
        // with an empty path.
        return { r.getX() + amount, r.getY() + amount, r.getWidth() - 2.0f * amount, r.getHeight() - 2.0f * amount };
    }
}

// The watcher is kept by address and used without a check in the drawing methods, so it must still
// exist whenever something is drawn.
Renderer::Renderer (juce::Component* c, StateWatcher& watcher, int i)
    : componentSetter (ComponentTarget (c, i)),
      component (c),
      index (i),
      stateWatcher (&watcher)
{
}

int Renderer::getPseudoClassFromComponent (juce::Component* c)
{
    if (c == nullptr)
        return 0;

    // The manual flags are the starting value and the live ones are only added, so a flag set by
    // hand stays on whatever the component is doing.
    int state = (int) c->getProperties().getWithDefault ("manualPseudoState", 0);

    if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getToggleState())
        state |= PseudoClassState::Checked;

    if ((bool) c->getProperties().getWithDefault ("first-child", false))
        state |= PseudoClassState::First;

    if ((bool) c->getProperties().getWithDefault ("last-child", false))
        state |= PseudoClassState::Last;

    // A disabled component gets no live hover, active or focus flag, but keeps the checked, first,
    // last and manual ones.
    if (! c->isEnabled())
        return state | PseudoClassState::Disabled;

    // Hover also counts while the mouse is over a child; the pressed and focus tests below look at
    // this component alone.
    if (c->isMouseOver (true))
        state |= PseudoClassState::Hover;

    if (c->isMouseButtonDown (false))
        state |= PseudoClassState::Active;

    if (c->hasKeyboardFocus (false))
        state |= PseudoClassState::Focus;

    return state;
}

int Renderer::getPseudoClassState() const
{
    // An override beats the live component. Without one, the stored flags are used only when the
    // component is null or has been deleted.
    if (stateOverride)
        return pseudoClassState;

    if (auto* c = component.getComponent())
        return getPseudoClassFromComponent (c);

    return pseudoClassState;
}

void Renderer::setPseudoClassState (int state, bool override)
{
    pseudoClassState = state;
    // The override is sticky: a later call with false still replaces the flags but does not return
    // control to the component.
    stateOverride = stateOverride || override;
}

void Renderer::setDefaultColour (const juce::String& propertyName, juce::Colour c)
{
    // Names are stored in their long form, "background" as "background-color", because
    // setCurrentBrush looks them up that way. Setting a name again replaces its colour.
    auto name = propertyName.endsWith ("color") ? propertyName : propertyName + "-color";

    for (auto& [n, colour] : widgetColours)
    {
        if (n == name)
        {
            colour = c;
            return;
        }
    }

    widgetColours.push_back ({ name, c });
}

void Renderer::setCurrentBrush (juce::Graphics& g, StyleSheet::Ptr sheet, juce::Rectangle<float> a,
                                const PropertyKey& key, juce::Colour defaultColour)
{
    if (sheet == nullptr)
        return;

    // A default-constructed colour means that the caller has no default, and only then are the
    // widget colours consulted. A caller with its own default, such as renderText with black,
    // bypasses them.
    if (defaultColour == juce::Colour())
    {
        auto name = key.name.endsWith ("color") ? key.name : key.name + "-color";

        for (auto& [n, colour] : widgetColours)
            if (n == name)
                defaultColour = colour;
    }

    auto c = sheet->getColourOrGradient (a, key, defaultColour);
    auto opacity = juce::jlimit (0.0f, 1.0f, sheet->getOpacity (key.state.stateFlags));

    if (c.isGradient())
    {
        // Opacity multiplies the alpha already there: 0.5 on a colour with alpha 0.8 gives 0.4.
        if (opacity != 1.0f)
            c.gradient.multiplyOpacity (opacity);

        g.setGradientFill (c.gradient);
    }
    else
    {
        g.setColour (opacity != 1.0f ? c.colour.withMultipliedAlpha (opacity) : c.colour);
    }
}

void Renderer::drawBorder (juce::Graphics& g, StyleSheet& sheet, juce::Rectangle<float> box, PseudoState state,
                           const juce::Path& strokePath, float bw)
{
    auto border = sheet.getBorderData (box, state);

    // Border data marked as changed draws itself and ignores the stroke path and width, which
    // serve only the single-stroke case.
    if (border.changed)
    {
        border.draw (g);
    }
    else if (bw > 0.0f)
    {
        setCurrentBrush (g, &sheet, box, { "border-color", state });
        g.strokePath (strokePath, juce::PathStrokeType (bw));
    }
}

bool Renderer::addTransformWithinRange (juce::Graphics& g, const juce::AffineTransform& t, juce::Rectangle<float> box)
{
    // An identity adds nothing to the context, so it passes without the range check.
    if (t.isIdentity())
        return true;

    // Lengths are bounded, but a scale multiplies them: the box's corners must stay well inside
    // the integer range that JUCE's edge tables and clip regions compute in.
    constexpr float maxCoordinate = 16.0f * ExpressionParser::maxLength;
    // The new transform applies before the ones already added, the same order in which the context
    // combines them. On failure neither the context nor addedTransform has changed, and the
    // callers skip the drawing.
    auto total = t.followedBy (addedTransform);
    auto bounds = box.transformedBy (total);

    auto within = [maxCoordinate] (float v) { return std::isfinite (v) && std::abs (v) <= maxCoordinate; };

    if (! within (bounds.getX()) || ! within (bounds.getY()) || ! within (bounds.getRight()) || ! within (bounds.getBottom()))
        return false;

    g.addTransform (t);
    addedTransform = total;
    return true;
}

void Renderer::drawBackground (juce::Graphics& g, juce::Rectangle<float> a, StyleSheet::Ptr sheet, PseudoElementType e)
{
    if (sheet == nullptr)
        return;

    auto s = getPseudoClassState();
    PseudoState state (s, e);

    // Leaving here also skips the pseudo elements, so hiding an element hides them with it.
    if (sheet->getPropertyValueString ({ "display", state }) == "none")
        return;

    auto box = applyMargin ? sheet->getPositionedArea (a, { "margin", state }) : a;

    if (! addTransformWithinRange (g, sheet->getTransform (box, state), box))
        return;

    auto boxPath = sheet->getBorderPath (box, state);
    auto bw = sheet->getPixelValue (box, { "border-width", state }, 0.0f);
    auto borderBox = sheet->getPropertyValueString ({ "box-sizing", state }) == "border-box";

    // A stroke lies half on each side of its path, so insetting by half the width puts its outer
    // edge on the box. With a width of 100 and a border of 4, the stroke path is 96 wide and a
    // border-box fill 92.
    auto strokePath = fitPath (boxPath, reduced (box, bw * 0.5f));
    auto fillPath = borderBox ? fitPath (boxPath, reduced (box, bw)) : boxPath;

    auto url = sheet->getURLFromProperty ({ "background-image", state });

    if (url.isNotEmpty())
    {
        if (auto* root = CSSRootComponent::findInParents (component.getComponent()))
        {
            std::unique_ptr<StyleSheet::Collection::DataProvider> provider (root->createDataProvider());

            // The image gets the area before the margin was taken off, because drawImage applies
            // the margin itself.
            if (provider != nullptr)
                drawImage (g, provider->loadImage (url), a, sheet, false);
        }
    }
    else
    {
        auto target = getTarget();
        // The order gives the layers: outer shadow, fill, inset shadow on the fill, then the
        // border over both.
        stateWatcher->renderShadow (g, fillPath, target, sheet->getShadow (box, { "box-shadow", state }, false), false);

        setCurrentBrush (g, sheet, box, { "background-color", state });
        g.fillPath (fillPath);

        stateWatcher->renderShadow (g, boxPath, target, sheet->getShadow (box, { "box-shadow", state }, true), true);
        drawBorder (g, *sheet, box, state, strokePath, bw);
    }

    // Pseudo elements have none of their own, so the recursion ends after one level.
    if (e != PseudoElementType::None || ! drawPseudoElements)
        return;

    auto content = box;

    for (auto k : { PseudoElementType::Before, PseudoElementType::Before2, PseudoElementType::After, PseudoElementType::After2 })
    {
        // An absolute pseudo element is placed in the whole area, others in what is left of the
        // content. Position and content are read with state flags 0, so hovering does not switch
        // them.
        auto absolute = sheet->getPropertyValueString ({ "position", PseudoState (0, k) }) == "absolute";
        auto p = sheet->getPseudoArea (absolute ? a : content, s, k);

        if (p.getWidth() > 0.0f && p.getHeight() > 0.0f)
        {
            auto previous = currentPseudoElement;
            // While this is set, drawImage does not cut the pseudo areas out of its own area. The
            // previous value is put back afterwards.
            currentPseudoElement = k;

            {
                juce::Graphics::ScopedSaveState ss (g);
                auto transformOutside = addedTransform;
                drawBackground (g, p, sheet, k);

                auto text = sheet->getPropertyValueString ({ "content", PseudoState (0, k) });

                if (drawContent && text.isNotEmpty())
                    renderText (g, p, text, sheet, k, 0, true);

                // The saved graphics state undoes the transform in the context only; the record of
                // it must be reset by hand, or the next range check would count it twice.
                addedTransform = transformOutside;
            }

            currentPseudoElement = previous;
        }

        // Only Before and After use up content. With content from 0 to 100 and a Before from 0 to
        // 20, the rest runs from 20 to 100; one touching neither edge takes nothing.
        if ((k == PseudoElementType::Before || k == PseudoElementType::After) && ! absolute)
        {
            auto m = juce::jmin (content.getWidth(), p.getWidth());

            if (p.getX() == content.getX())
                content = content.withTrimmedLeft (m);
            else if (p.getRight() == content.getRight())
                content = content.withTrimmedRight (m);
        }
    }
}

juce::Rectangle<float> Renderer::getImageDestination (juce::Rectangle<float> a, juce::Rectangle<float> img, int fit)
{
    // The image sides are divisors and must not be zero. For an area of 200 x 100 and an image of
    // 50 x 50, contain scales by 2 to 100 x 100 and cover by 4 to 200 x 200, starting 50 above the
    // area.
    auto rh = a.getHeight() / img.getHeight();
    auto rw = a.getWidth() / img.getWidth();
    float scale = 1.0f;

    switch (fit)
    {
        case 0:  return a;
        case 1:  scale = juce::jmin (rh, rw); break;
        case 2:  scale = juce::jmax (rh, rw); break;
        case 3:  scale = 1.0f; break;
        case 4:  scale = juce::jmin (1.0f, juce::jmin (rh, rw)); break;
        default: return a;
    }

    juce::Rectangle<float> d (0.0f, 0.0f, img.getWidth() * scale, img.getHeight() * scale);
    return d.withPosition (a.getX() + (a.getWidth() - d.getWidth()) * 0.5f,
                           a.getY() + (a.getHeight() - d.getHeight()) * 0.5f);
}

void Renderer::drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> a,
                          StyleSheet::Ptr sheet, bool isImageElement)
{
    if (sheet == nullptr || ! image.isValid())
        return;

    juce::Graphics::ScopedSaveState outer (g);

    auto s = getPseudoClassState();
    PseudoState state (s, PseudoElementType::None);

    a = sheet->getPositionedArea (a, { "margin", state });

    if (isImageElement)
        a = sheet->getPositionedArea (a, { "padding", state });

    if (currentPseudoElement == PseudoElementType::None)
        a = sheet->removePseudoAreas (a, s);

    g.setColour (juce::Colours::black.withAlpha (juce::jlimit (0.0f, 1.0f, sheet->getOpacity (s))));

    auto fitKey = PropertyKey (isImageElement ? "object-fit" : "background-size", state);
    auto fitText = sheet->getPropertyValueString (fitKey);
    const juce::StringArray fits { "fill", "contain", "cover", "none", "scale-down" };
    // The position in the list is the number getImageDestination switches on, so both must keep
    // the same order. An empty or unknown word gives -1, which becomes 0, fill.
    auto fit = juce::jmax (0, fits.indexOf (fitText));

    auto d = getImageDestination (a, image.getBounds().toFloat(), fit);

    // The part of the destination inside the area, which carries the transform, border and
    // shadows. A 200 x 200 destination starting 50 above a 200 x 100 area gives the area itself.
    juce::Rectangle<float> k;
    k.setX (d.getX() < a.getX() ? a.getX() : juce::jmin (a.getX() + juce::jmax (0.0f, a.getWidth() - d.getWidth()), d.getX()));
    k.setY (d.getY() < a.getY() ? a.getY() : juce::jmin (a.getY() + juce::jmax (0.0f, a.getHeight() - d.getHeight()), d.getY()));
    k.setWidth (juce::jmin (a.getWidth(), d.getWidth()));
    k.setHeight (juce::jmin (a.getHeight(), d.getHeight()));

    auto transformOutside = addedTransform;

    // Resets the record on every way out, including the early return below, to match the outer
    // saved graphics state.
    struct TransformRestorer
    {
        ~TransformRestorer()   { target = saved; }
        juce::AffineTransform& target;
        juce::AffineTransform saved;
    } restorer { addedTransform, transformOutside };

    if (! addTransformWithinRange (g, sheet->getTransform (k, state), k))
        return;

    auto bw = sheet->getPixelValue (k, { "border-width", state }, 0.0f);
    auto outline = sheet->getBorderPath (k, state);
    auto path = fitPath (outline, reduced (k, bw * 0.5f));
    auto target = getTarget();

    stateWatcher->renderShadow (g, path, target, sheet->getShadow (k, { "box-shadow", state }, false), false);

    {
        // The clip must end before the border is drawn, since the outer half of its stroke lies
        // outside this path.
        juce::Graphics::ScopedSaveState inner (g);

        if (! outline.isEmpty())
            g.reduceClipRegion (path);

        g.drawImage (image, d, juce::RectanglePlacement::stretchToFit, false);
    }

    stateWatcher->renderShadow (g, path, target, sheet->getShadow (k, { "box-shadow", state }, true), true);
    drawBorder (g, *sheet, k, state, path, bw);

    if (isImageElement)
    {
        auto previousMargin = applyMargin;
        applyMargin = false;

        for (auto e : { PseudoElementType::Before, PseudoElementType::Before2, PseudoElementType::After, PseudoElementType::After2 })
            drawBackground (g, k, sheet, e);

        applyMargin = previousMargin;
    }
}

void Renderer::renderText (juce::Graphics& g, juce::Rectangle<float> a, const juce::String& text, StyleSheet::Ptr sheet,
                           PseudoElementType e, juce::Justification j, bool cutPseudoElements)
{
    if (sheet == nullptr)
        return;

    auto s = getPseudoClassState();
    PseudoState state (s, e);

    // The sheet has the last word on the text, and an empty result ends the call before any layout
    // work.
    auto t = sheet->getText (text, state);

    if (t.isEmpty())
        return;

    a = sheet->getPositionedArea (a, { "margin", state });
    a = sheet->getPositionedArea (a, { "padding", state });

    if (e == PseudoElementType::None && cutPseudoElements)
        a = sheet->removePseudoAreas (a, s);

    auto font = sheet->getFont (state, a);
    g.setFont (font);

    // A justification without flags leaves the choice to the sheet, with centring as the fallback;
    // drawBackground passes 0 for this reason.
    if (j.getFlags() == 0)
        j = sheet->getJustification (state, juce::Justification::horizontallyCentred, juce::Justification::verticallyCentred);

    // The shadow goes first so that the text lies on top, and both use the same font, area and
    // justification to line up.
    stateWatcher->renderShadow (g, t, font, a, j, getTarget(), sheet->getShadow (a, { "text-shadow", state }, false), false);

    setCurrentBrush (g, sheet, a, { "color", state }, juce::Colours::black);
    g.drawText (t, a, j, true);
}

} // namespace orvo::simple_css
