#pragma once

#include "scripting/components/ScriptComponent.h"
#include "ui/controls/ComponentWithPreferredSize.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** An entry of a debug map that follows one script component on the interface updater's
    ticks. It holds the component weakly: once the component is gone the entry stays and shows
    nothing of it. Derived entries poll in their timerCallback. Message thread.
*/
class MapItemWithScriptComponentConnection  : public juce::Component,
                                              public ComponentWithPreferredSize,
                                              public PooledUIUpdater::SimpleTimer
{
public:
    MapItemWithScriptComponentConnection (ScriptingApi::Content::ScriptComponent* c, int width, int height)
        : SimpleTimer (updaterOf (c), true),
          preferredWidth (width),
          preferredHeight (height),
          component (c)
    {}

    int getPreferredHeight() const override         { return preferredHeight; }
    int getPreferredWidth() const override          { return preferredWidth; }

    ScriptingApi::Content::ScriptComponent* getScriptComponent() const  { return component.get(); }

    /** The interface updater of the component's controller; none without a component. */
    static PooledUIUpdater* updaterOf (ScriptingApi::Content::ScriptComponent* c)
    {
        if (c == nullptr)
            return nullptr;

        auto* owner = c->getScriptProcessor();
        auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
        return mc != nullptr ? mc->getGlobalUIUpdater() : nullptr;
    }

    /** The script lock of the component's controller, which the script holds while it
        compiles or runs; none without a component.
    */
    static const juce::CriticalSection* scriptLockOf (ScriptingApi::Content::ScriptComponent* c)
    {
        if (c == nullptr)
            return nullptr;

        auto* owner = c->getScriptProcessor();
        auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
        return mc != nullptr ? &mc->getLockForType (LockHelpers::ScriptLock) : nullptr;
    }

protected:
    int preferredWidth, preferredHeight;
    juce::WeakReference<ScriptingApi::Content::ScriptComponent> component;
};

} // namespace orvo
