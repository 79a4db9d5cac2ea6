#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/dyncomp/Data.h"

#include <memory>

namespace orvo
{
namespace ScriptingApi
{

/** The component that an interface script creates with "addDynamicContainer": it has no look
    of its own and hosts a whole tree of data-driven dynamic components. "setData" builds a new
    dyncomp::Data from a JSON description; the on-screen wrapper hears of each new data through
    the data broadcaster and shows it. Scripts reach single nodes through child references
    ("ContainerChild") and hear of every value change through one value callback.

    The script methods run on the script thread; the data reaches the wrappers on the message
    thread.
*/
class Content::ScriptDynamicContainer  : public Content::ScriptComponent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptDynamicContainer>;

    class ChildReference;

    using DataBroadcaster = LambdaBroadcaster<dyncomp::Data::Ptr>;

    /** The components read the data's trees on the message thread; a script thread that reads
        or edits them holds the message thread off meanwhile, by parking it in a message of its
        queue (nothing on the message thread itself, and a nested one on the same thread takes
        nothing more).

        The script thread holds the script lock here, and the message thread waits for that
        lock in places (mouse callbacks, preset loads): so the wait for the park is bounded,
        and when it runs out the edit goes ahead, the message thread being stuck outside its
        queue. Until that message thread has come back to its queue, later accesses do not
        wait again. An audio thread never waits for the message thread: it takes nothing.
    */
    struct TreeAccess
    {
        explicit TreeAccess (const MainController* mc);
        ~TreeAccess();

        struct Park;
        std::shared_ptr<Park> park;
        bool nested = false;

        JUCE_DECLARE_NON_COPYABLE (TreeAccess)
    };

    ScriptDynamicContainer (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptDynamicContainer() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptDynamicContainer"; }

    //==============================================================================
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    void handleDefaultDeactivatedProperties() override;

    /** The child reference of the nearest dynamic component at or above the on-screen
        component, or the container itself for the data's root and when there is none.
    */
    using ScriptComponent::getSubComponentReference;
    juce::var getSubComponentReference (juce::Component* onScreenComponent);

    /** An event inside a dynamic component stands for that component's child reference. */
    juce::var getMouseEventObject (juce::Component* eventComponent) override  { return getSubComponentReference (eventComponent); }

    //==============================================================================
    /** The script's "setData": invalidates every reference handed out, builds a new data from
        the JSON (an object is wrapped into an array) and sends it to the wrappers. Returns the
        reference of the object's node, or of the root for an array.
    */
    juce::var setData (const juce::var& newData);

    /** The script's "setValueCallback": the function hears (id, value) of every value change
        of the current data. Ignored without data or for a value that is not a function.
    */
    void setValueCallback (const juce::var& valueFunction);

    /** The reference for a node of the current data: an existing one, else a new one. */
    juce::var getOrCreateChildReference (const juce::ValueTree& node);

    dyncomp::Data::Ptr getCurrentData() const;

    DataBroadcaster& getDataBroadcaster() noexcept               { return dataBroadcaster; }

    int getNumChildReferences() const noexcept                  { return childReferences.size(); }

private:
    void onValueTreeChange (const juce::Identifier& id, const juce::var& newValue);

    DataBroadcaster dataBroadcaster;
    std::unique_ptr<WeakCallbackHolder> valueCallback;
    valuetree::AnyPropertyListener valueListener;
    juce::ReferenceCountedArray<ChildReference> childReferences;

    // The script thread swaps it; the message thread may read it for an event's reference.
    mutable juce::SpinLock dataLock;
    dyncomp::Data::Ptr currentData;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptDynamicContainer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptDynamicContainer)
};

/** Registers the content's "addDynamicContainer". */
void registerDynamicContainerAddMethod (Content& content);

} // namespace ScriptingApi
} // namespace orvo
