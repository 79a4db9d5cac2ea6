#pragma once

#include "engine/main_controller/MainController.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/processors/base/Processor.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponent.h"

namespace orvo
{
namespace ScriptingApi
{

/** A script component's attachment to a routing cable, made while its "processorId" is
    "GlobalCable": the control callback sends the component's value into the cable through it.
    It only sends; the cable's values don't set the component.
*/
class Content::ScriptComponent::GlobalCableConnection  : public lattix::routing::GlobalRoutingManager::CableTargetBase
{
public:
    using Manager = lattix::routing::GlobalRoutingManager;

    explicit GlobalCableConnection (ScriptComponent& c) : owner (c) {}
    ~GlobalCableConnection() override      { detach(); }

    juce::String getTargetId() const override
    {
        auto* o = owner.getContentOwner();
        auto* p = o != nullptr ? o->getContentProcessor() : nullptr;
        return "Control: " + (p != nullptr ? p->getId() : juce::String()) + "." + owner.getName().toString();
    }

    /** The component is a source: cable values don't set it. */
    void sendValue (double) override        {}

    juce::Path getTargetIcon() const override
    {
        // A knob with a plug.
        juce::Path icon;
        icon.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        icon.addRectangle (4.5f, 1.0f, 1.0f, 4.0f);
        icon.addRectangle (10.0f, 4.0f, 4.0f, 2.0f);
        icon.setUsingNonZeroWinding (false);
        return icon;
    }

    /** Attaches to the cable with this id when it exists; stays unattached otherwise. */
    void connectToCable (const juce::String& cableId)
    {
        detach();

        auto manager = Manager::getOrCreate (owner.getMainControllerOfComponent());

        if (manager == nullptr || ! manager->getIdList (Manager::SlotType::Cable).contains (cableId))
            return;

        Manager::SlotBase::Ptr newCable = manager->getSlotBase (cableId, Manager::SlotType::Cable);

        if (auto* c = dynamic_cast<Manager::Cable*> (newCable.get()))
        {
            c->addTarget (*this);

            const juce::SpinLock::ScopedLockType sl (cableLock);
            cable = newCable;
        }
    }

    /** Leaves the cable it is attached to, if any. */
    void disconnectFromCable()              { detach(); }

    bool isAttached() const
    {
        const juce::SpinLock::ScopedLockType sl (cableLock);
        return cable != nullptr;
    }

    /** Sends the value as coming from this connection (the cable clamps it). */
    bool send (float v)
    {
        Manager::SlotBase::Ptr c;

        {
            const juce::SpinLock::ScopedLockType sl (cableLock);
            c = cable;
        }

        if (auto* typed = dynamic_cast<Manager::Cable*> (c.get()))
        {
            typed->sendValue (this, (double) v);
            return true;
        }

        return false;
    }

private:
    void detach()
    {
        Manager::SlotBase::Ptr old;

        {
            const juce::SpinLock::ScopedLockType sl (cableLock);
            old = std::move (cable);
        }

        if (auto* c = dynamic_cast<Manager::Cable*> (old.get()))
            c->removeTarget (*this);
    }

    ScriptComponent& owner;
    mutable juce::SpinLock cableLock;
    Manager::SlotBase::Ptr cable;
};

} // namespace ScriptingApi
} // namespace orvo
