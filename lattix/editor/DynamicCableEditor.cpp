/*
 * Lets a send and a receive node be joined by dragging one editor onto the other, and meters the
 * signal once they are joined. Connection queries and changes go through withVoices, which picks
 * the Access type for the node's voice count; that type then casts the node's object to a send or
 * receive. The editor stores no link of its own but reads it from the nodes, and only the meter's
 * visibility is kept, so applyConnectedState has to run after a change. The press that starts a
 * drag also highlights the editors that fit, and the release clears them.
 */
#include "lattix/editor/DynamicCableEditor.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/DynamicListEditor.h"
#include "lattix/editor/NodeComponent.h"
#include "lattix/nodes/routing/SendReceive.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix::cable::dynamic
{

namespace
{
/** The node's send or receive object for one voice count; null for other nodes. */
template <int NV>
struct Access
{
    // The static_cast is not checked at run time: the path decides the type, and NV has to match
    // the node's voice count, which withVoices sees to.
    static routing::send<NV>* getSend (NodeBase* n)
    {
        auto* i = dynamic_cast<WrapperNode*> (n);
        return i != nullptr && n->getPath() == "routing::send" ? static_cast<routing::send<NV>*> (i->getObjectPtr()) : nullptr;
    }

    static routing::receive<NV>* getReceive (NodeBase* n)
    {
        auto* i = dynamic_cast<WrapperNode*> (n);
        return i != nullptr && n->getPath() == "routing::receive" ? static_cast<routing::receive<NV>*> (i->getObjectPtr()) : nullptr;
    }

    static bool isConnected (NodeBase* n)
    {
        if (auto* s = getSend (n))
            return s->getDynamicCable().getConnectionText().isNotEmpty();

        // An unconnected receive points at its own cable, so any other source means it is
        // connected.
        if (auto* r = getReceive (n))
            return r->getSourceSlot().load() != &r->getOwnCable();

        return false;
    }

    static bool connect (NodeBase* sendNode, NodeBase* receiveNode)
    {
        auto* s = getSend (sendNode);
        auto* r = getReceive (receiveNode);

        if (s == nullptr || r == nullptr)
            return false;

        s->getDynamicCable().connect (*r);
        return true;
    }

    static bool disconnect (NodeBase* receiveNode)
    {
        auto* r = getReceive (receiveNode);

        if (r == nullptr)
            return false;

        // Loaded once, so that the test and the disconnect below act on the same cable.
        auto* source = r->getSourceSlot().load();

        if (source == &r->getOwnCable())
            return false;

        source->disconnect (*r);
        return true;
    }

    static bool isFedBy (NodeBase* receiveNode, NodeBase* sendNode)
    {
        auto* r = getReceive (receiveNode);
        auto* s = getSend (sendNode);
        return r != nullptr && s != nullptr && r->getSourceSlot().load() == &s->getCable();
    }

    // A send shows the peaks of its cable, a receive those of its source scaled by its feedback:
    // peaks of 0.8 and 0.6 at a feedback of 0.5 give 0.4 and 0.3. A source of another cable type
    // reads as silence.
    static std::array<float, 2> getLevels (NodeBase* n)
    {
        if (auto* s = getSend (n))
            return s->getDynamicCable().getPeakValues();

        if (auto* r = getReceive (n))
            if (auto* c = dynamic_cast<dynamic_cable<NV>*> (r->getSourceSlot().load()))
            {
                const auto g = r->getFeedback();
                const auto p = c->getPeakValues();
                return { g * p[0], g * p[1] };
            }

        return { 0.0f, 0.0f };
    }
};

// The Access object passed to f only carries its type, which the callers recover with decltype. A
// null node takes the one-voice branch, where the getters return null and the result is false or
// zero levels. Both branches must return the same type.
template <typename F>
auto withVoices (NodeBase* n, F&& f)
{
    if (n != nullptr && n->isPolyphonic())
        return f (Access<256>());

    return f (Access<1>());
}
} // namespace

editor::editor (NodeBase* sendOrReceive, orvo::PooledUIUpdater* updater)
    : LattixExtraComponent (sendOrReceive, updater),
      meter (0.0f, 0.0f, orvo::VuMeter::StereoHorizontal)
{
    meter.setColour (orvo::VuMeter::backgroundColour, juce::Colour (0xff383838));
    meter.setColour (orvo::VuMeter::ledColour, juce::Colour (0xffaaaaaa));
    // Lets presses on the meter reach the editor, so a drag or double click can start there too.
    meter.setInterceptsMouseClicks (false, false);
    addChildComponent (meter);

    parameter::ui::Factory f;
    icon = f.createPath ("drag");

    // Setting the size runs resized(), which scales the icon, so the path has to be loaded before
    // this.
    setSize (100, 18);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    applyConnectedState();
}

editor::~editor() = default;

bool editor::isSend() const
{
    auto* n = getObject();
    return n != nullptr && n->getPath() == "routing::send";
}

bool editor::isReceive() const
{
    auto* n = getObject();
    return n != nullptr && n->getPath() == "routing::receive";
}

bool editor::isConnected() const
{
    auto* n = getObject();
    return n != nullptr && withVoices (n, [n] (auto a) { return decltype (a)::isConnected (n); });
}

bool editor::isListeningTo (const editor& send) const
{
    auto* n = getObject();
    auto* s = send.getObject();

    // Both nodes are cast with the voice count of the receive, so a send with another count must
    // be turned away first.
    if (n == nullptr || s == nullptr || ! isReceive() || ! send.isSend() || n->isPolyphonic() != s->isPolyphonic())
        return false;

    return withVoices (n, [n, s] (auto a) { return decltype (a)::isFedBy (n, s); });
}

// The result is a plain new object that the caller has to take ownership of.
editor* editor::createFor (NodeBase* node, orvo::PooledUIUpdater* updater)
{
    if (node == nullptr || (node->getPath() != "routing::send" && node->getPath() != "routing::receive"))
        return nullptr;

    return new editor (node, updater);
}

void editor::applyConnectedState()
{
    meter.setVisible (isConnected());
    repaint();
}

bool editor::canConnectTo (const editor& other) const
{
    // Both comparisons are needed: a node that is neither kind differs from a send in isSend() but
    // not in isReceive(), so the pair is refused.
    return &other != this && getObject() != nullptr && other.getObject() != nullptr
           && (isSend() != other.isSend()) && (isReceive() != other.isReceive());
}

// The order decides what is reported: if rate and block size both differ, only the rate is
// returned, for example 44100 against 48000. Rates lose their fraction in the error values.
Error editor::compareSpecs (const PrepareSpecs& send, const PrepareSpecs& receive)
{
    if (send.numChannels != receive.numChannels)
        return { Error::ChannelMismatch, send.numChannels, receive.numChannels };

    if (send.sampleRate != receive.sampleRate)
        return { Error::SampleRateMismatch, (int) send.sampleRate, (int) receive.sampleRate };

    if (send.blockSize != receive.blockSize)
        return { Error::BlockSizeMismatch, send.blockSize, receive.blockSize };

    return {};
}

// The editors may come in either order, since the roles are sorted out below. Specs are not
// compared here; a mismatch only changes the outline colour during the drag.
bool editor::connect (editor& a, editor& b)
{
    if (! a.canConnectTo (b))
        return false;

    auto* sendNode = a.isSend() ? a.getObject() : b.getObject();
    auto* receiveNode = a.isSend() ? b.getObject() : a.getObject();

    // A cable joins only nodes of the same voice count.
    if (sendNode->isPolyphonic() != receiveNode->isPolyphonic())
        return false;

    const auto ok = withVoices (sendNode, [&] (auto acc) { return decltype (acc)::connect (sendNode, receiveNode); });
    // Both ends refresh, as each editor decides on its own whether its meter shows.
    a.applyConnectedState();
    b.applyConnectedState();
    return ok;
}

// Works from the receive's side only and returns false for a send or an unconnected receive. The
// meter is left as it is, so callers follow up with applyConnectedState().
bool editor::disconnect()
{
    auto* n = getObject();

    if (n == nullptr || ! isReceive())
        return false;

    return withVoices (n, [n] (auto a) { return decltype (a)::disconnect (n); });
}

void editor::timerCallback()
{
    auto* n = getObject();

    if (n == nullptr)
        return;

    const auto levels = withVoices (n, [n] (auto a) { return decltype (a)::getLevels (n); });
    meter.setPeak (levels[0], levels[1]);
}

void editor::resized()
{
    auto b = getLocalBounds();
    // At the default 100 x 18 the meter gets 68 x 16 pixels at (16, 1), leaving room for the icon
    // on either side.
    meter.setBounds (b.reduced (15, 0).reduced (1));

    const auto side = (float) getHeight();
    const auto send = isSend();
    // The handle of a send sits at the right end, that of a receive at the left.
    iconArea = send ? juce::Rectangle<float> ((float) getWidth() - side, 0.0f, side, side)
                    : juce::Rectangle<float> (0.0f, 0.0f, side, side);
    orvo::PathFactory::scalePath (icon, iconArea.reduced (2.0f));

    // the pin sits on the icon's centre: 41 (or -41) from the middle at the default width,
    // and still on the icon when a wide node box stretches the editor
    getProperties().set ("circleOffsetX", (double) iconArea.getCentreX() - getWidth() * 0.5);
    getProperties().set ("circleOffsetY", -11.5);
}

void editor::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto corner = b.getHeight() / 2.0f;

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawRoundedRectangle (b.reduced (0.5f), corner, 1.0f);
    g.fillPath (icon);

    if (! meter.isVisible())
    {
        g.setFont (orvo::LatoFonts::getBold (12.0f));
        // The hidden meter still has its bounds, so the hint takes its place and names the
        // opposite kind.
        g.drawText (juce::String ("Drag to ") + (isSend() ? "receive" : "send"), meter.getBounds(), juce::Justification::centred);
    }

    if (draggedOver)
    {
        g.setColour (lastCompatibility.code != Error::OK ? juce::Colour (0xffff0000) : juce::Colour (0xff90ffb1));
        g.drawRoundedRectangle (b.reduced (0.5f), corner, 1.0f);
    }
}

void editor::paintOverChildren (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto corner = b.getHeight() / 2.0f;

    if (highlighted)
    {
        g.setColour (juce::Colour (0xff90ffb1).withAlpha (0.1f));
        g.fillRoundedRectangle (b, corner);
    }

    // The red tint marks a receive that a right click or double click would disconnect. It is
    // drawn here so that it also covers the meter.
    if (isMouseOverOrDragging (true) && isReceive() && isConnected())
    {
        g.setColour (juce::Colours::red.withAlpha (0.2f));
        g.fillRoundedRectangle (b, corner);
    }
}

// The climb goes on after a match, so the outermost node component that is a drag container wins.
// With nested containers a drag can then reach editors outside the inner one.
juce::Component* editor::findDragContainer() const
{
    juce::Component* found = nullptr;

    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<NodeComponent*> (c) != nullptr && dynamic_cast<juce::DragAndDropContainer*> (c) != nullptr)
            found = c;

    return found;
}

void editor::setHighlightsUnder (juce::Component* container, bool on)
{
    if (container == nullptr)
        return;

    // A std::function, because the lambda has to call itself to walk the whole subtree. With on
    // set to false every editor found loses its highlight, whether or not it fits.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* e = dynamic_cast<editor*> (child))
            {
                e->highlighted = on && e->canConnectTo (*this);
                e->repaint();
            }

            visit (*child);
        }
    };

    visit (*container);
}

void editor::repaintGraph()
{
    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

void editor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (disconnect())
        {
            applyConnectedState();
            repaintGraph();
        }

        // A right click never starts a drag, even when there was nothing to disconnect.
        return;
    }

    auto* container = findDragContainer();

    if (auto* dnd = dynamic_cast<juce::DragAndDropContainer*> (container))
    {
        const auto n = juce::roundToInt (28.0 * juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale);
        // A cleared image keeps JUCE from drawing a snapshot of the editor under the mouse. Its
        // side is 28 times the display scale, so 42 pixels at 1.5, and at least 1.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, n), juce::jmax (1, n), true);
        // The description stays empty, as drop targets recognise the drag by its source component.
        dnd->startDragging (juce::var(), this, juce::ScaledImage (image, 1.0), false, nullptr, nullptr);
        repaintGraph();
        setHighlightsUnder (container, true);
    }
}

void editor::mouseDrag (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, false);
    repaintGraph();
}

void editor::mouseUp (const juce::MouseEvent& e)
{
    setHighlightsUnder (findDragContainer(), false);
    orvo::ZoomableViewport::checkDragScroll (e, true);
    repaintGraph();
}

void editor::mouseDoubleClick (const juce::MouseEvent&)
{
    if (isReceive() && disconnect())
        repaintGraph();

    // Runs for a send as well, where a double click disconnects nothing and just refreshes the
    // meter's visibility.
    applyConnectedState();
}

// JUCE sends the drag callbacks below only to targets that accept here, so sources that are not
// editors, or are of the same kind, are ignored.
bool editor::isInterestedInDragSource (const SourceDetails& details)
{
    auto* other = dynamic_cast<editor*> (details.sourceComponent.get());
    return other != nullptr && canConnectTo (*other);
}

void editor::itemDragEnter (const SourceDetails& details)
{
    draggedOver = true;

    // Passing canConnectTo also guarantees that both nodes exist before their specs are read.
    if (auto* other = dynamic_cast<editor*> (details.sourceComponent.get()); other != nullptr && canConnectTo (*other))
    {
        // Either end may be the one dragged, so the roles are sorted first to keep the send's
        // values ahead of the receive's in the error.
        auto* sendNode = isSend() ? getObject() : other->getObject();
        auto* receiveNode = isSend() ? other->getObject() : getObject();
        lastCompatibility = compareSpecs (sendNode->getCurrentSpecs(), receiveNode->getCurrentSpecs());
    }

    repaint();
}

void editor::itemDragExit (const SourceDetails&)
{
    draggedOver = false;
    repaint();
}

void editor::itemDropped (const SourceDetails& details)
{
    if (auto* other = dynamic_cast<editor*> (details.sourceComponent.get()))
        connect (*this, *other);

    if (auto* c = findDragContainer())
        c->repaint();

    // JUCE may not call itemDragExit after a drop, so the outline has to be cleared here as well.
    draggedOver = false;
    repaint();
}

} // namespace lattix::cable::dynamic
