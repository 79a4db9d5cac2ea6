#include "lattix/editor/DspNetworkGraphBreadcrumbButton.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "tools/script_editor/ZoomableViewport.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

DspNetworkGraph::BreadcrumbButton::BreadcrumbButton (NodeBase* nodeToShow, bool isCurrent)
    : node (nodeToShow),
      isCurrentRoot (isCurrent),
      font (orvo::LatoFonts::getBold (14.0f))
{
    juce::String name;

    if (nodeToShow != nullptr)
    {
        auto tree = nodeToShow->getValueTree();
        icon = factory.createPath (tree["FactoryPath"].toString().fromFirstOccurrenceOf (".", false, false));
        name = tree["Name"].toString();

        if (name.isEmpty())
            name = tree["ID"].toString();
    }

    arrow = factory.createPath ("next");
    setName (name);
    setSize (font.getStringWidth (name) + 84, 32);
    setRepaintsOnMouseActivity (true);
    setTooltip ("Show " + name + " as root node");
}

void DspNetworkGraph::BreadcrumbButton::createCrumbs (NodeBase* shownRoot, NodeBase* networkRoot,
                                                      juce::OwnedArray<BreadcrumbButton>& crumbs)
{
    crumbs.clear();

    if (shownRoot == nullptr || shownRoot == networkRoot)
        return;

    crumbs.add (new BreadcrumbButton (shownRoot, true));

    for (auto* p = shownRoot->getParentNode(); p != nullptr; p = p->getParentNode())
    {
        crumbs.add (new BreadcrumbButton (p, false));

        if (p == networkRoot)
            break;
    }
}

juce::Rectangle<int> DspNetworkGraph::BreadcrumbButton::getTextArea() const
{
    const auto s = juce::jmin (getWidth(), getHeight());
    return getLocalBounds().withTrimmedLeft (s);
}

void DspNetworkGraph::BreadcrumbButton::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmin (w, h);

    auto colour = node != nullptr ? node->getColour() : juce::Colours::transparentBlack;

    if (colour.isTransparent())
        colour = juce::Colour (0xff999999);

    const auto over = isMouseOver();

    g.setColour (colour.withAlpha (over ? 0.2f : 0.1f));
    g.fillRect (juce::Rectangle<float> (5.0f, 5.0f, juce::jmax (0.0f, w - s - 10.0f), juce::jmax (0.0f, h - 10.0f)));

    g.setColour (colour);
    g.drawRoundedRectangle (juce::Rectangle<float> (2.0f, 2.0f, juce::jmax (0.0f, w - s - 4.0f), juce::jmax (0.0f, h - 4.0f)), 3.0f, 2.0f);

    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((over ? 0.6f : 0.5f) + (isMouseButtonDown() ? 0.3f : 0.0f)));
    g.drawText (getName(), getTextArea(), juce::Justification::centredLeft, true);

    g.setColour (colour);
    g.fillPath (icon);

    if (! isCurrentRoot)
    {
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.fillPath (arrow);
    }
}

void DspNetworkGraph::BreadcrumbButton::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmin (w, h);
    const auto t = juce::jmin (h, w - s);

    getProperties().set ("circleOffsetY", 5);
    getProperties().set ("circleOffsetX", 10.0 - (double) getWidth() / 2.0);

    orvo::PathFactory::scalePath (icon, { 8.0f, 8.0f, juce::jmax (0.0f, s - 16.0f), juce::jmax (0.0f, h - 16.0f) });
    orvo::PathFactory::scalePath (arrow, { w - t + 10.0f, 10.0f, juce::jmax (0.0f, t - 20.0f), juce::jmax (0.0f, h - 20.0f) });
}

void DspNetworkGraph::BreadcrumbButton::mouseUp (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, true);

    juce::Component::SafePointer<DspNetworkGraph> graph (findParentComponentOfClass<DspNetworkGraph>());
    auto target = node;

    juce::MessageManager::callAsync ([graph, target]
    {
        if (graph != nullptr && target != nullptr)
            graph->setCurrentRootNode (target.get(), true);
    });
}

void DspNetworkGraph::BreadcrumbButton::mouseDrag (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, false);
}

//==============================================================================
DspNetworkGraph::RootUndoButtons::RootUndoButtons (DspNetworkGraph& graphToControl)
    : graph (graphToControl)
{
    undoButton = std::make_unique<orvo::OrvoShapeButton> ("undo", this, *this);
    redoButton = std::make_unique<orvo::OrvoShapeButton> ("redo", this, *this);
    addAndMakeVisible (*undoButton);
    addAndMakeVisible (*redoButton);

    graph.addMouseListener (this, true);
    graph.getRootUndoManager().addChangeListener (this);
}

DspNetworkGraph::RootUndoButtons::~RootUndoButtons()
{
    graph.getRootUndoManager().removeChangeListener (this);
    graph.removeMouseListener (this);
}

juce::Path DspNetworkGraph::RootUndoButtons::createPath (const juce::String& name)
{
    // A curved arrow pointing right; undo shows it turned around.
    juce::Path p;
    p.startNewSubPath (2.0f, 14.0f);
    p.quadraticTo (2.0f, 6.0f, 12.0f, 6.0f);
    p.lineTo (12.0f, 2.0f);
    p.lineTo (20.0f, 9.0f);
    p.lineTo (12.0f, 16.0f);
    p.lineTo (12.0f, 12.0f);
    p.quadraticTo (6.0f, 12.0f, 2.0f, 14.0f);
    p.closeSubPath();

    if (name == "undo")
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi, 11.0f, 9.0f));

    return p;
}

void DspNetworkGraph::RootUndoButtons::buttonClicked (juce::Button* b)
{
    if (b == undoButton.get())
        graph.getRootUndoManager().undo();
    else if (b == redoButton.get())
        graph.getRootUndoManager().redo();
}

void DspNetworkGraph::RootUndoButtons::mouseDown (const juce::MouseEvent& e)
{
    const auto flags = e.mods.getRawFlags();

    // The mouse's own back and forward buttons; triggerClick delivers the click later.
    if ((flags & 0x80) != 0)
        undoButton->triggerClick();
    else if ((flags & 0x100) != 0)
        redoButton->triggerClick();
}

void DspNetworkGraph::RootUndoButtons::resized()
{
    auto area = getLocalBounds().reduced (4);
    auto& um = graph.getRootUndoManager();

    undoButton->setBounds (area.removeFromLeft (area.getWidth() / 2).reduced (3));
    redoButton->setBounds (area.reduced (3));

    undoButton->setEnabled (um.canUndo());
    redoButton->setEnabled (um.canRedo());
    undoButton->setTooltip (um.getUndoDescription());
    redoButton->setTooltip (um.getRedoDescription());
}

} // namespace lattix
