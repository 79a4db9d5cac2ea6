#pragma once

#include "lattix/core/ParameterRange.h"

#include <atomic>

namespace lattix::parameter
{

/** The DSP setter of one node parameter: an object and a plain function taking it and a value.
    Either part may be null; then calling it does nothing.

    Most setters only write plain DSP fields, so values from other threads wait for the thread
    that renders the node. A setter that re-prepares, locks, allocates or edits the node tree
    (block sizes, oversampling, clone counts) is marked onCallingThread: its values go to it on
    the thread that sets them, as the audio thread must not do any of that.
*/
struct ParameterCallback
{
    using Function = void (*) (void* object, double value);

    void* object = nullptr;
    Function function = nullptr;
    bool onCallingThread = false;

    /** A copy marked to be called on the thread that sets a value, never handed over. */
    ParameterCallback appliedOnCallingThread() const noexcept
    {
        auto c = *this;
        c.onCallingThread = true;
        return c;
    }

    /** Sends the value to the object; nothing when either pointer is null. */
    void call (double v) const noexcept
    {
        if (object != nullptr && function != nullptr)
            function (object, v);
    }

    void* getObject() const noexcept               { return object; }

    /** A callback that calls a member function (taking a double) of T. */
    template <typename T, void (T::*Member) (double)>
    static ParameterCallback forMember (T* obj) noexcept
    {
        return { obj, [] (void* o, double v) { (static_cast<T*> (o)->*Member) (v); } };
    }
};

/** The plain function that applies a value to parameter P of a node: one per node type and
    index, so a caller needs neither the type nor a virtual call.
*/
template <typename NodeType, int P>
void staticCallback (void* object, double value)
{
    static_cast<NodeType*> (object)->template setParameter<P> (value);
}

/** A parameter's dynamic target: a small reference-counted object called with a double.

    Every road by which a value reaches a node (the tree's value, host automation, macro and
    modulation connections, preparation) ends in `call`. Targets are shared: a parameter, a
    connection chain and a modulation output may hold the same one. `call` is audio-thread code.
*/
class dynamic_base  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<dynamic_base>;

    dynamic_base() = default;
    explicit dynamic_base (ParameterCallback cb) noexcept : callback (cb) {}
    ~dynamic_base() override { masterReference.clear(); }

    /** Stores the value and calls the setter with it, unconverted. Audio-thread safe. */
    virtual void call (double v) noexcept
    {
        lastValue = v;
        callback.call (v);
    }

    /** The last value sent. */
    virtual double getDisplayValue() const noexcept   { return lastValue; }

    /** Whether a call may re-prepare, lock, allocate or edit the tree somewhere along this
        target, so that a value must reach it on the thread that sets it. Not on the audio
        thread; depth counts the targets passed on the way here.
    */
    virtual bool appliesOnCallingThread (int depth = 0) const noexcept
    {
        juce::ignoreUnused (depth);
        return callback.onCallingThread;
    }

    /** Sends the value only along the part of the road that appliesOnCallingThread marks
        (callingThreadPart true), or only along the rest. A setter that must apply where the
        value is set gets it there; the rest of the same value waits for the rendering thread,
        which calls the second part (audio-thread safe: it never reaches the first).
    */
    virtual void callPart (double v, bool callingThreadPart) noexcept
    {
        if (appliesOnCallingThread() == callingThreadPart)
            call (v);
    }

    /** A copy of the range. */
    virtual ParameterRange getRange() const noexcept  { return range; }

    /** Replaces the range by the one stored in the parameter tree. */
    virtual void updateRange (const juce::ValueTree& parameterTree)
    {
        range = ParameterRange::fromTree (parameterTree);
        range.checkIfIdentity();
    }

    /** A target for a parameter tree: its range, and its stored value as last value (not sent). */
    static Ptr createForTree (const juce::ValueTree& parameterTree, ParameterCallback cb)
    {
        Ptr p = new dynamic_base (cb);
        p->updateRange (parameterTree);

        if (parameterTree.hasProperty ("Value"))
            p->lastValue = (double) parameterTree["Value"];

        return p;
    }

    ParameterCallback callback;
    ParameterRange range;
    // Values may reach one target from several threads at once (a cable's senders).
    std::atomic<double> lastValue { 0.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_base)
};

} // namespace lattix::parameter
