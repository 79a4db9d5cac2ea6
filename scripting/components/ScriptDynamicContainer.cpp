#include "scripting/components/ScriptDynamicContainer.h"

#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "scripting/components/ScriptDynamicContainerChildReference.h"
#include "scripting/components/dyncomp/Base.h"
#include "scripting/components/dyncomp/widgets/WidgetTypes.h"

#include "engine/main_controller/MainController.h"
#include "language/interpreter/ValueNesting.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    bool isCallableObject (const juce::var& f)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
    }

    Content::ScriptDynamicContainer& containerOf (ApiClass* c)     { return *static_cast<Content::ScriptDynamicContainer*> (c); }
}

void registerDynamicContainerAddMethod (Content& content)
{
    content.setMethod ("addDynamicContainer", Content::createAddMethod<Content::ScriptDynamicContainer>());
}

//==============================================================================
struct Content::ScriptDynamicContainer::TreeAccess::Park
{
    enum State { pending, parked, cancelled };

    std::atomic<int> state { pending };
    std::shared_ptr<std::atomic<bool>> reachedQueue = std::make_shared<std::atomic<bool>> (false);
    juce::WaitableEvent parkedEvent, releaseEvent;
};

namespace
{
    // Long enough for a busy message thread to come to its queue, short enough that a stuck
    // one does not stop the script for good.
    constexpr int treeAccessWaitMs = 1000;

    thread_local int treeAccessDepth = 0;

    // Set while a park that ran out of time has not yet come to the message thread.
    juce::SpinLock stalledParkLock;
    std::shared_ptr<std::atomic<bool>> stalledParkReachedQueue;
}

Content::ScriptDynamicContainer::TreeAccess::TreeAccess (const MainController* mc)
{
    if (treeAccessDepth++ > 0)
    {
        nested = true;
        return;
    }

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
        return;

    if (mc != nullptr && mc->getKillStateHandler().getCurrentThread() == MainController::KillStateHandler::AudioThread)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (stalledParkLock);

        if (stalledParkReachedQueue != nullptr)
        {
            if (! stalledParkReachedQueue->load())
                return;

            stalledParkReachedQueue = nullptr;
        }
    }

    auto request = std::make_shared<Park>();

    const auto posted = juce::MessageManager::callAsync ([request]
    {
        request->reachedQueue->store (true);
        auto expected = (int) Park::pending;

        if (request->state.compare_exchange_strong (expected, (int) Park::parked))
        {
            request->parkedEvent.signal();
            request->releaseEvent.wait (-1);
        }
    });

    if (! posted)
        return;

    if (! request->parkedEvent.wait (treeAccessWaitMs))
    {
        auto expected = (int) Park::pending;

        if (request->state.compare_exchange_strong (expected, (int) Park::cancelled))
        {
            const juce::SpinLock::ScopedLockType sl (stalledParkLock);
            stalledParkReachedQueue = request->reachedQueue;
            return;
        }

        // It parked just as the wait ran out.
    }

    park = std::move (request);
}

Content::ScriptDynamicContainer::TreeAccess::~TreeAccess()
{
    --treeAccessDepth;

    if (park != nullptr)
        park->releaseEvent.signal();
}

//==============================================================================
Content::ScriptDynamicContainer::ScriptDynamicContainer (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& componentName,
                                                         int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 0)
{
    juce::ignoreUnused (parentContent, width, height);

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 200);
    setDefaultValue (Properties::height, 100);

    handleDefaultDeactivatedProperties();

    addFunction1 ("setData", [] (ApiClass* c, V d) -> V { return containerOf (c).setData (d); });
    addFunction1 ("setValueCallback", [] (ApiClass* c, V f) -> V { containerOf (c).setValueCallback (f); return V::undefined(); });
}

Content::ScriptDynamicContainer::~ScriptDynamicContainer()
{
    // The references take their values out of the data as they go: no value change the
    // script should hear of (and no job for a processor that may be going too).
    valueListener.reset();
    valueCallback.reset();

    for (auto* r : childReferences)
        r->invalidate();

    childReferences.clear();

    {
        const juce::SpinLock::ScopedLockType sl (dataLock);
        currentData = nullptr;
    }

    masterReference.clear();
}

//==============================================================================
ScriptCreatedComponentWrapper* Content::ScriptDynamicContainer::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createDynamicComponentWrapper (*this, index);
}

void Content::ScriptDynamicContainer::handleDefaultDeactivatedProperties()
{
    for (const auto index : { (int) Properties::macroControl, (int) Properties::isPluginParameter, (int) Properties::min,
                              (int) Properties::max, (int) Properties::defaultValue, (int) Properties::pluginParameterName,
                              (int) Properties::text, (int) Properties::tooltip, (int) Properties::processorId,
                              (int) Properties::parameterId, (int) Properties::isMetaParameter, (int) Properties::linkedTo,
                              (int) Properties::automationID, (int) Properties::deferControlCallback,
                              (int) Properties::pluginParameterGroup, (int) Properties::saveInPreset })
        deactivatedProperties.addIfNotAlreadyThere (getIdFor (index));
}

juce::var Content::ScriptDynamicContainer::getSubComponentReference (juce::Component* onScreenComponent)
{
    // A component still showing the data a later "setData" replaced has no reference to give.
    const auto data = getCurrentData();

    // The part itself counts: a dynamic component that draws itself (a panel) is what was
    // clicked. The root of the data is the container's background, which the container stands for.
    for (auto* p = onScreenComponent; p != nullptr; p = p->getParentComponent())
    {
        if (auto* b = dynamic_cast<dyncomp::Base*> (p))
        {
            if (data == nullptr || b->getData() != data || b->getValueTree() == data->getRootTree())
                return juce::var (this);

            return getOrCreateChildReference (b->getValueTree());
        }
    }

    return juce::var (this);
}

//==============================================================================
juce::var Content::ScriptDynamicContainer::setData (const juce::var& newData)
{
    // Before anything changes: the copy below follows every level of the data down.
    ValueNesting::throwUnlessTree (newData);

    const TreeAccess access (getMainControllerOf (*this));

    // The old references take their values out of the old data: the value callback, which
    // listens to that data, is no longer told (nothing the interface did changed a value).
    valueListener.reset();

    for (auto* r : childReferences)
        r->invalidate();

    childReferences.clear();

    auto copy = newData.clone();
    const auto wrapped = ! copy.isArray();

    if (wrapped)
    {
        juce::Array<juce::var> list;
        list.add (copy);
        copy = juce::var (list);
    }

    const juce::Rectangle<int> bounds (0, 0, dyncomp::Data::toInt (getScriptObjectProperty (Properties::width)),
                                       dyncomp::Data::toInt (getScriptObjectProperty (Properties::height)));

    dyncomp::Data::Ptr newModel (new dyncomp::Data (getMainControllerOf (*this), copy, bounds));
    dyncomp::registerWidgetTypes (newModel->getFactory());

    {
        const juce::SpinLock::ScopedLockType sl (dataLock);
        std::swap (currentData, newModel);
    }

    // The previous data goes here, outside the lock.
    newModel = nullptr;

    auto data = getCurrentData();
    auto node = data->getRootTree();

    if (wrapped)
        node = node.getChild (0);

    dataBroadcaster.sendMessage (juce::sendNotificationAsync, data);
    return getOrCreateChildReference (node);
}

void Content::ScriptDynamicContainer::setValueCallback (const juce::var& valueFunction)
{
    const TreeAccess access (getMainControllerOf (*this));
    auto data = getCurrentData();

    if (data == nullptr || ! isCallableObject (valueFunction))
        return;

    auto holder = std::make_unique<WeakCallbackHolder> (getContentOwner(), this, getContentOwner() != nullptr ? getContentOwner()->getContentScriptEngine() : nullptr, valueFunction, 2);
    holder->refreshFunction();
    holder->setHighPriority();
    valueCallback = std::move (holder);

    juce::WeakReference<ScriptDynamicContainer> weakThis (this);

    valueListener.setCallback (data->getValueTree(), valuetree::AsyncMode::Synchronously,
                               [weakThis] (const juce::Identifier& id, const juce::var& v)
    {
        if (auto* c = weakThis.get())
            c->onValueTreeChange (id, v);
    }, false);
}

void Content::ScriptDynamicContainer::onValueTreeChange (const juce::Identifier& id, const juce::var& newValue)
{
    // The callback runs with the container as 'this'; only the call's own copy holds it, since
    // the stored holder holding its owner would keep the container alive for good.
    if (valueCallback != nullptr && valueCallback->isCallable())
    {
        WeakCallbackHolder callWithThis (*valueCallback);
        callWithThis.setThisObjectRefCounted (juce::var (this));
        const juce::var arguments[] = { juce::var (id.toString()), newValue };
        callWithThis.callWithArgumentArray (arguments, 2);
    }
}

juce::var Content::ScriptDynamicContainer::getOrCreateChildReference (const juce::ValueTree& node)
{
    const TreeAccess access (getMainControllerOf (*this));

    for (int i = childReferences.size(); --i >= 0;)
        if (! childReferences.getUnchecked (i)->isValid())
            childReferences.remove (i);

    for (auto* r : childReferences)
        if (r->getNode() == node)
            return juce::var (r);

    auto* r = new ChildReference (this, getCurrentData(), node);
    childReferences.add (r);
    return juce::var (r);
}

dyncomp::Data::Ptr Content::ScriptDynamicContainer::getCurrentData() const
{
    const juce::SpinLock::ScopedLockType sl (dataLock);
    return currentData;
}

} // namespace ScriptingApi
} // namespace orvo
