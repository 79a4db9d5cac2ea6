/*
 * Sheets, flex items and rebuilds are passed on to an inner flexbox that a viewport shows.
 * setCSS() also keeps the content's sheet in the outer component: resized() takes its margin off
 * the bounds, and paint() draws the background and text with it. Without a sheet the layout uses
 * the whole area and nothing is painted.
 */
#include "ui/css/FlexboxViewport.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Renderer.h"

namespace orvo::simple_css
{

FlexboxViewport::FlexboxViewport (const Selector& s)
    : content (s), selector (s)
{
    // False keeps ownership here, since the content is a member and must not be deleted by the
    // viewport.
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
    fader.addScrollBarToAnimate (viewport.getVerticalScrollBar());
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    content.applyMargin = false;
    content.setInlineStyle ("display: flex; width: 100%;height: auto;");
}

void FlexboxViewport::setInlineStyle (const juce::String& code)
{
    ComponentStyleProperties::setInlineStyle (*this, code);
}

void FlexboxViewport::setCSS (StyleSheet::Collection& collection)
{
    content.setCSS (collection);
    css = collection.getForComponent (&content);
}

void FlexboxViewport::addFlexItem (juce::Component& c)
{
    content.addFlexItem (c);
}

void FlexboxViewport::removeFlexItem (juce::Component& c)
{
    content.removeFlexItem (c);
}

void FlexboxViewport::rebuildLayout()
{
    content.rebuildLayout();
    // Called directly because new sheets or children can change the automatic height while the
    // bounds stay the same, and JUCE calls resized() only when the size changes.
    resized();
}

void FlexboxViewport::resized()
{
    auto a = getLocalBounds().toFloat();

    if (css != nullptr)
        a = css->getPositionedArea (a, { "margin", 0 });

    auto h = content.getAutoHeightForWidth (a.getWidth());
    auto w = a.getWidth();

    // Content 500 high in an area 400 wide and 300 high becomes 387 wide, which leaves 13 for the
    // scroll bar.
    if (a.getHeight() < h)
        w -= (float) viewport.getScrollBarThickness();

    content.setSize ((int) w, (int) h);
    viewport.setBounds (a.toNearestInt());
}

void FlexboxViewport::paint (juce::Graphics& g)
{
    auto* root = CSSRootComponent::findInParents (this);

    if (css == nullptr || root == nullptr)
        return;

    Renderer r (this, root->stateWatcher);
    auto state = r.getPseudoClassState();
    auto empty = content.getNumChildComponents() == 0;

    if (empty)
    {
        state |= PseudoClassState::Empty;
        r.setPseudoClassState (state, true);
    }

    root->stateWatcher.checkChanges (r.getTarget(), css, state);
    r.drawBackground (g, getLocalBounds().toFloat(), css);
    r.renderText (g, getLocalBounds().toFloat(), empty ? "No child elements" : "", css);
}

} // namespace orvo::simple_css
