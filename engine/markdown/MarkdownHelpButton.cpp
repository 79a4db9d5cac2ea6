/*
 * Places a help button beside a component and shows its parsed markdown in a call-out box.
 * setHelpText() prepares the renderer, and a click measures it, wraps it in a MarkdownHelp and
 * launches the box; before a text is set, clicks do nothing. The button owns the renderer, while
 * the box's content refers to it weakly, so either may go first. Component callbacks keep position
 * and visibility in step with the attached component and end the button's life with it.
 */
#include "engine/markdown/MarkdownHelpButton.h"

#include "engine/foundation/ui/ShapeButtonShadow.h"
#include "engine/markdown/MarkdownImageProviders.h"

namespace orvo
{

namespace
{
    constexpr float helpFontSize = 15.0f;

    /** A circle with a question mark. */
    juce::Path createHelpIcon()
    {
        juce::Path p;
        p.addEllipse (0.0f, 0.0f, 16.0f, 16.0f);
        p.setUsingNonZeroWinding (false);

        juce::Path mark;
        mark.startNewSubPath (5.5f, 6.0f);
        mark.cubicTo (5.5f, 3.5f, 10.5f, 3.5f, 10.5f, 6.0f);
        mark.cubicTo (10.5f, 8.0f, 8.0f, 8.0f, 8.0f, 10.0f);
        juce::PathStrokeType (1.6f).createStrokedPath (p, mark);

        p.addEllipse (7.0f, 11.5f, 2.0f, 2.0f);
        return p;
    }
}

MarkdownStyleData MarkdownHelpButton::createDefaultStyle()
{
    MarkdownStyleData s;
    s.fontSize = helpFontSize;
    return s;
}

MarkdownHelpButton::MarkdownHelpButton()
    : juce::ShapeButton ("?", juce::Colours::white.withAlpha (0.7f), juce::Colours::white, juce::Colours::white)
{
    setWantsKeyboardFocus (false);
    setShape (createHelpIcon(), false, true, true);
    ShapeButtonShadow::applyTo (*this);
    // The shape was set without resizing the button, so the size is fixed here;
    // componentMovedOrResized() counts on it.
    setSize (buttonSize, buttonSize);
    addListener (this);
}

MarkdownHelpButton::~MarkdownHelpButton()
{
    // The attached component may outlive the button and would otherwise call a deleted listener.
    if (auto* c = attachedComponent.getComponent())
        c->removeComponentListener (this);

    if (auto* popup = currentPopup.getComponent())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (popup))
            box->dismiss();

    // dismiss() closes the box asynchronously, so it may still paint after this; its weak
    // reference is then null and it draws the background alone.
    renderer.reset();
}

MarkdownHelpButton* MarkdownHelpButton::createAndAttachToComponent (juce::Component* c, const juce::String& markdownText, int width)
{
    auto* b = new MarkdownHelpButton();
    b->attachTo (c, TopRight);
    b->setHelpText (markdownText);
    b->setPopupWidth (width);
    return b;
}

void MarkdownHelpButton::attachTo (juce::Component* c, int type)
{
    // Leaves the old component first, so that one component at most drives the button.
    if (auto* old = attachedComponent.getComponent())
        old->removeComponentListener (this);

    attachedComponent = c;
    attachmentType = type;

    if (c != nullptr)
    {
        // As a sibling of the component, the button can use the component's bounds directly as its
        // own coordinates.
        if (auto* parent = c->getParentComponent())
            parent->addAndMakeVisible (this);

        // Has to follow addAndMakeVisible(), which would otherwise show the button beside a hidden
        // component.
        setVisible (c->isVisible());
        c->addComponentListener (this);
        // The listener hears later changes only, so the first position is set by hand.
        componentMovedOrResized (*c, true, true);
    }
}

void MarkdownHelpButton::createRenderer()
{
    renderer = std::make_unique<MarkdownRenderer> (juce::String());
    renderer->setStyleData (styleData);
}

void MarkdownHelpButton::setHelpText (const juce::String& markdownText)
{
    if (renderer == nullptr)
        createRenderer();

    renderer->setNewText (markdownText);
    renderer->setImageProvider (new MarkdownParser::ImageProvider (renderer.get()));
    renderer->setStyleData (styleData);
    renderer->parse();
}

void MarkdownHelpButton::componentMovedOrResized (juce::Component& c, bool, bool)
{
    const auto b = c.getBounds();
    const auto x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    // Left and Right centre the button in a strip of up to 20 pixels at the edge. For bounds of
    // 100, 50, 200, 30, Left gives (102, 57), Right (282, 57), Overlay (192, 57), TopRight (284,
    // 34) and LeftOutside (80, 52).
    const auto s = juce::jmin (w, 20);

    switch (attachmentType)
    {
        case Overlay:        setTopLeftPosition (x + (w - buttonSize) / 2, y + (h - buttonSize) / 2); break;
        case Left:           setTopLeftPosition (x + (s - buttonSize) / 2, y + (h - buttonSize) / 2); break;
        case Right:          setTopLeftPosition (x + w - s + (s - buttonSize) / 2, y + (h - buttonSize) / 2); break;
        case TopRight:       setTopLeftPosition (x + w - buttonSize, y - buttonSize); break;
        case LeftOutside:    setTopLeftPosition (x - 20, y + 2); break;
        // An offset missing from the component's properties counts as 0.
        case FromProperties: setTopLeftPosition (x + (int) c.getProperties()["helpOffsetX"], y + (int) c.getProperties()["helpOffsetY"]); break;
        default:             break;
    }
}

void MarkdownHelpButton::componentVisibilityChanged (juce::Component& c)
{
    setVisible (c.isVisible());
}

void MarkdownHelpButton::componentBeingDeleted (juce::Component& c)
{
    c.removeComponentListener (this);
    // Cleared so that the destructor does not touch the component again.
    attachedComponent = nullptr;

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    // An attached button must therefore be created with new and have no other owner; nothing may
    // use a member after this line.
    delete this;
}

void MarkdownHelpButton::buttonClicked (juce::Button*)
{
    if (renderer == nullptr)
        return;

    if (auto* open = dynamic_cast<juce::CallOutBox*> (currentPopup.getComponent()))
    {
        open->dismiss();
        // Forgotten at once, so the next click opens a new box even if this one is still closing.
        currentPopup = nullptr;
        return;
    }

    auto* window = findParentComponentOfClass<juce::TopLevelWindow>();

    if (window == nullptr)
        return;

    auto help = std::make_unique<MarkdownHelp> (renderer.get());
    help->setWantsKeyboardFocus (false);
    // The extra 20 pixels are the 10 pixel margins that paint() takes off each side. At a popup
    // width of 400, a text 300 high gives 420 by 320; one 690 high gives 710 and goes into the
    // viewport.
    const auto height = (int) renderer->getHeightForWidth ((float) popupWidth) + 20;
    help->setSize (popupWidth + 20, height);

    std::unique_ptr<juce::Component> content;

    if (height <= maximumPopupHeight)
    {
        content = std::move (help);
    }
    else
    {
        auto viewport = std::make_unique<juce::Viewport>();
        // Read before release() hands the component to the viewport and leaves help null.
        const auto helpWidth = help->getWidth();
        viewport->setViewedComponent (help.release(), true);
        viewport->setScrollBarsShown (true, false, true, false);
        viewport->setSize (helpWidth + viewport->getScrollBarThickness(), maximumPopupHeight);
        content = std::move (viewport);
    }

    // The target area is in the window's coordinates because the window becomes the box's parent.
    // The box deletes itself when dismissed, which clears the safe pointer in currentPopup.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), window->getLocalArea (this, getLocalBounds()), window);
    box.setAlwaysOnTop (true);
    box.setWantsKeyboardFocus (true);
    currentPopup = &box;
}

void MarkdownHelpButton::MarkdownHelp::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));

    if (auto* r = renderer.get())
        r->draw (g, getLocalBounds().reduced (10).toFloat());
}

void MarkdownHelpButton::MarkdownHelp::mouseDown (const juce::MouseEvent&)
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void MarkdownHelpButton::addImageProvider (MarkdownParser::ImageProvider* provider)
{
    // Owned from the start, so the path without a renderer frees it. Call setHelpText() first if
    // the provider is to be kept.
    std::unique_ptr<MarkdownParser::ImageProvider> owned (provider);

    if (renderer != nullptr)
        renderer->setImageProvider (owned.release());
}

void MarkdownHelpButton::setStyleData (const MarkdownStyleData& newStyleData)
{
    // Kept even without a renderer; createRenderer() applies it later.
    styleData = newStyleData;

    if (renderer != nullptr)
    {
        renderer->setStyleData (styleData);
        renderer->parse();
    }
}

} // namespace orvo
