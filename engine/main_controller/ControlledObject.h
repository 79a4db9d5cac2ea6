#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvo
{

class MainController;

/** The base of every engine object that belongs to one MainController.

    Processors, pools, handlers and dialogs derive from it to reach their controller. An
    object that must hear when the controller goes away passes registerForShutdown: the
    controller then calls mainControllerDestroyed() on it (if it still exists) before its
    services are taken apart.
*/
class ControlledObject
{
public:
    /** Keeps the controller; with registerForShutdown, adds a weak reference to this object
        to the controller's list of objects to notify when it is destroyed.
    */
    explicit ControlledObject (MainController* controller, bool registerForShutdown = false);

    /** A registered object removes itself from the controller's list. */
    virtual ~ControlledObject();

    /** Called by a dying controller on every registered object that still exists. */
    virtual void mainControllerDestroyed() {}

    MainController* getMainController() noexcept               { return mainController; }
    const MainController* getMainController() const noexcept   { return mainController; }

private:
    friend class MainController;
    friend class juce::WeakReference<ControlledObject>;
    juce::WeakReference<ControlledObject>::Master masterReference;

    /** Cleared by a dying controller, so that an object outliving it does not reach back. */
    std::atomic<bool> registeredForShutdown;
    MainController* const mainController;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlledObject)
};

} // namespace orvo
