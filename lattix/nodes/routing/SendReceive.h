/*
 * Carries a signal from a send to receives elsewhere in the network. A send writes into its cable,
 * and a receive reads the cable its atomic source pointer names, which is its own until a send's
 * cable is stored there. The second half defines how a dynamic_cable makes and drops these links:
 * the ids of its receives stand as text in the connection property, and applyConnections() brings
 * the pointers in line with it. The specs of the two sides are compared once both are complete.
 */
#pragma once

#include "lattix/core/InterpretedNode.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/nodes/control/ControlNodeBases.h"
#include "lattix/nodes/routing/Cable.h"

#include <cmath>

namespace lattix::routing
{

template <int NV>
struct send_base
{
    virtual ~send_base() = default;
    virtual uint32_t getColour() = 0;
    virtual cable::block_base<NV>& getCable() = 0;
};

// The cables work on receives through this base, so they need not know the receive's own cable
// type.
template <int NV>
struct receive_base
{
    // Makes weak references to this receive read null, which the destructor of dynamic_cable
    // checks for in its list.
    virtual ~receive_base() { masterReference.clear(); }

    virtual uint32_t getColour() = 0;
    virtual std::atomic<cable::block_base<NV>*>& getSourceSlot() = 0;
    virtual cable::block_base<NV>& getOwnCable() = 0;
    virtual float getFeedback() = 0;

    /** The specs of the receive's last prepare (all 0 before). */
    PrepareSpecs lastSpecs;

    JUCE_DECLARE_WEAK_REFERENCEABLE (receive_base)
};

/** Copies the signal that passes it into its cable and leaves the signal as it is. */
template <int NV, typename CableType = cable::dynamic_cable<NV>>
struct send  : public send_base<NV>,
               public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;
    static constexpr bool readsFramesOfOtherNodes = true;    // its cable joins it to a receive frame by frame

    static juce::Identifier getStaticId()       { return "send"; }
    static juce::String getDescription()        { return "Send the signal to one or more targets"; }

    send() : polyphonic_base (getStaticId())    { NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsRoutingNode"); }

    void initialise (NodeBase* node)                    { cable.initialise (node); }
    void prepare (PrepareSpecs specs)                   { cable.prepare (specs); }
    void reset()                                        { cable.reset(); }
    void process (BlockData& d) noexcept                { cable.write (d); }
    void processMonoFrame (float& s) noexcept           { cable.writeFrame (&s, 1); }

    void processStereoFrame (float& l, float& r) noexcept
    {
        // The cable takes a frame as one array, so the pair is copied; l and r are not written.
        const float f[2] = { l, r };
        cable.writeFrame (f, 2);
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }
    void createParameters (parameter::data::List&)      {}

    uint32_t getColour() override                       { return cable.colour; }
    cable::block_base<NV>& getCable() override          { return cable; }
    CableType& getDynamicCable() noexcept               { return cable; }

private:
    CableType cable;
};

/** Adds its send's buffer, scaled by "Feedback", to the signal that passes it. Unconnected it
    reads its own cable, which is never written.
*/
template <int NV, typename CableType = cable::dynamic_cable<NV>>
struct receive  : public receive_base<NV>,
                  public polyphonic_base
{
    static constexpr bool isPolyphonic = NV > 1;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr bool hasTail = false;
    static constexpr bool readsFramesOfOtherNodes = true;    // reads its send's cable frame by frame

    static juce::Identifier getStaticId()       { return "receive"; }
    static juce::String getDescription()        { return "A signal target for a send node with adjustable feedback"; }

    receive() : polyphonic_base (getStaticId()) { NodeTraitRegistry::addNodeToTrait (getStaticId(), "IsRoutingNode"); }

    void prepare (PrepareSpecs specs)
    {
        this->lastSpecs = specs;
        feedback.prepare (specs.voiceIndex);
        readStates.prepare (specs.voiceIndex);
        ownCable.prepare (specs);

        // The own cable has just been prepared with these specs, so only a send's cable still has
        // to be told them.
        if (auto* s = source.load(); s != &ownCable)
            s->setReceiveSpecs (specs);
    }

    // Resets whichever cable is read, which is the send's cable when connected.
    void reset()                                        { source.load()->reset(); }

    // The pointer is loaded once, so a link made meanwhile counts from the next call. It needs no
    // null check: the slot starts at ownCable, and a disconnect puts that back.
    void process (BlockData& d) noexcept                { source.load()->addTo (d, feedback.get(), readStates.get()); }
    void processMonoFrame (float& s) noexcept           { source.load()->addFrameTo (&s, 1, feedback.get()); }

    void processStereoFrame (float& l, float& r) noexcept
    {
        float f[2] = { l, r };
        source.load()->addFrameTo (f, 2, feedback.get());
        l = f[0];
        r = f[1];
    }

    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void setFeedback (double v) noexcept
    {
        // A value of 1.5 gives 1.0. NaN and both infinities give 0, so no such gain reaches the
        // signal.
        const auto g = std::isfinite (v) ? (float) juce::jlimit (0.0, 1.0, v) : 0.0f;

        for (auto& f : feedback)
            f = g;
    }

    void createParameters (parameter::data::List& list)
    {
        parameter::data d ("Feedback", { 0.0, 1.0 }, 0.0);
        d.callback = parameter::ParameterCallback::forMember<receive, &receive::setFeedback> (this);
        list.add (std::move (d));
    }

    uint32_t getColour() override
    {
        auto* s = source.load();
        // A colour of 0 stands for not connected.
        return s != &ownCable ? s->colour : 0;
    }

    std::atomic<cable::block_base<NV>*>& getSourceSlot() override   { return source; }
    cable::block_base<NV>& getOwnCable() override       { return ownCable; }
    float getFeedback() override                        { return feedback.get(); }

    bool isConnectedTo (const cable::block_base<NV>& c) const noexcept  { return source.load() == &c; }

    /** Where this receive reads next in the addressed voice's buffer. */
    int getReadPosition() noexcept                      { return readStates.get().position; }

private:
    VoiceData<float, NV> feedback;
    VoiceData<typename cable::block_base<NV>::ReadState, NV> readStates;
    cable::block_base<NV> ownCable;
    std::atomic<cable::block_base<NV>*> source { &ownCable };
};

} // namespace lattix::routing

//==============================================================================
namespace lattix::cable
{

template <int NV>
void block_base<NV>::connect (routing::receive_base<NV>& r)
{
    // Only the pointer is switched here; the list of receives and the stored ids are the business
    // of dynamic_cable.
    r.getSourceSlot().store (this);
}

template <int NV>
void block_base<NV>::disconnect (routing::receive_base<NV>& r)
{
    r.getSourceSlot().store (&r.getOwnCable());
}

// Writes the slots itself and not through disconnect(), which would take the ids out of the stored
// connection. A receive that has since been given another cable keeps it.
template <int NV>
dynamic_cable<NV>::~dynamic_cable()
{
    // no receive may go on reading a buffer that is gone
    for (auto& r : connected)
        if (auto* receive = r.get(); receive != nullptr && receive->getSourceSlot().load() == this)
            receive->getSourceSlot().store (&receive->getOwnCable());
}

template <int NV>
void dynamic_cable<NV>::initialise (NodeBase* node)
{
    // The owner is set before the callback, since applyConnections() reaches the network through
    // it.
    owner = node;
    connection.initialise (node);
    connection.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var&)
    {
        // Set first, because applyConnections() returns early while there is no network and then
        // leaves the flag set.
        connectionPending = true;
        applyConnections();
    }, false);

    // A stored connection is only marked here, as the receives it names may not have been created
    // yet.
    connectionPending = connection.getValue().isNotEmpty();
}

// Calls f with the node and its receive_base for each receive in the root network whose voice form
// matches this cable. Without an owner or a network f is not called.
template <int NV>
template <typename F>
void dynamic_cable<NV>::forEachReceive (F&& f)
{
    auto* network = owner != nullptr ? owner->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    for (auto* n : network->nodes)
    {
        auto* wrapped = dynamic_cast<InterpretedNode*> (n);

        // Both voice forms share one path, so the polyphony is compared too: the static_cast below
        // checks nothing and would take the wrong form for a receive<NV>.
        if (wrapped == nullptr || n->getPath() != "routing::receive" || wrapped->isPolyphonic() != (NV > 1))
            continue;

        // Goes to the full receive type first and then up to its base, so that the compiler
        // applies the base's offset within the object.
        f (*n, *static_cast<routing::receive_base<NV>*> (static_cast<routing::receive<NV>*> (wrapped->getObjectPtr())));
    }
}

// Splits the stored text at semicolons: "a ;; b" gives a and b, and an empty text gives an empty
// list.
template <int NV>
juce::StringArray dynamic_cable<NV>::parseConnectionIds (const juce::String& text)
{
    auto ids = juce::StringArray::fromTokens (text, ";", "");
    ids.trim();
    ids.removeEmptyStrings();
    return ids;
}

// Connects receives that are named but not linked, and disconnects those that are linked but no
// longer named. Returns whether a link changed, which is also false when no network can be
// reached.
template <int NV>
bool dynamic_cable<NV>::applyConnections()
{
    if (owner == nullptr || owner->getRootNetwork() == nullptr)
        return false;

    // This list is a copy, so connect() and disconnect() may rewrite the property while the loop
    // runs.
    const auto ids = parseConnectionIds (connection.getValue());

    bool changed = false;
    int numFound = 0;

    forEachReceive ([&] (NodeBase& n, routing::receive_base<NV>& r)
    {
        if (ids.contains (n.getId()))
        {
            ++numFound;

            // A receive that is already linked counts as found but is not connected again. This
            // also ends the recursion should storing an id run the connection callback.
            if (r.getSourceSlot().load() != this)
            {
                connect (r);
                changed = true;
            }
        }
        else if (r.getSourceSlot().load() == this)
        {
            disconnect (r);
            changed = true;
        }
    });

    // ids of receives that don't exist yet are tried again at the next prepare
    connectionPending = numFound < ids.size();
    return changed;
}

template <int NV>
void dynamic_cable<NV>::rePrepare()
{
    // Before the send's specs are complete there is nothing to set the buffers up from.
    if (isComplete (sendSpecs))
        Base::prepare (sendSpecs);
}

template <int NV>
void dynamic_cable<NV>::connect (routing::receive_base<NV>& r)
{
    // The buffers are prepared before the receive's pointer is switched to them, so it does not
    // start on old ones.
    rePrepare();
    Base::connect (r);
    connected.addIfNotAlreadyThere (&r);

    // A receive_base does not know its node's id, so the node is found by comparing the object's
    // address.
    forEachReceive ([&] (NodeBase& n, routing::receive_base<NV>& candidate)
    {
        if (&candidate == &r)
            storeConnection (n.getId(), true);
    });

    // a receive prepared before it was connected reports its specs now
    setReceiveSpecs (r.lastSpecs);
}

template <int NV>
void dynamic_cable<NV>::disconnect (routing::receive_base<NV>& r)
{
    rePrepare();
    // The receive leaves this cable before its id is removed, so a callback from the property
    // finds pointer and text in agreement.
    Base::disconnect (r);
    connected.removeAllInstancesOf (&r);

    forEachReceive ([&] (NodeBase& n, routing::receive_base<NV>& candidate)
    {
        if (&candidate == &r)
            storeConnection (n.getId(), false);
    });
}

template <int NV>
void dynamic_cable<NV>::storeConnection (const juce::String& receiveId, bool add)
{
    auto ids = parseConnectionIds (connection.getValue());

    if (add)
        ids.addIfNotAlreadyThere (receiveId);
    else
        ids.removeString (receiveId);

    const auto text = ids.joinIntoString (";");

    // An unchanged text is not written and so adds no undo step. Parsing tidies the text as well:
    // "a; b" is written back as "a;b".
    if (text != connection.getValue())
        connection.storeValue (text, owner != nullptr ? owner->getUndoManager() : nullptr);
}

// Reports the first difference only, in the order channels, sample rate, block size: 2 channels at
// 512 samples against 1 channel at 256 give a ChannelMismatch with 2 and 1. Until both sides have
// complete specs it neither adds nor removes an error.
template <int NV>
void dynamic_cable<NV>::checkSpecs()
{
    auto* node = owner.get();
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (network == nullptr || ! isComplete (sendSpecs) || ! isComplete (receiveSpecs))
        return;

    auto& errors = network->getErrorHandler();

    if (sendSpecs.numChannels != receiveSpecs.numChannels)
        errors.addError (node, Error { Error::ChannelMismatch, sendSpecs.numChannels, receiveSpecs.numChannels });
    else if (sendSpecs.sampleRate != receiveSpecs.sampleRate)
        errors.addError (node, Error { Error::SampleRateMismatch, (int) sendSpecs.sampleRate, (int) receiveSpecs.sampleRate });
    else if (sendSpecs.blockSize != receiveSpecs.blockSize)
        errors.addError (node, Error { Error::BlockSizeMismatch, sendSpecs.blockSize, receiveSpecs.blockSize });
    else
    {
        // Full agreement removes all three kinds, as any of them may be left from an earlier
        // check.
        for (auto code : { Error::ChannelMismatch, Error::SampleRateMismatch, Error::BlockSizeMismatch })
            errors.removeError (node, code);
    }
}

template <int NV>
std::array<float, 2> dynamic_cable<NV>::getPeakValues()
{
    // Only the first element is metered, so the others of a polyphonic cable don't show.
    auto& e = this->elements.getFirst();

    if (this->frameMode)
        return { e.frame[0], this->numChannels == 2 ? e.frame[1] : e.frame[0] };

    auto absPeak = [&] (int c)
    {
        const auto& v = e.channels[(size_t) c];
        float p = 0.0f;

        // An empty buffer gives 0; samples of 0.25 and -0.5 give 0.5.
        for (int i = 0; i < v.size; ++i)
            p = juce::jmax (p, std::abs (v.data[i]));

        return p;
    };

    // the meter shows a stereo pair; any other layout shows its first channel on both sides
    return { absPeak (0), absPeak (this->numChannels == 2 ? 1 : 0) };
}

} // namespace lattix::cable
