#pragma once

#include "engine/foundation/threading/SnapshotList.h"
#include "engine/modules/raw/LambdaStorage.h"
#include "engine/modules/raw/OrvoEventQueue.h"
#include "engine/modules/raw/SuspendableAsyncUpdater.h"
#include "engine/processors/midi/MidiProcessor.h"

#include <atomic>
#include <functional>
#include <memory>

namespace raw
{

/** The interface module of the front API: compiled project code drives the instrument through
    it without scripts. It owns named parameters whose values live in getter and setter
    functions, tells listeners when a parameter changes, saves the parameters as one "Preset"
    tree, and hands the events it sees to asynchronous event listeners.
*/
class MainProcessor  : public orvo::MidiProcessor
{
public:
    /** How a parameter listener is called: at once on the thread that sets the value, or
        later on the message thread through the parameter's suspendable update.
    */
    enum ListenerMode
    {
        synchronous = 0,
        asynchronous = 1
    };

    using ParameterCallback = std::function<void (float)>;

    /** One listener of a parameter; a listener whose processor is gone is no longer called. */
    struct ListenerRecord
    {
        juce::WeakReference<orvo::Processor> processor;
        ParameterCallback callback;
    };

    //==============================================================================
    /** A named parameter: its current value, held through a getter and a setter that default
        to the stored value, and its listeners.
    */
    class ParameterBase  : public SuspendableAsyncUpdater,
                           public LambdaStorage<float>
    {
    public:
        ParameterBase (MainProcessor& owner, const juce::Identifier& parameterId);

        /** Leaves the updates before the listener lists go: the update reads them on the
            message thread while another thread may delete the module.
        */
        ~ParameterBase() override;

        /** Unchanged: nothing. Otherwise stores the value, calls the synchronous listeners
            and triggers the asynchronous ones.

            A synchronous listener is called only while its processor lives. Off the audio
            thread its processor is claimed for the call, so that its deletion on another
            thread waits until the call returns: such a listener must not wait for a thread
            that may be deleting its processor. On the audio thread nothing is claimed (no
            allocation, no lock): the controller's removal clears a processor's references
            under the audio lock.
        */
        void setParameterValue (float newValue);

        float getParameterValue() const noexcept            { return value.load(); }

        /** Not for the audio thread: it allocates and waits until no setter walks the old list. */
        void addListener (ListenerRecord record, ListenerMode mode);

        /** Calls the asynchronous listeners on the message thread, each with its processor
            claimed as a synchronous one off the audio thread: its removal on another thread
            waits until the call returns, so the listener must not wait for that thread.
        */
        void handleAsyncUpdate() override;

        const juce::Identifier parameterId;

    private:
        // Set on any thread (host automation, a script's timer); the asynchronous listeners
        // read it on the message thread.
        std::atomic<float> value { 0.0f };

        // Listeners may be added on the message thread while another thread sets the value
        // and walks the lists: the setter reads them without waiting for the adding side. A
        // synchronous listener must not add listeners from its callback (the setter's walk
        // would hold up the change); asynchronous ones are called from a copy and may.
        using ListenerList = orvo::SnapshotList<ListenerRecord>;
        ListenerList syncListeners, asyncListeners;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterBase)
    };

    //==============================================================================
    /** Something that works on the controller's first MainProcessor, found from the main
        synth chain when it is made; it holds the processor weakly.
    */
    template <class ProcessorType>
    class ConnectedObject
    {
    public:
        explicit ConnectedObject (orvo::MainController* mc);
        virtual ~ConnectedObject()                          { masterReference.clear(); }

        ProcessorType* getProcessor() const noexcept        { return dynamic_cast<ProcessorType*> (processor.get()); }

    private:
        juce::WeakReference<orvo::Processor> processor;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ConnectedObject)
    };

    /** Receives the events the main processor sees, through a lock-free queue of the
        capacity asked for: the audio thread adds, the consumer takes with pop().
    */
    class AsyncOrvoEventListener  : public ConnectedObject<MainProcessor>
    {
    public:
        AsyncOrvoEventListener (orvo::MainController* mc, int queueCapacity);
        ~AsyncOrvoEventListener() override;

        /** Consumer side: the oldest event not taken yet. */
        bool pop (orvo::OrvoEvent& e) noexcept              { return queue.pop (e); }

        /** Producer side (the audio thread): false, the event dropped, when full. */
        bool push (const orvo::OrvoEvent& e) noexcept       { return queue.push (e); }

    private:
        OrvoEventQueue queue;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncOrvoEventListener)
    };

    //==============================================================================
    static juce::Identifier getClassType()                  { return "Interface"; }

    MainProcessor (orvo::MainController* mc, const juce::String& id);
    ~MainProcessor() override;

    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Interface"; }
    juce::String getDescription() const override            { return "the main interface"; }

    float getAttribute (int) const override                 { return 0.0f; }
    void applyAttribute (int, float) override               {}

    /** Hands a copy of the event to every asynchronous event listener. Audio thread. */
    void processEvent (orvo::OrvoEvent& e) override;

    //==============================================================================
    /** Adds a parameter with the id; message thread, before the audio runs. */
    ParameterBase* addParameter (const juce::Identifier& id);

    int getNumParameters() const noexcept                   { return parameters.size(); }
    ParameterBase* getParameter (int index) const noexcept  { return parameters[index]; }

    /** Ignored for an index past the parameters. */
    void addParameterListener (orvo::Processor* p, int parameterIndex, ParameterCallback f, ListenerMode mode);

    //==============================================================================
    /** A "Preset" tree with each parameter's value under its id. */
    juce::ValueTree exportState() const override;

    /** Sets every parameter from the tree's property of its id (a missing one sets 0). */
    void restoreState (const juce::ValueTree& state) override;

private:
    friend class AsyncOrvoEventListener;

    void addEventListener (AsyncOrvoEventListener* l);
    void removeEventListener (AsyncOrvoEventListener* l);

    juce::OwnedArray<ParameterBase> parameters;

    // The audio thread walks the list without waiting; adding and removing (off the audio
    // thread) return once it no longer walks the old one, so a removed listener is never used.
    using EventListenerList = orvo::SnapshotList<AsyncOrvoEventListener*>;
    EventListenerList eventListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainProcessor)
};

} // namespace raw
