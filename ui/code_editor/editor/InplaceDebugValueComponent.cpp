/*
 * Places and draws a label behind a source line and opens its popup. The constructor picks the
 * icon before it calls updatePosition(), because the label's width depends on having one. That
 * method stores font, bounds and icon size for paint(), so it has to run again when the view or
 * the anchor moves. A click hands the source's popup to a WrapperComponent, which the call-out box
 * then owns.
 */
#include "ui/code_editor/editor/InplaceDebugValueComponent.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "engine/foundation/ui/TopLevelWindowWithOptionalOpenGL.h"

namespace mcl
{

InplaceDebugValueComponent::WrapperComponent::WrapperComponent (juce::Component* ownedContent)
    : content (ownedContent)
{
    setVisible (true);
    addAndMakeVisible (*content);
    content->addComponentListener (this);
    setSize (content->getWidth() + 20, content->getHeight() + 20);
}

InplaceDebugValueComponent::WrapperComponent::~WrapperComponent()
{
    // Unhooked before the content is deleted, so that its teardown can't call back into a wrapper
    // being destroyed.
    content->removeComponentListener (this);
    content.reset();
}

void InplaceDebugValueComponent::WrapperComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF242424));
}

void InplaceDebugValueComponent::WrapperComponent::resized()
{
    if (auto* c = getChildComponent (0))
        c->setBounds (getLocalBounds().reduced (10));
}

void InplaceDebugValueComponent::WrapperComponent::componentMovedOrResized (juce::Component& c, bool, bool)
{
    // resized() takes the same margin off again, so the two callbacks settle: content of 300 by
    // 200 makes the wrapper 320 by 220, and reducing that by 10 per side gives 300 by 200. Change
    // these margins and the constructor's together.
    setSize (c.getWidth() + 20, c.getHeight() + 20);
}

//==============================================================================
InplaceDebugValueComponent::InplaceDebugValueComponent (TextEditor& e, LanguageManager::InplaceDebugValue::Ptr v)
    : value (v), editor (e)
{
    setRepaintsOnMouseActivity (true);

    if (value->source != nullptr)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        const auto kind = value->source->getKind();

        if (kind == "profile" || kind == "graph")
            icon = createPath (kind);
    }

    updatePosition();
}

juce::Path InplaceDebugValueComponent::createPath (const juce::String& id)
{
    juce::Path p;

    if (id == "profile")
    {
        // A stopwatch: a ring, a hand and a button on top.
        p.addEllipse (10.0f, 20.0f, 80.0f, 80.0f);
        p.addEllipse (18.0f, 28.0f, 64.0f, 64.0f);
        p.addRectangle (46.0f, 36.0f, 8.0f, 26.0f);
        p.addRectangle (40.0f, 4.0f, 20.0f, 12.0f);
        // Even-odd filling makes the inner ellipse a hole, leaving a ring 8 units thick, and still
        // fills the hand, which three shapes cover.
        p.setUsingNonZeroWinding (false);
    }
    else if (id == "graph")
    {
        // Three rising bars on a base line.
        p.addRectangle (0.0f, 92.0f, 100.0f, 8.0f);
        p.addRectangle (8.0f, 60.0f, 20.0f, 30.0f);
        p.addRectangle (40.0f, 35.0f, 20.0f, 55.0f);
        p.addRectangle (72.0f, 5.0f, 20.0f, 85.0f);
    }

    return p;
}

void InplaceDebugValueComponent::updatePosition()
{
    auto& doc = editor.getTextDocument();
    const auto r = doc.getCharacterBounds ({ value->location.getLineNumber(), value->location.getIndexInLine() });
    const auto cw = doc.getCharacterRectangle().getWidth();
    const auto reference = r.translated (cw, 0.0f);

    font = doc.getFont().withHeight (doc.getFont().getHeight() * editor.getZoom() * 0.7f);

    // Allows 10 on each side of the text, plus a square for an icon: 5 characters of width 8 give
    // 60, and a row height of 20 raises that to 80.
    auto w = (float) value->value.length() * r.getWidth() + 20.0f;

    if (! icon.isEmpty())
        w += r.getHeight();

    const auto mapped = juce::Parallelogram<float> (reference).transformedBy (editor.getViewTransform()).getBoundingBox();
    setBounds (juce::roundToInt (mapped.getX()), juce::roundToInt (mapped.getY()),
               juce::roundToInt (juce::jmax (w, 0.0f)), juce::roundToInt (mapped.getHeight()));

    if (! icon.isEmpty())
    {
        // Needs the bounds set above. The icon goes into the square at the right end, inset by 3:
        // in a label of 80 by 20 it sits at x 63 and measures 14 by 14.
        const auto k = (float) juce::jmin (getWidth(), getHeight());
        scalePath (icon, { (float) getWidth() - k + 3.0f, 3.0f, juce::jmax (k - 6.0f, 0.0f), juce::jmax ((float) getHeight() - 6.0f, 0.0f) });
    }
}

void InplaceDebugValueComponent::mouseDown (const juce::MouseEvent& e)
{
    if (value->source == nullptr)
        return;

    std::unique_ptr<juce::Component> popup (value->source->createPopupComponent (e, this));

    if (popup == nullptr)
        return;

    auto* root = dynamic_cast<juce::Component*> (orvo::TopLevelWindowWithOptionalOpenGL::findRoot (this));

    if (root == nullptr)
        root = getTopLevelComponent();

    // In root's coordinates, because root is also the parent given to the call-out box.
    const auto area = root->getLocalArea (this, getLocalBounds());
    juce::CallOutBox::launchAsynchronously (std::make_unique<WrapperComponent> (popup.release()), area, root);
}

void InplaceDebugValueComponent::paint (juce::Graphics& g)
{
    const auto a = (value->source != nullptr && isMouseOverOrDragging (true)) ? 0.1f : 0.05f;
    const auto b = getLocalBounds().toFloat();

    g.setColour (juce::Colours::white.withAlpha (a));
    g.fillRoundedRectangle (b.withWidth (juce::jmin (b.getWidth(), font.getStringWidthFloat (value->value) + 20.0f)), b.getHeight() * 0.5f);

    g.setColour (juce::Colour (0xFF90FFB1).withAlpha (0.5f));
    g.setFont (font);
    g.drawText (value->value, b.withTrimmedLeft (10.0f).withWidth (juce::jmax (b.getWidth() - 20.0f, 0.0f)), juce::Justification::left, true);

    if (! icon.isEmpty())
    {
        // Six times the background's alpha: 0.3 at rest, 0.6 under the mouse.
        g.setColour (juce::Colours::white.withAlpha (a * 6.0f));
        g.fillPath (icon);
    }
}

} // namespace mcl
