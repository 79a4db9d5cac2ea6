#pragma once

#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/DefaultParameterNodeComponent.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "tests/lattix/core/support/ScopedMessageRecorder.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/MessageLoop.h"

namespace edtest
{

using nettest::makeNetwork;
using nettest::makeNode;

/** Counts the repaints of a whole component; it works without a window, where repaint()
    otherwise leaves no trace. The component must be visible. Installed with `install`, which
    leaves out the repaint that installing it causes.
*/
struct WholeRepaintCounter  : public juce::CachedComponentImage
{
    static WholeRepaintCounter& install (juce::Component& c)
    {
        auto* counter = new WholeRepaintCounter();
        c.setCachedComponentImage (counter);
        counter->wholeRepaints = 0;
        return *counter;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++wholeRepaints;
        offMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override  { return true; }
    void releaseResources() override {}

    int wholeRepaints = 0;
    bool offMessageThread = false;
};

/** A network built from a root tree, shown in a graph view.

    The message windows shown while it lives are answered and kept in `messages`: a stored
    node that can't be built reports itself in a modal window, which in a test process
    nobody would ever click.
*/
struct GraphRig
{
    explicit GraphRig (juce::ValueTree rootTree)
    {
        network = holder.getOrCreate (makeNetwork ("net", rootTree));
        graph = std::make_unique<lattix::DspNetworkGraph> (network);
    }

    lattix::NodeBase* node (const char* id) const          { return network->findNodeById (id); }
    lattix::NodeComponent* component (const char* id) const { return graph->findNodeComponent (node (id)); }

    /** The component's bounds in graph coordinates. */
    juce::Rectangle<int> boundsInGraph (const char* id) const
    {
        auto* c = component (id);
        return graph->getLocalArea (c->getParentComponent(), c->getBounds());
    }

    /** The message loop until the pending rebuild ran. */
    void settle()                                           { orvo::testing::runMessageLoopFor (30); }

    nettest::ScopedMessageRecorder messages;
    nettest::TestNetworkHolder holder;
    lattix::DspNetwork* network = nullptr;
    std::unique_ptr<lattix::DspNetworkGraph> graph;
};

/** A gain node (linear -100..0 range) in a chain, with undo on; its first knob is laid out
    100 x 72 at the origin of its node component.
*/
struct KnobRig  : public GraphRig
{
    KnobRig() : GraphRig (makeNode ("container.chain", "net", { nettest::makeLinearGain ("g") }))
    {
        network->setUndoEnabled (true);
        nodeComponent = dynamic_cast<lattix::DefaultParameterNodeComponent*> (component ("g"));

        if (nodeComponent != nullptr)
        {
            knob = nodeComponent->getSlider (0);
            knob->setBounds (0, 0, 100, 72);   // room for the knob, whatever the node's box
        }
    }

    juce::ValueTree gainTree() const    { return knob->getParameterTree(); }

    lattix::DefaultParameterNodeComponent* nodeComponent = nullptr;
    lattix::ParameterSlider* knob = nullptr;
};

/** A left-button mouse event on the component at a local position. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now, 1, dragged };
}

inline juce::Image paint (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

} // namespace edtest
