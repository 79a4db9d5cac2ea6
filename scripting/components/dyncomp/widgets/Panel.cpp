/*
 * Wraps an inner border panel that is bound to one drawing handler for its whole life. A change of
 * handler therefore means a new inner panel, which createPanel builds and swaps in while keeping
 * the child components. The fallback handler marks the state: while ownHandler is set, each
 * repaint message looks for the script's handler, and once that is found the search ends.
 */
#include "scripting/components/dyncomp/widgets/Panel.h"

#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/StyleSheetLookAndFeel.h"

namespace orvo::dyncomp
{

Panel::Panel (Data::Ptr d, const juce::ValueTree& node)
    : Base (d, node)
{
    auto* handler = data->getDrawActionHandler (node);

    if (handler == nullptr)
    {
        // Stored before createPanel, which compares the handler with ownHandler to tell the two
        // cases apart.
        ownHandler = std::make_unique<DrawActions::Handler>();
        handler = ownHandler.get();
    }

    createPanel (handler);
    initialiseWrapperCSS();
}

Panel::~Panel()
{
    removeChildComponent (panel.get());
    panel = nullptr;
}

void Panel::createPanel (DrawActions::Handler* handler)
{
    auto newPanel = std::make_unique<BorderPanel> (handler);
    simple_css::ComponentStyleProperties::setCustomType (*newPanel, simple_css::Selector (simple_css::ElementType::Panel));

    // With a script's drawing handler the panel shows what the paint routine drew.
    newPanel->isUsingCustomImage = handler != ownHandler.get();

    // Null on the call from the constructor, when there is nothing to take over.
    if (panel != nullptr)
    {
        newPanel->getProperties() = panel->getProperties();
        simple_css::ComponentStyleProperties::invalidateCache (*newPanel);

        // Going backwards and inserting at the front keeps the order: from A, B, C, first C is
        // moved, then B before it, then A. It also keeps the remaining indices valid while
        // children leave the old panel.
        for (int i = panel->getNumChildComponents(); --i >= 0;)
        {
            auto* c = panel->getChildComponent (i);

            // Only dynamic components move; other children stay with the old panel.
            if (dynamic_cast<Base*> (c) != nullptr)
                newPanel->addChildComponent (c, 0);
        }

        removeChildComponent (panel.get());
    }

    panel = std::move (newPanel);

    // The wrapped widget is the first child.
    addAndMakeVisible (*panel, 0);
    panel->setBounds (getLocalBounds());
}

void Panel::onRefresh (Data::RefreshType type, bool recursive)
{
    if (type == Data::RefreshType::repaint && ownHandler != nullptr)
    {
        if (auto* handler = data->getDrawActionHandler (dataTree))
        {
            // The old panel still refers to ownHandler, so it is replaced first and the handler is
            // released afterwards.
            createPanel (handler);
            ownHandler = nullptr;
            updateColours();
        }
    }

    Base::onRefresh (type, recursive);
}

void Panel::resized()
{
    panel->setBounds (getLocalBounds());
}

void Panel::paintOverChildren (juce::Graphics& g)
{
    // Read from the node at each paint, so no copy has to be kept in step.
    const auto text = Data::toText (dataTree.getProperty ("text"));

    if (text.isEmpty())
        return;

    if (auto* laf = dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&getLookAndFeel()))
        laf->drawComponentText (g, text, false, panel.get());
}

} // namespace orvo::dyncomp
