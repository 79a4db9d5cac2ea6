#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/modules/routing/OSCPacketReader.h"

#include <limits>

namespace lattix
{
namespace routing
{

namespace
{
    bool takesPartInOSC (const juce::String& id)     { return id.startsWithChar ('/'); }

    /** The incoming value's position in the range, unclamped so that values far outside it
        can be reported.
    */
    double toNormalised (const orvo::MatrixIds::Helpers::RangeData::InvertibleRange& r, double v)
    {
        const auto length = r.rng.end - r.rng.start;
        auto p = length != 0.0 ? (v - r.rng.start) / length : 0.0;

        if (r.rng.skew != 1.0 && p > 0.0)
            p = std::pow (p, r.rng.skew);

        return r.inverted ? 1.0 - p : p;
    }

    juce::OSCArgument toOSCArgument (const juce::var& v)
    {
        if (v.isDouble())
            return juce::OSCArgument ((float) (double) v);

        if (v.isInt() || v.isInt64() || v.isBool())
            return juce::OSCArgument ((juce::int32) (juce::int64) v);

        if (v.isString())
            return juce::OSCArgument (v.toString());

        throw juce::String ("illegal var type for OSC data");
    }
}

//==============================================================================
OrvoOSCReceiver::OrvoOSCReceiver (GlobalRoutingManager* m, const juce::String& d, int port)
    : OSCBase (m),
      juce::Thread ("OSC Receive: " + d),
      owningManager (m),
      domain (d),
      sourcePort (port)
{
    // Shares the port the way JUCE's own receiver does; a port outside the UDP range binds
    // nothing rather than a wrapped-around number.
    socket = std::make_unique<juce::DatagramSocket> (false);

    if (juce::isPositiveAndBelow (port, 65536) && socket->bindToPort (port))
    {
        connected.store (true);
        startThread();
    }
}

OrvoOSCReceiver::~OrvoOSCReceiver()
{
    connected.store (false);

    // The thread sees the flag within one wait of its loop; a delivery under way ends first.
    // The socket is not shut down from here: its handle is no field to share between threads.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
    socket = nullptr;
}

void OrvoOSCReceiver::run()
{
    // The largest UDP payload.
    constexpr int bufferSize = 65535;
    juce::HeapBlock<char> buffer ((size_t) bufferSize);

    while (! threadShouldExit())
    {
        // Short waits, so that the destructor's request to stop is seen soon.
        const auto ready = socket->waitUntilReady (true, 20);

        if (ready < 0 || threadShouldExit())
            return;

        if (ready == 0)
            continue;

        const auto numRead = socket->read (buffer.get(), bufferSize, false);

        if (numRead > 0)
            handlePacket (buffer.get(), (size_t) numRead);
    }
}

void OrvoOSCReceiver::handlePacket (const void* data, size_t numBytes)
{
    // The manager stops this thread before it goes, so the raw pointer stays valid here.
    if (! connected.load() || owningManager == nullptr)
        return;

    const GlobalRoutingManager::ScopedDelivery delivery;
    std::vector<juce::OSCMessage> messages;

    if (! OSCPacketReader::read (data, numBytes, messages))
    {
        owningManager->sendOSCError (GlobalRoutingManager::getOSCParsingErrorText (static_cast<const char*> (data),
                                                                                   (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max())));
        return;
    }

    // Bundles arrive flattened, their messages in packet order.
    for (const auto& m : messages)
    {
        owningManager->handleIncomingOSCMessage (m);
        owningManager->sendToOSCListeners (m);
    }
}

//==============================================================================
OrvoOSCSender::OrvoOSCSender (GlobalRoutingManager* m, const juce::String& d, const juce::String& url, int port)
    : OSCBase (m), juce::Thread ("OSC Send: " + d), domain (d), targetURL (url), targetPort (port)
{
    connected.store (sender.connect (url, port));
    startThread();
}

OrvoOSCSender::~OrvoOSCSender()
{
    // First no cable reaches the targets any more (each removal waits for a value being
    // handed over), then the thread that sends what they queued stops, then they go.
    for (auto* t : cableTargets)
        t->detachFromCable();

    signalThreadShouldExit();
    waitForThreadToExit (-1);
    cableTargets.clear();
}

void OrvoOSCSender::run()
{
    QueuedValue v;

    while (! threadShouldExit())
    {
        bool sentAny = false;

        while (queue.pop (v))
        {
            sentAny = true;
            const juce::OSCMessage m (v.target->getPattern(), v.value);
            const juce::ScopedLock sl (sendLock);
            sender.send (m);
        }

        // Polled: waking this thread from the audio thread would take a lock there.
        if (! sentAny)
            wait (2);
    }
}

OrvoOSCSender::OSCCableTarget::OSCCableTarget (OrvoOSCSender& s, GlobalRoutingManager::Cable& c,
                                               orvo::MatrixIds::Helpers::RangeData::InvertibleRange outputRange)
    : owner (s),
      sender (&s),
      cable (&c),
      address (s.domain + c.id),
      pattern (OSCPacketReader::makeAddressPattern (s.domain + c.id)),
      range (outputRange)
{
}

OrvoOSCSender::OSCCableTarget::~OSCCableTarget()
{
    detachFromCable();
}

void OrvoOSCSender::OSCCableTarget::detachFromCable()
{
    if (auto* c = dynamic_cast<GlobalRoutingManager::Cable*> (cable.get()))
        c->removeTarget (*this);
}

void OrvoOSCSender::OSCCableTarget::sendValue (double normalisedValue)
{
    owner.queue.push ({ this, (float) range.convertFrom0to1 (normalisedValue) });
}

//==============================================================================
bool GlobalRoutingManager::hasOSCSender() const noexcept
{
    const juce::ScopedLock sl (oscLock);
    return oscSender != nullptr;
}

void GlobalRoutingManager::addOSCListener (OSCListener* l)
{
    const juce::ScopedLock sl (oscListenerLock);
    oscListeners.addIfNotAlreadyThere (l);
}

void GlobalRoutingManager::removeOSCListener (OSCListener* l)
{
    const juce::ScopedLock sl (oscListenerLock);
    oscListeners.removeAllInstancesOf (l);
}

void GlobalRoutingManager::sendToOSCListeners (const juce::OSCMessage& m)
{
    const juce::ScopedLock sl (oscListenerLock);

    for (auto* l : oscListeners)
        l->oscMessageReceived (m);
}

OSCConnectionData::Ptr GlobalRoutingManager::getOSCConnectionData() const
{
    const juce::ScopedLock sl (oscLock);
    return oscData;
}

OrvoOSCReceiver* GlobalRoutingManager::getOSCReceiver() const
{
    const juce::ScopedLock sl (oscLock);
    return oscReceiver.get();
}

bool GlobalRoutingManager::connectToOSC (OSCConnectionData::Ptr data)
{
    if (data == nullptr || isDeliveringOnThisThread())
        return false;

    juce::ReferenceCountedArray<SlotBase> cableList;

    {
        const juce::ScopedLock sl (slotLock);
        cableList = cables;
    }

    {
        juce::ReferenceCountedObjectPtr<OrvoOSCSender> oldSender;
        juce::ReferenceCountedObjectPtr<OrvoOSCReceiver> oldReceiver;

        {
            const juce::ScopedLock sl (oscLock);

            if (oscData != nullptr && *oscData == *data)
            {
                if (! data->receiveOnly && oscSender != nullptr)
                    for (auto* c : cableList)
                        if (takesPartInOSC (c->id))
                            refreshOSCTarget (*static_cast<Cable*> (c));

                return true;
            }

            oscData = data;
            oldSender = std::move (oscSender);
            oldReceiver = std::move (oscReceiver);
        }

        // Dropped outside the lock: the receiver waits for its thread, which may be waiting
        // for the lock to read the connection data. The port is free before the new one binds.
    }

    juce::ReferenceCountedObjectPtr<OrvoOSCReceiver> newReceiver (new OrvoOSCReceiver (this, data->domain, data->sourcePort));
    juce::ReferenceCountedObjectPtr<OrvoOSCSender> newSender;

    if (! data->receiveOnly)
        newSender = new OrvoOSCSender (this, data->domain, data->targetURL, data->targetPort);

    {
        const juce::ScopedLock sl (oscLock);
        oscReceiver = newReceiver;
        oscSender = newSender;

        if (oscSender != nullptr)
            for (auto* c : cableList)
                addOSCTarget (c);
    }

    const auto ok = newReceiver->connected.load() && (newSender == nullptr || newSender->connected.load());

    oscBroadcaster.sendMessage (juce::sendNotificationAsync, data);
    return ok;
}

void GlobalRoutingManager::addOSCTarget (SlotBase::Ptr slot)
{
    if (slot == nullptr || slot->type != SlotType::Cable || ! takesPartInOSC (slot->id))
        return;

    const juce::ScopedLock sl (oscLock);

    if (oscSender != nullptr)
        refreshOSCTarget (*static_cast<Cable*> (slot.get()));
}

void GlobalRoutingManager::refreshOSCTarget (Cable& cable)
{
    // Called with the OSC lock held and a sender present.
    for (auto* t : cable.getTargetsOfType<OrvoOSCSender::OSCCableTarget>())
    {
        if (t->hasSender())
            return;

        cable.removeTarget (*t);
    }

    orvo::MatrixIds::Helpers::RangeData::InvertibleRange range;

    if (oscData != nullptr)
        if (auto* r = oscData->getRangeFor (cable.id))
            range = *r;

    std::unique_ptr<OrvoOSCSender::OSCCableTarget> newTarget;

    try
    {
        newTarget = std::make_unique<OrvoOSCSender::OSCCableTarget> (*oscSender, cable, range);
    }
    catch (const juce::OSCException& e)
    {
        // A cable or domain whose text can't stand as an OSC address (a space, say) gets no
        // output: the cable is still made, and the script hears why it sends nothing.
        sendOSCError (e.description);
        return;
    }

    auto* target = oscSender->cableTargets.add (newTarget.release());
    cable.addTarget (*target);
}

bool GlobalRoutingManager::sendOSCMessage (const juce::String& subAddress, const juce::var& data)
{
    juce::ReferenceCountedObjectPtr<OrvoOSCSender> s;

    {
        const juce::ScopedLock sl (oscLock);
        s = oscSender;
    }

    if (s == nullptr)
        return false;

    try
    {
        juce::OSCMessage m { OSCPacketReader::makeAddressPattern (s->domain + subAddress) };

        if (auto* a = data.getArray())
        {
            for (const auto& v : *a)
                m.addArgument (toOSCArgument (v));
        }
        else
            m.addArgument (toOSCArgument (data));

        const juce::ScopedLock sl (s->sendLock);
        return s->sender.send (m);
    }
    catch (const juce::OSCException& e)
    {
        throw juce::String (e.description);
    }
}

void GlobalRoutingManager::sendOSCError (const juce::String& message)
{
    const juce::ScopedLock sl (errorHandlerLock);

    if (auto* h = errorHandler.get())
        h->handleErrorMessage (message);
}

void GlobalRoutingManager::setErrorHandler (orvo::WeakErrorHandler* handler)
{
    const juce::ScopedLock sl (errorHandlerLock);
    errorHandler = handler;
}

void GlobalRoutingManager::removeErrorHandler (orvo::WeakErrorHandler* handler)
{
    const juce::ScopedLock sl (errorHandlerLock);

    if (errorHandler.get() == nullptr || errorHandler.get() == handler)
        errorHandler = nullptr;
}

juce::StringArray GlobalRoutingManager::getOSCIds (const juce::OSCMessage& m, const juce::String& domain)
{
    const auto address = m.getAddressPattern().toString().fromFirstOccurrenceOf (domain, false, false);
    juce::StringArray ids;

    if (m.size() == 1)
        ids.add (address);
    else
        for (int i = 0; i < m.size(); ++i)
            ids.add (address + "[" + juce::String (i) + "]");

    return ids;
}

int GlobalRoutingManager::getOSCIndex (const juce::String& id)
{
    if (! takesPartInOSC (id))
        return -1;

    if (! id.containsChar ('['))
        return 0;

    return id.fromFirstOccurrenceOf ("[", false, false).getIntValue();
}

void GlobalRoutingManager::handleIncomingOSCMessage (const juce::OSCMessage& m)
{
    OSCConnectionData::Ptr data;

    {
        const juce::ScopedLock sl (oscLock);
        data = oscData;
    }

    if (data == nullptr)
        return;

    const auto address = m.getAddressPattern().toString();

    if (! address.startsWith (data->domain))
        return;

    const auto ids = getOSCIds (m, data->domain);

    for (int i = 0; i < m.size(); ++i)
    {
        const auto& arg = m[i];
        const auto& id = ids[i];
        double value = 0.0;

        if (arg.isInt32())
            value = (double) arg.getInt32();
        else if (arg.isFloat32())
            value = (double) arg.getFloat32();
        else if (arg.isBlob())
            value = 0.0;   // a blob carries no number: it is taken as 0
        else
        {
            sendOSCError ("Illegal OSC type: " + juce::String ((int) (unsigned char) arg.getType()));
            continue;
        }

        if (auto* r = data->getRangeFor (id))
            value = toNormalised (*r, value);

        if (value < -0.1 || value > 1.1 || std::isnan (value))
        {
            sendOSCError ("OSC value outside the 0...1 range");
            continue;
        }

        juce::ReferenceCountedArray<SlotBase> matching;
        bool isSignal = false;

        {
            const juce::ScopedLock sl (slotLock);

            for (auto* c : cables)
                if (takesPartInOSC (c->id) && c->id == id)
                    matching.add (c);

            for (auto* s : signals)
                isSignal |= (s->id == id);
        }

        for (auto* c : matching)
        {
            auto* cable = static_cast<Cable*> (c);

            if (cable->getLastValue() != juce::jlimit (0.0, 1.0, value))
                cable->sendValue (nullptr, value);
        }

        if (isSignal)
            sendOSCError ("Can't send OSC messages to signal cables");
    }
}

juce::String GlobalRoutingManager::getOSCParsingErrorText (const char* data, int numBytes)
{
    juce::String text ("OSC parsing error: ");

    if (data == nullptr || numBytes <= 0)
        return text;

    // Checked to the last byte: JUCE's own check stops at the first null, and the bytes after
    // it would still go into the text.
    if (OSCPacketReader::isValidUTF8 (data, (size_t) numBytes))
        return text + juce::String::fromUTF8 (data, numBytes);

    juce::MemoryBlock mb (data, (size_t) numBytes);
    return text + mb.toBase64Encoding() + "(converted to Base64)";
}

} // namespace routing
} // namespace lattix
