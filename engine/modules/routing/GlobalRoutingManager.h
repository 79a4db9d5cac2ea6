#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/notification/LockfreeQueue.h"
#include "engine/foundation/runtime_target/RuntimeTarget.h"
#include "engine/foundation/runtime_target/RuntimeTargetHook.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/routing/OSCConnectionData.h"
#include "engine/modules/routing/WeakErrorHandler.h"

#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <juce_osc/juce_osc.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace juce
{
class Component;
}

namespace orvo
{
class MainController;
}

namespace lattix
{
namespace routing
{

class OrvoOSCSender;
class OrvoOSCReceiver;

/** Connects parts of the instrument that know nothing of each other through named slots:
    cables carry a normalised value (and opaque data) from any writer to every target, signals
    carry audio blocks from one send node to any number of receive nodes. It also keeps the
    per-event data table that scripts write and modulators read, and the OSC link.

    One manager per main controller: getOrCreate() makes it on first use and the controller
    keeps a reference for its whole life.
*/
class GlobalRoutingManager  : public juce::ReferenceCountedObject,
                              public orvo::runtime_target::source_list
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GlobalRoutingManager>;

    //==============================================================================
    /** Anything that can be shown in a slot's target list. */
    class SelectableTargetBase
    {
    public:
        virtual ~SelectableTargetBase() = default;

        virtual void selectCallback()                          {}

        /** The name shown for this target. */
        virtual juce::String getTargetId() const = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (SelectableTargetBase)
    };

    /** A receiver of cable values. sendValue() is called on the sending thread, which may be
        the audio thread: implementations must be real-time safe there.
    */
    class CableTargetBase  : public SelectableTargetBase
    {
    public:
        virtual void sendValue (double normalisedValue) = 0;
        virtual void sendData (const void* data, size_t numBytes)     { juce::ignoreUnused (data, numBytes); }
        virtual juce::Path getTargetIcon() const                      { return {}; }
    };

    //==============================================================================
    /** The common base of cables and signals. */
    class SlotBase  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<SlotBase>;

        enum class SlotType
        {
            Cable = 0,
            Signal = 1
        };

        SlotBase (const juce::String& slotId, SlotType t);
        ~SlotBase() override = default;

        /** Drops targets that no longer exist; true when the slot is no longer used. */
        virtual bool cleanup() = 0;
        virtual bool isConnected() const = 0;
        virtual juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const = 0;

        const juce::String id;
        const SlotType type;
        mutable orvo::SpinReadWriteLock lock;
    };

    using SlotType = SlotBase::SlotType;

    //==============================================================================
    /** A named normalised value with an optional block of bytes. Values are clamped to 0...1
        and forwarded to every living target except the one that sent them.
    */
    class Cable  : public SlotBase,
                   public orvo::runtime_target::source_base,
                   public orvo::GlobalCableReceiver
    {
    public:
        /** The kind of runtime source that cables are. */
        static constexpr int runtimeSourceType = 6;

        /** A node that reaches a cable as a runtime target (the nodes of compiled networks): it
            accepts the records of the cable whose id hashes to its hash, receives the cable's
            values and data, and sends through typed_connection<Cable>::getData().
        */
        struct RuntimeReceiver  : public orvo::runtime_target::typed_target<runtimeSourceType>
        {
            /** Any thread, the audio thread included. */
            virtual void receiveValue (double normalisedValue) = 0;
            virtual void receiveData (const void* data, size_t numBytes)    { juce::ignoreUnused (data, numBytes); }
        };

        /** The cable's one target that hands its values and data to the runtime receivers. */
        class RuntimeTarget  : public CableTargetBase
        {
        public:
            explicit RuntimeTarget (Cable& c) : cable (c) {}

            void sendValue (double normalisedValue) override;
            void sendData (const void* data, size_t numBytes) override;

            /** "RuntimeTargets (" + the number of receivers + ")". */
            juce::String getTargetId() const override;
            juce::Path getTargetIcon() const override;

            int getNumReceivers() const noexcept        { return receivers.size(); }

        private:
            friend class Cable;

            Cable& cable;
            // walked under the cable's read count (it is a target of the cable), changed under
            // its write lock
            juce::Array<RuntimeReceiver*> receivers;
        };

        explicit Cable (const juce::String& cableId);
        ~Cable() override;

        /** The 32-bit hash of the id. */
        int getRuntimeHash() const override             { return id.hashCode(); }
        int getType() const override                    { return runtimeSourceType; }

        /** A record whose connect adds the receiver (and sends it the cable's data, when there
            is some) and whose disconnect removes it; its first payload word is the cable.
        */
        orvo::runtime_target::connection createConnection() override;

        /** Made and added as a target on first use; lives as long as the cable. Message
            thread.
        */
        RuntimeTarget* getRuntimeTarget();

        bool cleanup() override;
        bool isConnected() const override;
        juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const override;

        /** Adds the target once, then sends it the last value (and data, when there is some).
            Takes the write lock; asked for inside this cable's delivery on the calling thread,
            it happens after that delivery (see applyAfterDelivery()), and only if the target
            still exists then.
        */
        void addTarget (CableTargetBase& target);

        /** Removes every entry for the target. Takes the write lock; inside this cable's
            delivery on the calling thread it happens after that delivery, so a target that is
            removed there must live until then (see applyAfterDelivery()).
        */
        void removeTarget (CableTargetBase& target);

        bool containsTarget (const CableTargetBase* target) const;

        /** Adds a target that the cable owns from now on (macro and module-parameter
            connections outlive the script reference that made them).
        */
        void addOwnedTarget (CableTargetBase* newTarget);

        /** Removes and deletes a target added with addOwnedTarget(); inside this cable's
            delivery on the calling thread, both happen after it.
        */
        void deleteOwnedTarget (CableTargetBase* target);

        /** True while the calling thread hands this cable's value or data to its targets: a
            synchronous target that asks for a change of this cable's targets runs inside such
            a delivery. Any thread; allocates nothing.
        */
        bool isDeliveringOnThisThread() const noexcept;

        /** True while a delivery of this cable on the calling thread walks the targets under a
            read count. Allocates nothing.
        */
        bool holdsReadCountOnThisThread() const noexcept;

        /** Runs the change now or, while the calling thread delivers this cable, right after
            the outermost of those deliveries ends, in the order asked for: the walk holds a read
            count of this very thread, which the write lock of a change would wait for forever.
            Postponing allocates: the audio thread must not ask for it inside a delivery.
        */
        void applyAfterDelivery (std::function<void()> change);

        /** Clamps, stores and forwards the value to every target but the source (may be null);
            a NaN is dropped.
            Any thread, audio thread included: it allocates nothing and waits for no lock but
            the short spin of a target list being changed. Changes of the targets that a target
            asks for meanwhile are made before it returns (see applyAfterDelivery()).
        */
        void sendValue (CableTargetBase* source, double value);

        /** The audio thread's send: as sendValue(), but it never waits. While another thread
            changes the target list, or hands an earlier held-back value on, it only stores the
            value and returns false; that thread hands the value to the targets when it is
            done. Only the last of the values held back this way is delivered, and it is the
            last to arrive. Allocates nothing.
        */
        bool sendValueWithoutWaiting (CableTargetBase* source, double value) noexcept;

        /** Stores the bytes and forwards them to every target but the source. Reallocates the
            stored block only when the byte count changes.
        */
        void sendData (CableTargetBase* source, const void* data, size_t numBytes);

        /** The container's modulators drive the cable with no source. Audio thread: never waits. */
        void sendValue (double normalisedValue) override        { sendValueWithoutWaiting (nullptr, normalisedValue); }

        double getLastValue() const noexcept                    { return lastValue.load(); }
        juce::MemoryBlock getLastData() const;

        /** Calls f for each living target under the read lock (for the script references that
            look for targets of their own kind).
        */
        template <typename F>
        void forEachTarget (F&& f) const
        {
            // A thread inside this cable's delivery already holds a read count: a second one
            // would wait for a writer that waits for the first.
            std::optional<orvo::SpinReadWriteLock::ScopedReadLock> sl;

            if (! holdsReadCountOnThisThread())
                sl.emplace (lock);

            for (const auto& t : targets)
                if (auto* target = t.get())
                    f (*static_cast<CableTargetBase*> (target));
        }

        /** The living targets of the type. */
        template <typename T>
        juce::Array<T*> getTargetsOfType() const
        {
            juce::Array<T*> result;
            forEachTarget ([&result] (CableTargetBase& t) { if (auto* typed = dynamic_cast<T*> (&t)) result.add (typed); });
            return result;
        }

    private:
        /** Walks the targets for one value or data send, under a read count unless this thread
            already holds one for an outer delivery of this cable.
        */
        template <typename F>
        void deliver (F&& sendToTarget);

        /** Hands a value held back by sendValueWithoutWaiting() to the targets, unless a writer
            holds the list (which then does it when done). Called after every change of the list.
        */
        bool deliverPendingValue() noexcept;

        // The stored bytes have a lock of their own, not the target list's write lock: a
        // synchronous target may send data through the cable while the cable walks its list.
        mutable juce::CriticalSection dataLock;
        juce::MemoryBlock lastData;
        std::atomic<double> lastValue { 0.0 };
        std::atomic<bool> valuePending { false };
        // set while one thread hands held-back values to the targets
        std::atomic<bool> pendingDelivery { false };
        // compared by address only: it may be gone when the value is delivered
        std::atomic<CableTargetBase*> pendingSource { nullptr };
        // Weak references of the base that holds the master; every entry is a CableTargetBase.
        juce::Array<juce::WeakReference<SelectableTargetBase>> targets;
        juce::CriticalSection ownedTargetLock;
        juce::OwnedArray<CableTargetBase> ownedTargets;
        std::unique_ptr<RuntimeTarget> runtimeTarget;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cable)
    };

    //==============================================================================
    /** The processing specs a signal slot's nodes agree on. */
    struct ProcessingSpecs
    {
        double sampleRate = 0.0;
        int blockSize = 0;
        int numChannels = 0;

        bool isValid() const noexcept      { return numChannels > 0 && sampleRate > 0.0 && blockSize > 0; }
    };

    /** One block of audio the way the global nodes hand it over: channel pointers and a
        length.
    */
    struct AudioData
    {
        float* const* channels = nullptr;
        int numChannels = 0;
        int numSamples = 0;
    };

    /** A mismatch of processing specs between a receive node and the slot. */
    struct SpecError
    {
        enum Code
        {
            OK = 0,
            ChannelMismatch = 3,
            BlockSizeMismatch = 4,
            SampleRateMismatch = 7
        };

        Code code = OK;
        int actual = 0;
        int expected = 0;

        /** The text the nodes report for it. */
        juce::String toString() const;
    };

    /** A named audio slot: one send node writes blocks, any number of receive nodes mix
        them in.
    */
    class Signal  : public SlotBase
    {
    public:
        static constexpr int maxChannels = 16;

        explicit Signal (const juce::String& signalId);

        bool cleanup() override;
        bool isConnected() const override;
        juce::Array<juce::WeakReference<SelectableTargetBase>> getTargetList() const override;

        /** Makes the node the writer and sizes the buffer; "Slot already has a send node"
            while another living node writes. A null node clears the send node.
        */
        juce::String registerSender (SelectableTargetBase* node, ProcessingSpecs specs);

        /** Registers the reader; "Unconnected" without a living sender, else the specs
            mismatch text (the receiver stays registered either way).
        */
        juce::String addReceiver (SelectableTargetBase* node, ProcessingSpecs specs);
        void removeReceiver (SelectableTargetBase* node);

        juce::String setNode (SelectableTargetBase* node, bool add, ProcessingSpecs specs, bool isSender);

        /** The last failing check wins: sample rate, then channels, then block size. The caller
            holds the slot's lock (the audio thread its try-read lock), or it is the only thread.
        */
        SpecError checkSpecs (ProcessingSpecs receiverSpecs) const;

        /** checkSpecs() under the slot's read lock, for threads other than the audio thread
            (a send node may be prepared meanwhile).
        */
        SpecError checkSpecsLocked (ProcessingSpecs receiverSpecs) const;

        /** Writes a block (audio thread; skipped while another thread changes the slot). */
        void push (const AudioData& data, float gain);

        /** Mixes a block in and returns the next read offset (audio thread). */
        int pull (AudioData& data, float gain, int offset);

        /** Zeroes the valid part of the buffer. */
        void clear();

        ProcessingSpecs getSpecs() const noexcept        { return specs; }

        /** The specs read under the slot's lock, for threads other than the audio thread
            (a send node may be prepared meanwhile).
        */
        ProcessingSpecs getSpecsLocked() const;
        float getPeakValue (int channel) const noexcept  { return juce::isPositiveAndBelow (channel, maxChannels) ? peaks[(size_t) channel] : 0.0f; }

    private:
        bool hasLivingSender() const;
        bool carriesAudio() const noexcept      { return specs.isValid() && capacity > 0; }

        ProcessingSpecs specs;
        std::array<float*, maxChannels> channelPointers {};
        std::array<float, maxChannels> peaks {};
        int capacity = 0;
        juce::HeapBlock<float> buffer;
        juce::WeakReference<SelectableTargetBase> sendNode;
        juce::Array<juce::WeakReference<SelectableTargetBase>> receiveNodes;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Signal)
    };

    /** The read-only list of every slot with its value, shown by the editor's routing viewer. */
    class DebugComponent;

    //==============================================================================
    GlobalRoutingManager();
    ~GlobalRoutingManager() override;

    /** The controller's manager, made (and handed to the controller) on first use. */
    static Ptr getOrCreate (orvo::MainController* mc);

    /** Builds the routing viewer; the editor that defines DebugComponent installs it. */
    using DebugComponentFactory = juce::Component* (*) (orvo::MainController*);
    static void setDebugComponentFactory (DebugComponentFactory f) noexcept;

    /** A new routing viewer of the controller's manager (made when missing), owned by the
        caller; null without a controller or before the editor installed its factory.
    */
    static juce::Component* createDebugComponent (orvo::MainController* mc);

    /** Finds the slot with exactly this id or creates it (a new cable is offered to the OSC
        sender).
    */
    SlotBase::Ptr getSlotBase (const juce::String& id, SlotType type);

    /** Removes the slots whose cleanup() says they are unused. */
    void removeUnusedSlots (SlotType type);

    juce::StringArray getIdList (SlotType type) const;

    /** Each cable, in slot order, for the nodes that ask the main controller for their
        runtime sources. Message thread.
    */
    void forEachRuntimeSource (const std::function<void (orvo::runtime_target::source_base&)>& f) override;

    //==============================================================================
    /** Number of rows and entries per row of the event-data table. */
    static constexpr int numEventDataRows = 1024;
    static constexpr int numEventDataSlots = 16;

    /** Writes the entry and announces it. Any thread, writers of one row take turns without
        waiting long: a write that meets one that goes on too long yields to it (the other one
        counts as the later). Allocates nothing.
    */
    void setEventData (juce::uint16 eventId, int slotIndex, double value);

    /** The value, or undefined when the entry was last written for another event or the id
        is 0.
    */
    juce::var getEventData (juce::uint16 eventId, int slotIndex) const;

    /** The stored value, or false when none is there for the event. Audio thread. */
    bool getEventDataValue (juce::uint16 eventId, int slotIndex, double& value) const noexcept;

    //==============================================================================
    /** Sets up or refreshes the OSC sender and receiver; true when the connection works.
        Refused (false, nothing changes) while the calling thread delivers to cable targets
        or received messages: replacing the sender edits the very target lists being walked,
        and the receiver would wait for its own thread to end.
    */
    bool connectToOSC (OSCConnectionData::Ptr data);

    /** True while the calling thread hands a cable value, cable data or a received OSC packet
        to targets (a synchronous script callback runs inside such a delivery).
    */
    static bool isDeliveringOnThisThread() noexcept;

    /** Marks the calling thread as delivering for its scope, the slot's (when one is given)
        or a received packet's. Allocates nothing itself; the outermost delivery of a cable
        keeps the changes postponed by Cable::applyAfterDelivery() and makes them as it ends,
        after the caller has given its read count back.
    */
    struct ScopedDelivery
    {
        explicit ScopedDelivery (const SlotBase* slotBeingDelivered = nullptr) noexcept;
        ~ScopedDelivery() noexcept;

        /** The outermost delivery of the slot on the calling thread, or null. */
        static ScopedDelivery* findOutermost (const SlotBase* slot) noexcept;

        /** True when a delivery of the slot on the calling thread holds a read count of its
            lock.
        */
        static bool holdsReadCount (const SlotBase* slot) noexcept;

        const SlotBase* const slot;
        ScopedDelivery* const previous;
        bool readCountHeld = false;
        std::vector<std::function<void()>> postponedChanges;

        JUCE_DECLARE_NON_COPYABLE (ScopedDelivery)
    };

    /** Gives a cable whose id begins with "/" an OSC target when a sender exists. */
    void addOSCTarget (SlotBase::Ptr slot);

    /** Sends one message below the sender's domain. Throws a juce::String for an invalid
        address or an argument of an unsupported type. False without sender.
    */
    bool sendOSCMessage (const juce::String& subAddress, const juce::var& data);

    /** Passes the text to the error handler when one is installed and alive. */
    void sendOSCError (const juce::String& message);

    /** The ids of the message's arguments: its address without the domain, with "[i]" per
        argument when it has several.
    */
    static juce::StringArray getOSCIds (const juce::OSCMessage& m, const juce::String& domain);

    /** -1 without leading "/", 0 without "[", else the number after the first "[". */
    static int getOSCIndex (const juce::String& id);

    /** Handles an incoming message on the receiver's thread: converts every argument and
        sends it into the cable of its id.
    */
    void handleIncomingOSCMessage (const juce::OSCMessage& m);

    /** The text reported for a packet that did not parse. */
    static juce::String getOSCParsingErrorText (const char* data, int numBytes);

    using OSCListener = juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>;

    /** Script objects that want the messages of the receiver register here rather than with
        JUCE's receiver, whose listener list must not change while its thread delivers.
        Removing waits for a delivery under way, so a listener may go right after.
    */
    void addOSCListener (OSCListener* l);
    void removeOSCListener (OSCListener* l);

    /** Passes a received message to the registered listeners (the receiver's thread). */
    void sendToOSCListeners (const juce::OSCMessage& m);

    OSCConnectionData::Ptr getOSCConnectionData() const;
    OrvoOSCReceiver* getOSCReceiver() const;
    bool hasOSCSender() const noexcept;

    /** Any thread; waits for a report under way. */
    void setErrorHandler (orvo::WeakErrorHandler* handler);

    /** Clears the handler when it is this one or gone, after a report under way: a handler
        calls it before it dies, since the receiver's thread may be reporting to it.
    */
    void removeErrorHandler (orvo::WeakErrorHandler* handler);

    /** The address patterns of the scripts' OSC callbacks. */
    juce::Array<juce::OSCAddressPattern> scriptCallbackPatterns;

    //==============================================================================
    orvo::LambdaBroadcaster<SlotType, juce::StringArray> slotBroadcaster;
    orvo::LambdaBroadcaster<OSCConnectionData::Ptr> oscBroadcaster;
    orvo::LambdaBroadcaster<juce::uint16, juce::uint8, double> eventDataBroadcaster;

private:
    struct EventDataEntry
    {
        // odd while the entry is being written
        std::atomic<juce::uint32> sequence { 0 };
        std::atomic<juce::uint16> eventId { 0 };
        std::atomic<double> value { 0.0 };
    };

    static constexpr int maxEventDataReadAttempts = 8;
    static constexpr int maxEventDataWriteAttempts = 64;

    static int getEventDataIndex (juce::uint16 eventId, int slotIndex) noexcept;
    void refreshOSCTarget (Cable& cable);

    juce::ReferenceCountedArray<SlotBase>& getSlots (SlotType type)              { return type == SlotType::Cable ? cables : signals; }
    const juce::ReferenceCountedArray<SlotBase>& getSlots (SlotType type) const  { return type == SlotType::Cable ? cables : signals; }

    // Guards the slot arrays: the OSC receiver's thread looks cables up while a script
    // thread may create one. The audio thread never touches the arrays.
    mutable juce::CriticalSection slotLock;
    juce::ReferenceCountedArray<SlotBase> signals, cables;
    // Held while a report is handed over, so that a handler can't go in the middle of it.
    juce::CriticalSection errorHandlerLock;
    juce::WeakReference<orvo::WeakErrorHandler> errorHandler;
    std::unique_ptr<std::array<EventDataEntry, numEventDataRows * numEventDataSlots>> eventData;

    juce::CriticalSection oscListenerLock;
    juce::Array<OSCListener*> oscListeners;

    mutable juce::CriticalSection oscLock;
    OSCConnectionData::Ptr oscData;
    juce::ReferenceCountedObjectPtr<OrvoOSCSender> oscSender;
    juce::ReferenceCountedObjectPtr<OrvoOSCReceiver> oscReceiver;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalRoutingManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalRoutingManager)
};

//==============================================================================
/** The common base of the OSC sender and receiver. */
class OSCBase  : public juce::ReferenceCountedObject
{
public:
    explicit OSCBase (GlobalRoutingManager* m) : manager (m) {}

    /** Whether this object was made for the address and port. */
    virtual bool matches (const juce::String& url, int port) const = 0;

    std::atomic<bool> connected { false };
    juce::WeakReference<GlobalRoutingManager> manager;
};

/** Sends cable values out as OSC messages.

    Cable values may come from the audio thread, so a cable's OSC target only queues them
    (no allocation, no lock); this sender's own thread builds the messages and sends them, in
    the order the values were queued.
*/
class OrvoOSCSender  : public OSCBase,
                       private juce::Thread
{
public:
    OrvoOSCSender (GlobalRoutingManager* m, const juce::String& domain, const juce::String& url, int port);
    ~OrvoOSCSender() override;

    bool matches (const juce::String& url, int port) const override   { return url == targetURL && port == targetPort; }

    /** Turns the values of one cable into messages at the domain plus the cable id. */
    class OSCCableTarget  : public GlobalRoutingManager::CableTargetBase
    {
    public:
        OSCCableTarget (OrvoOSCSender& s, GlobalRoutingManager::Cable& c, orvo::MatrixIds::Helpers::RangeData::InvertibleRange outputRange);
        ~OSCCableTarget() override;

        juce::String getTargetId() const override       { return "OSC Output"; }

        /** Any thread, the audio thread included: converts the value and queues it. */
        void sendValue (double normalisedValue) override;

        bool hasSender() const noexcept                 { return sender.get() != nullptr; }

        /** Leaves the cable; waits for a value being handed to this target. */
        void detachFromCable();

        const juce::OSCAddressPattern& getPattern() const noexcept    { return pattern; }

    private:
        // The sender detaches its targets before it goes, so a target any cable can reach
        // always has its sender.
        OrvoOSCSender& owner;
        juce::WeakReference<OrvoOSCSender> sender;
        GlobalRoutingManager::SlotBase::Ptr cable;
        juce::String address;
        juce::OSCAddressPattern pattern;
        orvo::MatrixIds::Helpers::RangeData::InvertibleRange range;
    };

    /** Room for the values waiting to be sent; a value that finds the queue full is dropped. */
    static constexpr int queueSize = 4096;

    juce::OSCSender sender;
    const juce::String domain, targetURL;
    const int targetPort;

    /** Cable targets made for this sender, owned here so the cables hold them weakly. */
    juce::OwnedArray<OSCCableTarget> cableTargets;
    juce::CriticalSection sendLock;

private:
    struct QueuedValue
    {
        OSCCableTarget* target = nullptr;
        float value = 0.0f;
    };

    void run() override;

    orvo::LockfreeQueue<QueuedValue> queue { queueSize };

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrvoOSCSender)
};

/** Receives OSC packets on its own thread and hands the messages to the manager.

    The datagrams are read here and parsed by OSCPacketReader, not by JUCE's OSC receiver:
    JUCE's reader turns unchecked bytes into address texts that its tokeniser can crash on.
    A packet that does not parse reaches the manager's format-error report only.
*/
class OrvoOSCReceiver  : public OSCBase,
                         private juce::Thread
{
public:
    OrvoOSCReceiver (GlobalRoutingManager* m, const juce::String& domain, int port);
    ~OrvoOSCReceiver() override;

    bool matches (const juce::String& d, int port) const override   { return d == domain && port == sourcePort; }

    /** Parses one received packet and delivers its messages, or reports it as malformed.
        The receiver's thread calls it for every datagram.
    */
    void handlePacket (const void* data, size_t numBytes);

    GlobalRoutingManager* const owningManager;
    const juce::String domain;
    const int sourcePort;

private:
    void run() override;

    std::unique_ptr<juce::DatagramSocket> socket;
};

} // namespace routing
} // namespace lattix
