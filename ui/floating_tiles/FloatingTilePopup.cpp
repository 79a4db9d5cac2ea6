/*
 * Frames an owned content component with a margin, a move button and a close button, and places it
 * inside the surrounding FloatingTile next to an anchor component. The popup listens to both
 * components: a content resize resizes the frame, and an anchor move repositions it while
 * attached. The move button switches between attached and detached through the tile; when
 * detached, the popup is dragged by mouse instead. Closing works by clearing the anchor and
 * calling updatePosition(), which makes the tile destroy the popup, so no member may be touched
 * afterwards.
 */
#include "ui/floating_tiles/FloatingTilePopup.h"

#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{

// The name is ignored, so any id yields this shape. Coordinates run from 0 to 1 around the centre
// at 0.5.
juce::Path FloatingTilePopup::Factory::createPath (const juce::String&)
{
    // Four arrows pointing outwards: the popup can be moved.
    juce::Path p;
    p.addTriangle (0.5f, 0.0f, 0.35f, 0.2f, 0.65f, 0.2f);
    p.addTriangle (0.5f, 1.0f, 0.35f, 0.8f, 0.65f, 0.8f);
    p.addTriangle (0.0f, 0.5f, 0.2f, 0.35f, 0.2f, 0.65f);
    p.addTriangle (1.0f, 0.5f, 0.8f, 0.35f, 0.8f, 0.65f);
    // The two bars cross at the centre and span 0.2 to 0.8, which is where the bases of the
    // triangles lie.
    p.addRectangle (0.45f, 0.2f, 0.1f, 0.6f);
    p.addRectangle (0.2f, 0.45f, 0.6f, 0.1f);
    return p;
}

//==============================================================================
FloatingTilePopup::CloseButton::CloseButton()
    : juce::Button ("closeButton")
{
}

void FloatingTilePopup::CloseButton::resized()
{
    const auto area = getLocalBounds().toFloat().reduced (7.0f);

    // Without clearing, each resize would add another cross to the old one. At the 24 by 24 size
    // the popup gives it, the cross covers 7 to 17 on both axes.
    cross.clear();
    cross.startNewSubPath (area.getTopLeft());
    cross.lineTo (area.getBottomRight());
    cross.startNewSubPath (area.getBottomLeft());
    cross.lineTo (area.getTopRight());
}

void FloatingTilePopup::CloseButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto b = getLocalBounds().toFloat();

    g.setColour (juce::Colour (0xff212121));
    g.fillEllipse (b);
    g.setColour (juce::Colour (0xff6a6a6a));
    g.drawEllipse (b.reduced (2.0f), 1.0f);

    // Pressed is tested before hover because a pressed button is normally under the mouse as well.
    g.setColour (juce::Colours::white.withAlpha (isButtonDown ? 0.9f : (isMouseOver ? 0.7f : 0.5f)));
    g.strokePath (cross, juce::PathStrokeType (2.0f));
}

//==============================================================================
FloatingTilePopup::FloatingTilePopup (juce::Component* newContent, juce::Component* attached, juce::Point<int> point)
    : attachedComponent (attached),
      attachPoint (point),
      content (newContent)
{
    moveButton = std::make_unique<OrvoShapeButton> ("move", this, factory);
    moveButton->setToggleModeWithColourChange (true);
    addAndMakeVisible (*moveButton);

    if (content != nullptr)
    {
        addAndMakeVisible (*content);
        content->addComponentListener (this);
    }

    attachToAnchor();

    closeButton = std::make_unique<CloseButton>();
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    // Needed for keyPressed() to receive the escape key.
    setWantsKeyboardFocus (true);
    // Sizing must come last: it triggers resized(), which uses both buttons without a null check.
    setSize (getFullBounds().getWidth(), getFullBounds().getHeight());
}

FloatingTilePopup::~FloatingTilePopup()
{
    // Both components can outlive or outlast parts of this destructor, so the popup stops
    // listening to each before the content is destroyed.
    detachFromAnchor();

    if (content != nullptr)
        content->removeComponentListener (this);

    content.reset();
}

void FloatingTilePopup::attachToAnchor()
{
    if (auto* a = attachedComponent.getComponent())
        a->addComponentListener (this);
}

void FloatingTilePopup::detachFromAnchor()
{
    if (auto* a = attachedComponent.getComponent())
        a->removeComponentListener (this);
}

int FloatingTilePopup::getTitleHeight() const
{
    return content != nullptr && content->getName().isNotEmpty() ? 22 : 0;
}

// Content of 300 by 200 with a name gives 340 by 262: 20 pixels of margin on each side plus 22 for
// the title. Without content the result is 40 by 40.
juce::Rectangle<int> FloatingTilePopup::getFullBounds() const
{
    const auto w = content != nullptr ? content->getWidth() : 0;
    const auto h = content != nullptr ? content->getHeight() : 0;
    return { 0, 0, juce::jmax (0, w + 40), juce::jmax (0, h + 40 + getTitleHeight()) };
}

//==============================================================================
void FloatingTilePopup::updatePosition()
{
    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    if (auto* anchor = attachedComponent.getComponent())
    {
        // The anchor may sit at any depth or in another branch, so its point is converted to the
        // tile's coordinates first.
        const auto p = tile->getLocalPoint (anchor, attachPoint);
        const auto w = getWidth();
        const auto h = getHeight();

        int x, y;

        // In a tile 1000 wide, a popup 300 wide is centred on p.x = 400 at x = 250. At p.x = 900
        // half the popup no longer fits on the right, so it is aligned to the right edge at x =
        // 700.
        if (w / 2 < tile->getWidth() - p.x)
            x = juce::jmax (0, p.x - w / 2);
        else
            x = juce::jmax (0, tile->getWidth() - w);

        // In a tile 600 high, a popup 262 high opens downwards from p.y = 100. At p.y = 500 it
        // flips above the point to y = 208, leaving a gap of 30.
        if (h < tile->getHeight() - p.y)
            y = p.y;
        else
            y = juce::jmax (0, p.y - h - 30);

        setTopLeftPosition (x, y);
        // A move alone does not trigger resized(), so the children are laid out explicitly.
        resized();
        repaint();
        return;
    }

    // The anchor is gone: the popup closes. Both branches destroy this object.
    if (tile->getCurrentPopup() == this)
        tile->showComponentInPopup (nullptr, nullptr, {});
    else if (tile->detachedPopups.contains (this))
        tile->detachedPopups.removeObject (this);
}

void FloatingTilePopup::deleteAndClose()
{
    // Must run before the pointer is cleared, since the pointer is needed to unregister. The null
    // anchor then sends updatePosition() down its closing path.
    detachFromAnchor();
    attachedComponent = nullptr;
    updatePosition();
}

void FloatingTilePopup::resized()
{
    const auto t = getTitleHeight();
    const auto full = getFullBounds();

    closeButton->setBounds (full.getRight() - 24, 0, 24, 24);
    // With a title height of 22 the button is 18 by 18 at (14, 14); with 0 it is empty, so content
    // without a name offers no move button.
    moveButton->setBounds (juce::Rectangle<int> (12, 12, t, t).reduced (juce::jmin (2, t / 2)));

    // Moving the content calls componentMovedOrResized(), which may come back here through
    // updatePosition(). The second pass sets the same position, sends no callback and so ends the
    // loop.
    if (content != nullptr)
        content->setTopLeftPosition (20, 20 + t);
}

void FloatingTilePopup::buttonClicked (juce::Button* b)
{
    if (b == moveButton.get())
    {
        repaint();

        // The tile may destroy the popup inside detachPopup(), so survival is checked before any
        // member is used again.
        juce::Component::SafePointer<FloatingTilePopup> safeThis (this);

        if (auto* tile = findParentComponentOfClass<FloatingTile>())
            tile->detachPopup (this);

        if (safeThis == nullptr)
            return;

        if (isDetached())
        {
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
            // From here on the popup neither follows its anchor nor closes with it. The anchor
            // pointer itself is kept for attaching again.
            detachFromAnchor();

            if (onDetachChange)
                onDetachChange (true);
        }
        else
        {
            setMouseCursor (juce::MouseCursor::NormalCursor);
            updatePosition();
            attachToAnchor();

            if (onDetachChange)
                onDetachChange (false);
        }
    }
    else if (b == closeButton.get())
    {
        deleteAndClose();
    }
}

bool FloatingTilePopup::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        deleteAndClose();
        return true;
    }

    return false;
}

void FloatingTilePopup::mouseDown (const juce::MouseEvent& e)
{
    if (isDetached())
    {
        toFront (false);
        dragging = false;
    }
}

void FloatingTilePopup::mouseDrag (const juce::MouseEvent& e)
{
    if (! isDetached())
        return;

    if (! dragging)
    {
        // Started on the first drag event; JUCE takes the offset from the original press position,
        // so the popup does not jump.
        dragger.startDraggingComponent (this, e);
        dragging = true;
    }

    dragger.dragComponent (this, e, &constrainer);
}

void FloatingTilePopup::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
}

void FloatingTilePopup::componentMovedOrResized (juce::Component& c, bool, bool)
{
    if (&c == content.get())
    {
        const auto full = getFullBounds();
        setSize (full.getWidth(), full.getHeight());

        if (isDetached())
        {
            // Equal minimum and maximum limits pin the popup to the size its content dictates, so
            // the constrainer can only change its position.
            constrainer.setSizeLimits (full.getWidth(), full.getHeight(), full.getWidth(), full.getHeight());
            constrainer.checkComponentBounds (this);
        }
        else
        {
            updatePosition();
        }

        return;
    }

    if (&c == attachedComponent.getComponent() && ! isDetached())
        updatePosition();
}

void FloatingTilePopup::componentBeingDeleted (juce::Component& c)
{
    if (&c == attachedComponent.getComponent())
    {
        // Closing destroys this popup; the listener list of the dying anchor allows that.
        c.removeComponentListener (this);
        // JUCE sends this callback before it invalidates safe pointers, so without the reset
        // updatePosition() would still find the dying anchor and position against it.
        attachedComponent = nullptr;
        updatePosition();
    }
}

} // namespace orvo
