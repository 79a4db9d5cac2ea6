#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace orvo
{

class Processor;
class FactoryType;

//==============================================================================
/** The common interface of every processor that holds a variable list of other processors
    of one family: the MIDI processors, the modulators or the effects of a module, or the
    sound generators of a synth chain or group.

    A chain class derives from Processor (or a subclass) and from this interface. Its own
    child processors are those of its handler, after its internal chains. The rest of the
    engine edits any chain through its Handler and creates modules for it through its
    FactoryType.
*/
class Chain
{
public:
    //==============================================================================
    /** Adds, removes, moves and lists the processors of one chain and tells listeners about
        it. Each chain type implements the editing operations; the listener lists and the
        asynchronous clearing are shared here.
    */
    class Handler
    {
    public:
        /** What happened to the chain; the int values are part of the listener contract. */
        enum EventType
        {
            ProcessorAdded = 0,
            ProcessorRemoved = 1,
            ProcessorBypassChanged = 2,  ///< sent by the modulator chain's handler only
            Cleared = 3
        };

        /** Told about every change of a chain. Handlers hold listeners weakly, so a listener
            that dies without removing itself is simply skipped.
        */
        class Listener
        {
        public:
            virtual ~Listener() = default;

            /** The processor is null when the whole chain was cleared. */
            virtual void processorChanged (EventType eventType, Processor* processor) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        Handler() = default;
        virtual ~Handler();

        //==============================================================================
        /** Adds a new processor before the sibling, or at the end when the sibling is null or
            not in the chain. The chain takes ownership.
        */
        virtual void add (Processor* newProcessor, Processor* siblingToInsertBefore) = 0;

        /** Takes the processor out of the chain; deletes it when asked, else the caller owns it. */
        virtual void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) = 0;

        /** The processor at the index, null outside the chain. */
        virtual Processor* getProcessor (int processorIndex) = 0;
        virtual const Processor* getProcessor (int processorIndex) const = 0;

        /** Moves the processor by delta places; the base leaves the order unchanged. */
        virtual void moveProcessor (Processor* processorInChain, int delta);

        virtual int getNumProcessors() const = 0;

        /** Deletes every processor of the chain at once. */
        virtual void clear() = 0;

        //==============================================================================
        /** Appends the listener unless it is listed already. */
        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        /** The second list is notified by the handlers that call notifySecondaryListeners. */
        void addSecondaryListener (Listener* listener);
        void removeSecondaryListener (Listener* listener);

        /** Calls every listener that still exists, in list order, under the list's lock. */
        void notifyListeners (EventType eventType, Processor* processor);
        void notifySecondaryListeners (EventType eventType, Processor* processor);

        /** Empties the chain without deleting anything where the audio thread could see it:
            when a parent is given, the parent's subtree is first taken off the running tree
            under the iterator and audio locks; each processor is then removed without being
            deleted and handed to the main controller's asynchronous removal.
        */
        void clearAsync (Processor* parent);

    private:
        using ListenerList = juce::Array<juce::WeakReference<Listener>>;

        static void addTo (ListenerList& list, const juce::CriticalSection& lock, Listener* listener);
        static void removeFrom (ListenerList& list, const juce::CriticalSection& lock, Listener* listener);
        static void notify (const ListenerList& list, const juce::CriticalSection& lock, EventType eventType, Processor* processor);

        ListenerList listeners;
        juce::CriticalSection listenerLock;

        ListenerList secondaryListeners;
        juce::CriticalSection secondaryListenerLock;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Handler)
    };

    //==============================================================================
    /** The processor that owns the chain (a sound generator, a modulated module ...). */
    virtual Processor* getParentProcessor() = 0;
    virtual const Processor* getParentProcessor() const = 0;

    virtual Handler* getHandler() = 0;
    virtual const Handler* getHandler() const = 0;

    virtual ~Chain() = default;

    /** Replaces the chain's factory type; the chain owns the new one. */
    virtual void setFactoryType (std::unique_ptr<FactoryType> newFactoryType) = 0;

    virtual FactoryType* getFactoryType() const = 0;

    //==============================================================================
    /** Rebuilds the chain's own children from a stored "ChildProcessors" tree: the handler is
        emptied and a module is created through the factory type for every stored "Processor"
        tree beyond the chain's internal chains. Returns true when the chain then has as many
        children as there are stored trees; false at once when a type cannot be created
        (the modules created before it stay in the chain).
        Called by the processor's restore on a loading thread, never on the audio thread.
    */
    bool restoreChain (const juce::ValueTree& childTrees);
};

} // namespace orvo
