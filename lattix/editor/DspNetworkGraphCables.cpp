/*
 * Paints the cables of the node graph on top of its child components and works out where they
 * start and end. On every paint, paintOverChildren gathers the visible knobs, outputs and headers
 * into lists and runs its numbered steps over them; getConnectionPoint turns a component into a
 * cable end in graph coordinates. The order matters: steps 5 to 7 record the knobs they reached,
 * which step 9 uses to dot the rest and paintCrumbCables to draw cables from outside the shown
 * root. Hover highlights also pass from step to step. lastDragMouse carries the dragged cable's
 * position from one paint to the next.
 */
#include "lattix/editor/DspNetworkGraph.h"

#include "lattix/core/InterpretedCableNode.h"
#include "lattix/core/MacroParameter.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/editor/CablePainter.h"
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/DspNetworkGraphBreadcrumbButton.h"
#include "lattix/editor/DynamicCableEditor.h"
#include "lattix/editor/LockedContainerExtraComponent.h"
#include "lattix/editor/MacroParameterSlider.h"
#include "lattix/editor/MultiOutputDragSource.h"
#include "lattix/editor/ModulationSourceBaseComponent.h"
#include "lattix/editor/ParameterSlider.h"

namespace lattix
{

namespace
{
const juce::Colour hoverGrey (0xffaaaaaa);
const juce::Colour hoverRed (0xffff0000);
const juce::Colour inactiveGrey (0xff808080);
const juce::Colour bypassGreen (0xff90ffb1);
const juce::Colour refusedRed (0xffbb3434);

// Walks depth first and adds a parent before its children. A hidden component ends its whole
// branch, because isVisible() reports just a component's own flag and its children may still be
// flagged visible. The list isn't cleared, so calls for several children add up in one list. T may
// be an interface that is no juce::Component, as the match is a dynamic_cast.
template <typename T>
void collectShowing (juce::Component& c, juce::Array<T*>& list)
{
    if (! c.isVisible())
        return;

    if (auto* t = dynamic_cast<T*> (&c))
        list.add (t);

    for (auto* child : c.getChildren())
        collectShowing (*child, list);
}

NodeBase* getSliderNode (ParameterSlider* s)
{
    auto* p = s->getParameter();
    return p != nullptr ? p->getParentNode() : nullptr;
}

bool isHovered (juce::Component* c)
{
    return c->isMouseOver (true);
}

/** The node of an output list: its own, else that of the node component it sits in. */
NodeBase* getOutputNode (MultiOutputDragSource* m)
{
    if (auto* n = m->getNode())
        return n;

    if (auto* c = dynamic_cast<juce::Component*> (m))
        if (auto* nc = c->findParentComponentOfClass<NodeComponent>())
            return nc->getNode();

    return nullptr;
}
} // namespace

// Gives a 6 by 6 rectangle in graph coordinates, centred on the component's width unless its
// circleOffsetX and circleOffsetY properties shift it. With atTop it starts a fixed 64 below the
// top edge, whatever the component's height; otherwise it starts at the bottom edge. A knob 48
// wide without offsets gets x = 24 - 3 = 21 and y = 64, before the conversion to graph space. A
// null component, or one outside a graph, yields an empty rectangle at the origin.
juce::Rectangle<float> DspNetworkGraph::getConnectionPoint (juce::Component* c, bool atTop)
{
    if (c == nullptr)
        return {};

    // findParentComponentOfClass starts at the parent, so the graph itself has to be tried first.
    auto* graph = dynamic_cast<DspNetworkGraph*> (c);

    if (graph == nullptr)
        graph = c->findParentComponentOfClass<DspNetworkGraph>();

    if (graph == nullptr)
        return {};

    const auto offsetX = (double) c->getProperties().getWithDefault ("circleOffsetX", 0.0);
    const auto offsetY = (double) c->getProperties().getWithDefault ("circleOffsetY", 0.0);
    const auto base = atTop ? 64.0 : (double) c->getHeight();

    juce::Rectangle<int> r (juce::roundToInt (c->getWidth() * 0.5 - 3.0 + offsetX), juce::roundToInt (base + offsetY), 6, 6);
    return graph->getLocalArea (c, r).toFloat();
}

// Spreads the hues from 0.2 to just short of 0.8 for indexes below numOutputs: three outputs get
// 0.2, 0.4 and 0.6. Zero outputs return early, ahead of the division.
juce::Colour DspNetworkGraph::getOutputColour (int index, int numOutputs)
{
    if (numOutputs == 0)
        return juce::Colours::black;

    return juce::Colour::fromHSV (0.2f + 0.6f * (float) index / (float) numOutputs, 0.3f, 1.0f, 1.0f);
}

// A fold hides the node itself along with everything inside it, so the walk begins at n and climbs
// to the top. Null counts as visible, so a caller that goes on to use the node must test it
// separately.
bool DspNetworkGraph::isNodeVisible (const NodeBase* n)
{
    for (; n != nullptr; n = n->getParentNode())
        if ((bool) n->getValueTree().getProperty ("Folded", false))
            return false;

    return true;
}

//==============================================================================
void DspNetworkGraph::paintOverChildren (juce::Graphics& g)
{
    const auto anyButtonDown = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    // highlightAlpha is used only while showCables is off: it lifts a hovered cable from 0.1 to
    // 0.5, or to 0.6 with a button held.
    const auto highlightAlpha = anyButtonDown ? 0.6f : 0.5f;
    const auto cableAlpha = showCables ? 1.0f : 0.1f;

    // 1. The bar above a shown sub-root.
    if (! isShowingRootNode())
    {
        auto bar = getLocalBounds().removeFromTop (60);
        bar = bar.withSizeKeepingCentre (juce::jmax (0, bar.getWidth() - 4), juce::jmax (0, bar.getHeight() - 4));
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.fillRoundedRectangle (bar.toFloat(), 3.0f);
    }

    juce::Array<ParameterSlider*> sliders;
    juce::Array<ModulationSourceBaseComponent*> modSources;
    juce::Array<NodeComponent::Header*> headers;
    juce::Array<LockedContainerExtraComponent*> lockedContainers;
    juce::Array<MultiOutputDragSource*> multiOutputs;
    juce::Array<cable::dynamic::editor*> cableEditors;
    // The walk starts below the graph, which is itself visible wherever it is painted.
    for (auto* child : getChildren())
    {
        collectShowing (*child, sliders);
        collectShowing (*child, modSources);
        collectShowing (*child, headers);
        collectShowing (*child, lockedContainers);
        collectShowing (*child, multiOutputs);
        collectShowing (*child, cableEditors);
    }

    // 2. While a cable is dragged everything but the knobs dims.
    if (const auto overlayAlpha = dragOverlay.getAlpha(); overlayAlpha != 0.0f)
    {
        // The knobs are cut out of the clip region so that the fill below can't cover them;
        // restoring the state at the end of this block gives the later cables the full clip again.
        juce::Graphics::ScopedSaveState sss (g);

        for (auto* s : sliders)
        {
            auto b = getLocalArea (s->getParentComponent(), s->getBounds());
            g.excludeClipRegion (b.reduced (1));
        }

        g.setColour (juce::Colour (0xff1d1d1d).withAlpha (std::pow (overlayAlpha, 1.5f) * 0.4f));
        g.fillAll();
    }

    // 3. A drag's cable from its source to the drag image under the mouse.
    {
        juce::Array<ContainerComponent*> dragContainers;

        for (auto* child : getChildren())
            collectShowing (*child, dragContainers);

        const auto mouse = getMouseXYRelative().toFloat();

        for (auto* c : dragContainers)
        {
            if (auto* source = c->getCurrentDragSource())
            {
                const auto start = getConnectionPoint (source, false);
                // withPosition keeps the 6 by 6 size but puts the top left corner, not the centre,
                // at the mouse.
                paintCable (g, start, start.withPosition (mouse), juce::Colours::white, 0.6f, hoverGrey, false, true, {});
            }
        }
    }

    // Steps 5 to 7 add each knob they draw a cable to. Step 9 reads connectedTargets and step 12
    // reads drawnTargets, so a new kind of cable has to fill both, or its knobs may get an extra
    // dot or a second cable from a crumb.
    juce::Array<ParameterSlider*> connectedTargets, drawnTargets;

    const auto holeFor = [] (juce::Component* target) { return isHovered (target) ? hoverRed : hoverGrey; };

    // 4. With faint cables, the hovered source and the cable chain behind it stay bright.
    juce::Array<Parameter*> macroHover;
    juce::Array<ModulationSourceBaseComponent*> modHover;
    juce::Array<MultiOutputDragSource*> multiHover;

    const auto addMacroHover = [&] (juce::Component* c)
    {
        if (auto* m = dynamic_cast<MacroParameterSlider*> (c) != nullptr ? dynamic_cast<MacroParameterSlider*> (c)
                                                                          : c->findParentComponentOfClass<MacroParameterSlider>())
            macroHover.addIfNotAlreadyThere (m->slider.getParameter());
        else if (auto* knob = dynamic_cast<ParameterSlider*> (c) != nullptr ? dynamic_cast<ParameterSlider*> (c)
                                                                             : c->findParentComponentOfClass<ParameterSlider>())
            macroHover.addIfNotAlreadyThere (knob->getParameter());
    };

    // a hovered target that is a cable node passes the highlight on to its own outputs
    const auto followCableChain = [&] (ParameterSlider* target)
    {
        // A driven knob that is itself a macro adds its own parameter, so that the cables it feeds
        // can light up as well. What step 5 adds to modHover and multiHover is read later by steps
        // 6 and 7, which is how the highlight travels along a chain within one paint.
        if (auto* m = target->findParentComponentOfClass<MacroParameterSlider>())
            macroHover.addIfNotAlreadyThere (m->slider.getParameter());

        auto* n = getSliderNode (target);

        if (dynamic_cast<InterpretedCableNode*> (n) == nullptr)
            return;

        if (auto* nc = findNodeComponent (n))
        {
            juce::Array<ModulationSourceBaseComponent*> mods;
            juce::Array<MultiOutputDragSource*> outputs;
            collectShowing (*nc, mods);
            collectShowing (*nc, outputs);
            modHover.addArray (mods);
            multiHover.addArray (outputs);
        }
    };

    if (! showCables)
    {
        // With showCables on the hover lists stay empty, and the tests that read them check
        // showCables as well. The component under the mouse may belong to another window or panel,
        // hence the test that it is the graph or lies inside it.
        if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        {
            if (under == this || isParentOf (under))
            {
                addMacroHover (under);

                if (auto* m = dynamic_cast<ModulationSourceBaseComponent*> (under))
                    modHover.add (m);

                if (auto* o = dynamic_cast<MultiOutputDragSource*> (under))
                    multiHover.add (o);
            }
        }
    }

    // 5. Macro parameters and the knobs they drive.
    for (auto* source : sliders)
    {
        auto* sourceParameter = source->getParameter();

        if (sourceParameter == nullptr)
            continue;

        // Runs before the macro test below, so ordinary knobs get their marker too. In probe mode
        // an unmarked knob's dot has alpha 0.05 and a marked one's 0.35; outside it only marked
        // knobs get a dot, at 0.3. A knob of 48 by 48 leaves a side of 17 and so a dot 13 across.
        if (probeMode || sourceParameter->isMarked)
        {
            const auto b = getLocalArea (source->getParentComponent(), source->getBounds()).toFloat().reduced (1.0f);
            auto base = 0.0f;

            if (probeMode)
            {
                g.setColour (juce::Colours::white.withAlpha (0.06f));
                g.fillRoundedRectangle (b, 5.0f);
                base = 0.05f;
            }

            const auto side = juce::jmin (b.getWidth(), 17.0f);
            const juce::Rectangle<float> icon (b.getRight() - side + 2.0f, b.getY() + 2.0f, side - 4.0f, juce::jmin (b.getHeight(), 17.0f) - 4.0f);
            g.setColour (juce::Colours::white.withAlpha (base + (sourceParameter->isMarked ? 0.3f : 0.0f)));
            g.fillEllipse (icon);
        }

        auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (sourceParameter);

        if (macro == nullptr)
            continue;

        const auto macroHovered = ! showCables && macroHover.contains (sourceParameter);

        for (auto* target : sliders)
        {
            auto* targetParameter = target->getParameter();

            if (target == source || targetParameter == nullptr || ! isNodeVisible (getSliderNode (target)))
                continue;

            bool connected = false;

            for (auto c : macro->getConnectionTree())
                connected = connected || targetParameter->matchesConnection (c);

            if (! connected)
                continue;

            connectedTargets.addIfNotAlreadyThere (target);

            if (macroHovered)
                followCableChain (target);

            auto alpha = macroHovered ? highlightAlpha : cableAlpha;

            // Pointing at the driven knob lights its cable as well, and isMouseOverOrDragging
            // keeps it lit while that knob is being turned with the mouse off it.
            if (! showCables && target->isMouseOverOrDragging (true))
                alpha = highlightAlpha;

            paintCable (g, getConnectionPoint (source, true), getConnectionPoint (target, true), getNodeColourFor (target, juce::Colours::white),
                        alpha, holeFor (target), false, true, {});
            drawnTargets.addIfNotAlreadyThere (target);
        }
    }

    // 6. The outputs of output lists, each in its own colour.
    for (auto* source : multiOutputs)
    {
        auto* sourceComponent = dynamic_cast<juce::Component*> (source);

        if (sourceComponent == nullptr || ! isNodeVisible (getOutputNode (source)))
            continue;

        const auto hovered = ! showCables && multiHover.contains (source);
        const auto colour = getOutputColour (source->getOutputIndex(), source->getNumOutputs());

        for (auto* target : sliders)
        {
            if (! isNodeVisible (getSliderNode (target)) || ! source->isConnectedTo (target))
                continue;

            connectedTargets.addIfNotAlreadyThere (target);

            if (hovered)
                followCableChain (target);

            const auto alpha = (hovered || (! showCables && isHovered (target))) ? highlightAlpha : cableAlpha;
            paintCable (g, getConnectionPoint (sourceComponent, false), getConnectionPoint (target, true), colour, alpha, holeFor (target), false, true, {});
            drawnTargets.addIfNotAlreadyThere (target);
        }
    }

    // 7. Modulation outputs and their targets.
    for (auto* source : modSources)
    {
        auto* sourceNode = source->getSourceNodeFromParent();

        if (sourceNode == nullptr || ! isNodeVisible (sourceNode))
            continue;

        const auto hovered = ! showCables && modHover.contains (source);
        const auto colour = getNodeColourFor (source, juce::Colour (0xffbe952c));

        for (auto t : sourceNode->getValueTree().getChildWithName ("ModulationTargets"))
        {
            for (auto* target : sliders)
            {
                auto* n = getSliderNode (target);

                // Targets are stored as IDs, so a knob matches only if both its node's ID and its
                // own parameter ID agree. The first match ends the search for this entry.
                if (n == nullptr || ! isNodeVisible (n) || n->getId() != t["NodeId"].toString()
                    || target->getParameterTree()["ID"].toString() != t["ParameterId"].toString())
                    continue;

                connectedTargets.addIfNotAlreadyThere (target);

                if (hovered)
                    followCableChain (target);

                const auto alpha = (hovered || (! showCables && isHovered (target))) ? highlightAlpha : cableAlpha;
                const auto hole = holeFor (target);
                paintCable (g, getConnectionPoint (source, false), getConnectionPoint (target, true), colour, alpha, hole, false, true, {});
                drawnTargets.addIfNotAlreadyThere (target);
                paintCloneFanOut (g, *source, *sourceNode, *target, colour, alpha, hole, sliders);
                break;
            }
        }
    }

    // 8. Dynamic bypass: from the source to above the header's power button.
    for (auto* header : headers)
    {
        auto* nc = header->findParentComponentOfClass<NodeComponent>();
        auto* n = nc != nullptr ? nc->getNode() : nullptr;

        if (n == nullptr || ! isNodeVisible (n))
            continue;

        const auto sourceText = n->getDynamicBypassSource (false);

        if (sourceText.isEmpty())
            continue;

        // The top point starts 64 below the header's upper edge; taking back 60 leaves it 4 below
        // that edge at normal scale, plus any circleOffsetY.
        const auto end = getConnectionPoint (header, true).translated (0.0f, -60.0f);
        const auto fallback = n->isBypassed() ? inactiveGrey : bypassGreen.withAlpha (0.8f);
        const auto hole = isHovered (header) ? hoverRed : hoverGrey;

        // The text has three forms. "a.b" names parameter b of node a; "a[2]" names the output
        // with index 2 of node a; anything else is taken whole as the ID of a modulation source's
        // node. The dot is tested first, so text with both signs is read as a parameter.
        if (sourceText.containsChar ('.'))
        {
            const auto nodeId = sourceText.upToFirstOccurrenceOf (".", false, false);
            const auto parameterId = sourceText.fromFirstOccurrenceOf (".", false, false);

            for (auto* s : sliders)
            {
                auto* sn = getSliderNode (s);

                if (sn != nullptr && isNodeVisible (sn) && sn->getId() == nodeId && s->getParameterTree()["ID"].toString() == parameterId)
                {
                    paintCable (g, getConnectionPoint (s, true), end, getNodeColourFor (s, fallback), cableAlpha, hole, false, true, {});
                    break;
                }
            }
        }
        else if (sourceText.containsChar ('['))
        {
            const auto nodeId = sourceText.upToFirstOccurrenceOf ("[", false, false);
            const auto index = sourceText.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false).getIntValue();

            for (auto* m : multiOutputs)
            {
                auto* sn = getOutputNode (m);

                if (sn != nullptr && isNodeVisible (sn) && sn->getId() == nodeId && m->getOutputIndex() == index)
                    paintCable (g, getConnectionPoint (dynamic_cast<juce::Component*> (m), false), end, fallback, cableAlpha, hole, false, true, {});
            }
        }
        else
        {
            for (auto* m : modSources)
            {
                auto* sn = m->getSourceNodeFromParent();

                if (sn != nullptr && sn->getId() == sourceText)
                {
                    paintCable (g, getConnectionPoint (m, false), end, getNodeColourFor (m, fallback), cableAlpha, hole, false, true, {});
                    break;
                }
            }
        }
    }

    // 9. Knobs driven by a source that is not shown get a dot.
    for (auto* s : sliders)
    {
        if (! (bool) s->getParameterTree().getProperty ("Automated", false) || connectedTargets.contains (s))
            continue;

        if (auto* n = getSliderNode (s))
            if ((bool) n->getValueTree().getProperty ("Folded", false))
                continue;

        const auto hovered = isHovered (s);
        g.setColour (hovered ? hoverRed : juce::Colours::white);
        g.fillEllipse (getConnectionPoint (s, true));

        if (hovered)
        {
            auto* p = s->getParameter();
            auto sourceTree = p->getConnectionSourceTree (false);

            // The connection lies somewhere inside its source node's tree, so this climbs to the
            // nearest Node; with none above it, the tree ends up invalid.
            while (sourceTree.isValid() && ! sourceTree.hasType ("Node"))
                sourceTree = sourceTree.getParent();

            if (auto* net = getNetwork())
            {
                // Climbs from the source node to the nearest one that has a component in this
                // graph and tints that, so a source that isn't on screen still points to where it
                // lies.
                for (auto* n = net->findNodeForTree (sourceTree, false); n != nullptr; n = n->getParentNode())
                {
                    if (auto* nc = findNodeComponent (n))
                    {
                        g.setColour (hoverRed.withAlpha (0.2f));
                        g.fillRect (getLocalArea (nc->getParentComponent(), nc->getBounds()));
                        break;
                    }
                }
            }

            break;
        }
    }

    // 10. Each send to every receive that reads its cable.
    for (auto* send : cableEditors)
    {
        auto* sendNode = send->getObject();

        if (sendNode == nullptr || ! send->isSend() || ! isNodeVisible (sendNode))
            continue;

        const auto colour = getNodeColourFor (send, juce::Colours::white);

        for (auto* receive : cableEditors)
        {
            // All pairs are tested, since one send may feed several receives. An editor without an
            // object passes the fold test, as null counts as visible.
            if (! isNodeVisible (receive->getObject()) || ! receive->isListeningTo (*send))
                continue;

            auto alpha = cableAlpha;

            if (! showCables && (isHovered (send) || isHovered (receive)))
                alpha = highlightAlpha;

            paintCable (g, getConnectionPoint (send, false), getConnectionPoint (receive, false), colour, alpha, holeFor (receive),
                        false, true, {});
        }
    }

    // 11. Connections into a locked container end at the container's pin.
    for (auto* locked : lockedContainers)
    {
        auto* container = locked->getContainerNode();

        if (container == nullptr || (bool) container->getValueTree().getProperty ("Folded", false))
            continue;

        const auto end = getConnectionPoint (locked, false);

        // the tree may have changed since the container was shown
        locked->collectExternalConnections();

        for (const auto& c : locked->getExternalConnections())
        {
            // The colour comes from the node the connection leads to, and stays white if that node
            // isn't found or its colour is transparent.
            auto colour = juce::Colours::white;

            if (auto* net = getNetwork())
                if (auto* target = net->findNodeById (c["NodeId"].toString()))
                    if (! target->getColour().isTransparent())
                        colour = target->getColour();

            // The grandparent tells the kind of source, because a connection sits in a list under
            // its owner. A Parameter there means a knob drives it; otherwise modulation sources
            // are tried first and output lists only if none of them matched.
            if (c.getParent().getParent().hasType ("Parameter"))
            {
                for (auto* s : sliders)
                {
                    if (c.isAChildOf (s->getParameterTree()))
                    {
                        paintCable (g, getConnectionPoint (s, true), end, colour, 0.5f, hoverGrey, false, true, {});
                        break;
                    }
                }
            }
            else
            {
                bool drawn = false;

                for (auto* m : modSources)
                {
                    auto* sn = m->getSourceNodeFromParent();

                    if (sn != nullptr && c.isAChildOf (sn->getValueTree()))
                    {
                        paintCable (g, getConnectionPoint (m, false), end, colour, 0.5f * cableAlpha, hoverGrey, false, true, {});
                        drawn = true;
                        break;
                    }
                }

                // an output of a list: the connection's parent sits at the output's index
                const auto outputIndex = c.getParent().getParent().indexOf (c.getParent());

                // An output must belong to the node whose tree holds the connection and also have
                // the matching index: if the connection's parent is the third child of its own
                // parent, only output 2 fits.
                for (auto* m : multiOutputs)
                {
                    auto* sn = getOutputNode (m);

                    if (drawn || sn == nullptr || ! c.isAChildOf (sn->getValueTree()) || m->getOutputIndex() != outputIndex)
                        continue;

                    paintCable (g, getConnectionPoint (dynamic_cast<juce::Component*> (m), false), end,
                                getOutputColour (m->getOutputIndex(), m->getNumOutputs()), 0.5f * cableAlpha, hoverGrey, false, true, {});
                    break;
                }
            }
        }
    }

    // 12. Knobs fed from outside the shown root: the cable comes from the crumb of the
    // container that holds the source.
    if (! isShowingRootNode())
        paintCrumbCables (g, sliders, drawnTargets, cableAlpha, highlightAlpha);

    // 13. The cable of a connection drag.
    if (anyButtonDown && isMouseOverOrDragging (true))
    {
        auto mouse = juce::Desktop::getInstance().getMainMouseSource();

        if (auto* under = mouse.getComponentUnderMouse())
        {
            // While a button is held, JUCE goes on reporting the pressed component as the one
            // under the mouse, so this climb finds the drag's source. What really lies beneath the
            // pointer comes from getComponentAt below.
            for (auto* c = under; c != nullptr && c != this; c = c->getParentComponent())
            {
                auto* dragger = dynamic_cast<MacroParameterSlider::Dragger*> (c);

                if (dynamic_cast<ModulationSourceBaseComponent*> (c) != nullptr || (dragger != nullptr && dragger->dragging))
                {
                    const auto pos = getLocalPoint (nullptr, mouse.getScreenPosition());
                    paintDraggedCable (g, *c, pos, getComponentAt (pos.roundToInt()));
                    break;
                }
            }
        }
    }
}

// Handles knobs whose source lies in a container above the shown root, where no source component
// is there to start a cable from. If A holds B, B holds the shown C and the source sits in B,
// crumbs ordered C, B, A give B: the connection isn't inside C, and the break stops before A,
// which contains it too. This relies on breadcrumbs having the order createCrumbs builds,
// innermost first.
void DspNetworkGraph::paintCrumbCables (juce::Graphics& g, const juce::Array<ParameterSlider*>& sliders,
                                        const juce::Array<ParameterSlider*>& drawnTargets, float cableAlpha, float highlightAlpha)
{
    auto* shownRoot = getCurrentRootNode();
    auto* net = getNetwork();

    if (shownRoot == nullptr || net == nullptr)
        return;

    const auto rootTree = shownRoot->getValueTree();

    for (auto* s : sliders)
    {
        auto* p = s->getParameter();

        if (p == nullptr || drawnTargets.contains (s) || ! (bool) s->getParameterTree().getProperty ("Automated", false))
            continue;

        // the remembered tree goes stale when its connection was removed or moved
        auto connection = p->getConnectionSourceTree (false);

        // A removed connection can still be a valid tree but has no parent, so both are tested
        // before asking again with true.
        if (! connection.isValid() || ! connection.getParent().isValid())
            connection = p->getConnectionSourceTree (true);

        if (! connection.isValid() || connection.isAChildOf (rootTree))
            continue;

        for (auto* crumb : breadcrumbs)
        {
            auto* crumbNode = crumb->getNode();

            if (crumbNode == nullptr || ! connection.isAChildOf (crumbNode->getValueTree()))
                continue;

            // The colours match those the earlier steps give the same kinds of source: the knob's
            // node colour for a Parameter, the colour by position for a SwitchTarget, otherwise
            // the source node's own. The second of four switch targets gets hue 0.2 + 0.6 * 1 / 4
            // = 0.35.
            const auto sourceKind = connection.getParent().getParent();
            auto colour = juce::Colours::transparentBlack;

            if (sourceKind.hasType ("Parameter"))
            {
                colour = getNodeColourFor (s, juce::Colours::white);
            }
            else if (sourceKind.hasType ("SwitchTarget"))
            {
                const auto targets = sourceKind.getParent();
                colour = getOutputColour (targets.indexOf (sourceKind), targets.getNumChildren());
            }
            else
            {
                auto nodeTree = connection;

                while (nodeTree.isValid() && ! nodeTree.hasType ("Node"))
                    nodeTree = nodeTree.getParent();

                if (auto* sourceNode = net->findNodeForTree (nodeTree, false))
                    colour = sourceNode->getColour();
            }

            const auto alpha = (! showCables && isHovered (s)) ? highlightAlpha : cableAlpha;
            paintCable (g, getConnectionPoint (crumb, false), getConnectionPoint (s, true), colour, alpha, hoverGrey, false, true, {});
            break;
        }
    }
}

// Adds the cables that follow from modulating a knob inside a clone. The nearest CloneNode above
// the target turns the parameter's tree into a path, and followPath looks that path up in each
// clone. With 8 clones of which 3 are in use, indexes 0 to 2 take the colour and 3 to 7 are grey.
// Nothing is drawn when the target isn't inside a CloneNode or the source lies inside the same
// one.
void DspNetworkGraph::paintCloneFanOut (juce::Graphics& g, juce::Component& source, NodeBase& sourceNode, ParameterSlider& target,
                                        juce::Colour colour, float alpha, juce::Colour hole, const juce::Array<ParameterSlider*>& sliders)
{
    CloneNode* clone = nullptr;

    for (auto* n = getSliderNode (&target); n != nullptr && clone == nullptr; n = n->getParentNode())
        clone = dynamic_cast<CloneNode*> (n);

    if (clone == nullptr || sourceNode.getValueTree().isAChildOf (clone->getValueTree()))
        return;

    // One faint cable to the same parameter in every clone; clones not in use are grey.
    const auto path = clone->getIndexPath (target.getParameterTree());
    const auto numInUse = clone->getNumClones();

    for (int i = 0; i < clone->getTotalNumClones(); ++i)
    {
        const auto tree = clone->followPath (path, i);

        if (! tree.isValid())
            continue;

        // ValueTree's == compares identity, not content, so clones with equal values aren't mixed
        // up.
        for (auto* s : sliders)
            if (s->getParameterTree() == tree)
                paintCable (g, getConnectionPoint (&source, false), getConnectionPoint (s, true), i < numInUse ? colour : inactiveGrey,
                            alpha * 0.1f, hole, false, true, {});
    }
}

// Draws the cable from the source to p, a point in graph coordinates. With no knob under the mouse
// it is white at alpha 0.3; over a knob it becomes opaque, red if the knob refuses the drag
// description, green and snapped to the knob if it accepts. The description is built first because
// acceptsConnection judges by it.
void DspNetworkGraph::paintDraggedCable (juce::Graphics& g, juce::Component& source, juce::Point<float> p,
                                         juce::Component* underMouse)
{
    juce::var description;
    auto start = getConnectionPoint (&source, false);

    if (auto* m = dynamic_cast<ModulationSourceBaseComponent*> (&source))
    {
        if (auto* n = m->getSourceNodeFromParent())
            description = ModulationSourceBaseComponent::createDragDescription (*n);
    }
    else if (auto* dragger = dynamic_cast<MacroParameterSlider::Dragger*> (&source))
    {
        description = dragger->createDragDescription();

        // Moves the start from the drag handle to the macro's knob, where step 5 starts the cable
        // once it is connected.
        if (auto* macro = dragger->findParentComponentOfClass<MacroParameterSlider>())
            start = getConnectionPoint (&macro->slider, true);
    }

    auto end = start.withCentre (p);
    auto colour = juce::Colours::white;
    auto hanging = false;
    auto alpha = 0.3f;

    ParameterSlider* slider = nullptr;

    for (auto* c = underMouse; c != nullptr && slider == nullptr; c = c->getParentComponent())
        slider = dynamic_cast<ParameterSlider*> (c);

    if (slider != nullptr)
    {
        alpha = 1.0f;

        if (slider->acceptsConnection (description))
        {
            // The cable snaps to the knob that would take it.
            colour = bypassGreen;
            end = getConnectionPoint (slider, true);
            hanging = true;
            // p moves along with the snap, because swing and lastDragMouse below are computed from
            // it.
            p = end.getCentre();
        }
        else
        {
            colour = refusedRed;
        }
    }

    // The swing is how far p has moved from the smoothed last position, so it must be taken before
    // that is updated. A jump in x from 100 to 200 gives 100, limited to 20, and stores 0.6 * 200
    // + 0.4 * 100 = 160; with the mouse at rest the next paints store 184 and 193.6, so the swing
    // dies away over several paints.
    juce::Point<float> swing (juce::jlimit (-20.0f, 20.0f, p.x - lastDragMouse.x), juce::jlimit (-20.0f, 20.0f, p.y - lastDragMouse.y));
    paintCable (g, start, end, colour, alpha, colour, false, hanging, swing);
    lastDragMouse = p * 0.6f + lastDragMouse * 0.4f;
}

} // namespace lattix
