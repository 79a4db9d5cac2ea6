/*
 * Paints a stack of fading boxes in place of the clones a container hides, and turns a click into
 * a new range of clones to show. The node is held weakly, so the click and the painting both look
 * it up and test it first. The click writes the range to the node's value tree, and painting reads
 * the same property back for its label. The number of hidden clones is fixed at construction and
 * sets how thick the boxes are.
 */
#include "lattix/editor/DuplicateComponent.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/editor/EditorStyle.h"

namespace lattix
{

namespace
{

juce::Path createStackIcon()
{
    juce::Path p;
    p.addRectangle (0.0f, 0.0f, 70.0f, 70.0f);
    p.addRectangle (15.0f, 15.0f, 70.0f, 70.0f);
    p.addRectangle (30.0f, 30.0f, 70.0f, 70.0f);
    // Even-odd filling turns overlaps of two squares into holes: (20, 20) lies in two squares and
    // stays empty, (50, 50) lies in all three and is filled.
    p.setUsingNonZeroWinding (false);
    return p;
}
} // namespace

DuplicateComponent::DuplicateComponent (NodeBase* cloneContainer, int hidden)
    : node (cloneContainer), numHiddenClones (hidden)
{
    // The icon's alpha depends on hover and press, so mouse activity has to trigger a repaint.
    setRepaintsOnMouseActivity (true);
}

juce::Rectangle<float> DuplicateComponent::getIconArea() const
{
    return getLocalBounds().toFloat().withSizeKeepingCentre (32.0f, 32.0f);
}

void DuplicateComponent::mouseDown (const juce::MouseEvent&)
{
    auto* n = node.get();

    if (n == nullptr)
        return;

    auto tree = n->getValueTree();
    // A tree without a "Nodes" child yields an invalid tree here, which counts as 0 clones.
    const auto numClones = tree.getChildWithName ("Nodes").getNumChildren();
    const auto message = "Enter the range of clones you want to display.  \n> Number of clones: **" + juce::String (numClones) + "**";

    // an empty answer (cancelled) is stored as well: only the first clone shows then
    const auto range = orvo::MessageWithIcon::getCustomName ("1-3,5,8", message);
    tree.setProperty (juce::Identifier ("DisplayedClones"), range, n->getUndoManager());
}

void DuplicateComponent::paint (juce::Graphics& g)
{
    const auto W = getWidth();
    const auto H = getHeight();
    auto area = juce::Rectangle<float> (10.0f, 10.0f, (float) juce::jmax (W - 20, 0), (float) juce::jmax (H - 20, 0));
    const auto n = juce::jmax (numHiddenClones, 1);
    const bool stackDown = W > H;

    const auto extent = stackDown ? area.getHeight() : area.getWidth();
    // The 1 is the gap after each slice. At 300 x 120 with 4 hidden clones the extent is 100 and a
    // slice 24, so four steps of 25 fill it. With 50 clones the 6 pixel minimum applies and only
    // 15 boxes fit.
    const auto sliceSize = juce::jmax (extent / (float) n - 1.0f, 6.0f);
    auto remaining = area;
    auto alpha = 1.0f;
    auto inset = 0.0f;

    // Each pass takes at least 6 pixels or all that is left, so the loop ends; an empty area draws
    // no box.
    while ((stackDown ? remaining.getHeight() : remaining.getWidth()) > 0.0f)
    {
        // The first slice is drawn at 0.9 and the eighth reaches the floor of 0.2.
        alpha = juce::jmax (alpha - 0.1f, 0.2f);

        auto slice = stackDown ? remaining.removeFromTop (juce::jmin (remaining.getHeight(), sliceSize))
                               : remaining.removeFromLeft (juce::jmin (remaining.getWidth(), sliceSize));

        // each further slice is one pixel smaller across the stacking direction
        if (stackDown)
            slice = slice.reduced (juce::jmin (inset, slice.getWidth() * 0.5f), 0.0f);
        else
            slice = slice.withHeight (juce::jmax (0.0f, slice.getHeight() - inset));

        g.setColour (juce::Colour (0xff353535).withAlpha (alpha));
        g.fillRect (slice);
        g.setColour (juce::Colour (0xff555555).withAlpha (alpha));
        g.drawRect (slice, 1.0f);

        const auto title = slice.withHeight (juce::jmin (slice.getHeight(), 24.0f));
        // The strip is filled in the outline colour still set, then darkened except for one pixel
        // at the left, right and top, which stays as a lighter edge.
        g.fillRect (title);
        g.setColour (juce::Colour (0x2b000000));
        g.fillRect (title.withTrimmedLeft (1.0f).withTrimmedRight (1.0f).withTrimmedTop (1.0f));

        // the node header's shadow below the title strip
        auto body = slice.withTrimmedTop (title.getHeight());

        // A slice of 24 pixels or less is all title and has no body to shade.
        if (! body.isEmpty())
        {
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (alpha * 0.15f), 0.0f, body.getY(),
                                                     juce::Colours::transparentBlack, 0.0f, body.getY() + 15.0f, false));
            g.fillRect (body.withHeight (juce::jmin (body.getHeight(), 15.0f)));
        }

        if (stackDown)
            remaining.removeFromTop (juce::jmin (remaining.getHeight(), 1.0f));
        else
            remaining.removeFromLeft (juce::jmin (remaining.getWidth(), 1.0f));

        inset += 1.0f;
    }

    auto iconAlpha = isMouseOver (true) ? 0.27f : 0.2f;

    if (isMouseButtonDown (true))
        iconAlpha += 0.07f;

    const auto iconColour = juce::Colours::white.withAlpha (iconAlpha);
    const auto iconArea = getIconArea();
    auto icon = createStackIcon();
    icon.scaleToFit (iconArea.getX(), iconArea.getY(), iconArea.getWidth(), iconArea.getHeight(), true);
    g.setColour (iconColour);
    g.fillPath (icon);

    if (auto* nd = node.get())
    {
        g.setFont (EditorStyle::getCodeFont());
        // A property that was never set reads as empty text, so the label is then just "[]".
        g.drawText ("[" + nd->getValueTree()[juce::Identifier ("DisplayedClones")].toString() + "]",
                    iconArea.translated (0.0f, 24.0f).expanded (30.0f, 0.0f), juce::Justification::centredBottom);
    }

    g.setFont (EditorStyle::getBoldFont());
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawText ("+" + juce::String (numHiddenClones),
                juce::Rectangle<float> (10.0f, 10.0f, (float) juce::jmax (W - 20, 0), (float) juce::jmin (juce::jmax (H - 20, 0), 24)),
                juce::Justification::centred);
}

} // namespace lattix
