#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace orvo
{

/** What the main controller needs of its interface-edit broadcaster, whose class lives with
    the script components (an area that builds on the engine). The controller makes its one
    broadcaster through the factory that area installs for the process and clears its undo
    history when it resets; everything else goes through the full class.
*/
class InterfaceEditBroadcasterBase
{
public:
    virtual ~InterfaceEditBroadcasterBase() = default;

    /** Forgets every undoable change (the controller's reset). */
    virtual void clearUndoHistory() = 0;

    /** Whether an interface control waits to learn a module parameter (a network knob asks
        before it hands itself over); none in this base.
    */
    virtual bool isLearningParameter() const                { return false; }

    /** Hands a module parameter to the control that waits to learn one: the module's id, the
        parameter's name, its range and current value. Nothing in this base. Message thread.
    */
    virtual void learnParameter (const juce::String& processorId, const juce::String& parameterName,
                                 juce::NormalisableRange<double> range, float value)
    {
        juce::ignoreUnused (processorId, parameterName, range, value);
    }

    /** Makes a broadcaster; installed once by the script components, none before. */
    using Factory = std::unique_ptr<InterfaceEditBroadcasterBase> (*)();

    static void setFactory (Factory newFactory) noexcept    { factory().store (newFactory); }

    /** A new broadcaster, or none while no factory is installed. */
    static std::unique_ptr<InterfaceEditBroadcasterBase> create()
    {
        if (auto f = factory().load())
            return f();

        return {};
    }

private:
    static std::atomic<Factory>& factory() noexcept
    {
        static std::atomic<Factory> f { nullptr };
        return f;
    }
};

} // namespace orvo
