/*
 * Picks one look for a script panel on each paint: the first source that applies draws and the
 * rest are skipped. paint() tries the animation, then the recorded draw actions, then
 * paintFromStyleSheet(), whose false result leads to paintDefaultBox(). The draw handler and the
 * animation are held weakly, so either can vanish before the panel does. The close button is a
 * child of each panel, but resized() shows it only in a popup, and its click runs the process-wide
 * close action.
 */
#include "ui/controls/panels/BorderPanel.h"
#include "ui/controls/ScriptedLookAndFeelHooks.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/Renderer.h"
#include "ui/css/StyleSheetLookAndFeel.h"

namespace orvo
{

namespace
{
    /** A 48 x 48 cross on a transparent ground. */
    juce::Image createCloseIcon()
    {
        juce::Image icon (juce::Image::ARGB, 48, 48, true);
        juce::Graphics g (icon);
        juce::Path cross;
        cross.addLineSegment ({ 14.0f, 14.0f, 34.0f, 34.0f }, 4.0f);
        cross.addLineSegment ({ 34.0f, 14.0f, 14.0f, 34.0f }, 4.0f);
        g.setColour (juce::Colours::white);
        g.fillPath (cross);
        return icon;
    }
}

BorderPanel::BorderPanel (DrawActions::Handler* handler)
    : drawHandler (handler)
{
    if (handler != nullptr)
        handler->addDrawActionListener (this);

    addAndMakeVisible (closeButton);
    closeButton.addListener (this);

    const auto icon = createCloseIcon();
    // JUCE takes the normal, hover and pressed images in that order; the flags keep the button's
    // size and scale the 48-pixel icon to fit it.
    closeButton.setImages (false, true, true,
                           icon, 1.0f, juce::Colours::transparentBlack,
                           icon, 1.0f, juce::Colours::white.withAlpha (0.05f),
                           icon, 1.0f, juce::Colours::white.withAlpha (0.1f));
}

BorderPanel::~BorderPanel()
{
    // The handler may be gone already; the weak reference is then null.
    if (auto* h = drawHandler.get())
        h->removeDrawActionListener (this);

    closeButton.removeListener (this);
}

void BorderPanel::buttonClicked (juce::Button*)
{
    // Closing goes through the script panel shown here, so that the script sees it closed.
    if (auto& action = getCloseAction())
        action (*this);
}

void BorderPanel::resized()
{
    // isPopupPanel is a plain field, so a change to it reaches the button at the next call of this
    // method.
    if (! isPopupPanel)
    {
        closeButton.setVisible (false);
        return;
    }

    closeButton.setVisible (true);
    closeButton.setBounds (getWidth() - closeButtonSize, 0, closeButtonSize, closeButtonSize);
}

void BorderPanel::paint (juce::Graphics& g)
{
    if (auto* a = animation.get())
    {
        a->render (g, {});
        return;
    }

    if (isUsingCustomImage)
    {
        // An opaque component must cover all its pixels, and the recorded actions may leave some
        // undrawn.
        if (isOpaque())
            g.fillAll (juce::Colours::black);

        DrawActions::Handler::Iterator it (drawHandler.get());
        it.render (g, this);
        return;
    }

    if (paintFromStyleSheet (g))
        return;

    paintDefaultBox (g);
}

bool BorderPanel::paintFromStyleSheet (juce::Graphics& g)
{
    // The style-sheet look, or a scripted look that draws through one.
    auto& laf = getLookAndFeel();
    auto* holder = dynamic_cast<ScriptedLookAndFeelHooks::StyleSheetHolder*> (&laf);

    if (dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&laf) == nullptr
        && (holder == nullptr || holder->getStyleSheetLookAndFeel() == nullptr))
        return false;

    auto* root = simple_css::CSSRootComponent::findInParents (this);

    if (root == nullptr)
        return false;

    auto sheet = root->css.getForComponent (this);

    if (sheet == nullptr)
        return false;

    root->stateWatcher.registerComponent (this);

    simple_css::Renderer r (this, root->stateWatcher);
    const auto state = r.getPseudoClassState();

    const auto area = getLocalBounds().toFloat();
    r.drawBackground (g, area, sheet);

    const auto text = sheet->getText ({}, state);

    if (text.isNotEmpty())
        r.renderText (g, area, text, sheet);

    return true;
}

void BorderPanel::paintDefaultBox (juce::Graphics& g)
{
    const auto b = borderSize;
    // Half the border on each side: at a width of 100 and a border of 2 the box spans 1 to 99, and
    // the stroke, centred on its edge, covers 0 to 100.
    auto inset = b - b / 2.0f;
    auto w = juce::jmax (0.0f, (float) getWidth() - b);
    auto h = juce::jmax (0.0f, (float) getHeight() - b);

    if (isPopupPanel)
    {
        // With the same numbers a popup's box spans 13 to 87.
        inset += popupMargin;
        w = juce::jmax (0.0f, w - 2.0f * popupMargin);
        h = juce::jmax (0.0f, h - 2.0f * popupMargin);
    }

    if (w <= 0.0f || h <= 0.0f || inset < 0.0f)
        return;

    // The gradient runs over the height of the component, not of the box, so a popup's box starts
    // a little way into it.
    if (c1 != c2)
        g.setGradientFill (juce::ColourGradient (c1, 0.0f, 0.0f, c2, 0.0f, (float) getHeight(), false));
    else
        g.setColour (c1);

    const juce::Rectangle<float> box (inset, inset, w, h);

    if (b > 0.0f)
    {
        if (borderRadius != 0.0f)
            g.fillRoundedRectangle (box, borderRadius);
        else
            g.fillRect (box);

        g.setColour (borderColour);
        g.drawRoundedRectangle (box, borderRadius, b);
    }
    else if (borderRadius != 0.0f)
    {
        g.fillRoundedRectangle (box, borderRadius);
    }
    else
    {
        g.fillAll();
    }
}

} // namespace orvo
