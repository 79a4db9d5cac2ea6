#pragma once

#include "scripting/components/ScriptDynamicContainer.h"
#include "scripting/components/dyncomp/Root.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"

namespace orvo::ScriptCreatedComponentWrappers
{

/** Shows a script dynamic container: its component holds the root component of the
    container's current data and builds a new root for each new data. Message thread only.
*/
class DynamicComponentWrapper  : public ScriptCreatedComponentWrapper
{
public:
    using ScriptDynamicContainer = ScriptingApi::Content::ScriptDynamicContainer;

    /** The component that owns the current root and lets it fill its whole area. */
    class WrapperComponent  : public juce::Component
    {
    public:
        explicit WrapperComponent (ScriptDynamicContainer& container);
        ~WrapperComponent() override;

        /** A new data from the container: a new root for it, or none without data. */
        void setData (dyncomp::Data::Ptr newData);

        void resized() override;

        dyncomp::Root* getRoot() const noexcept                 { return dynamic_cast<dyncomp::Root*> (root.get()); }

    private:
        juce::WeakReference<ScriptDynamicContainer> container;
        dyncomp::Base::Ptr root;

        JUCE_DECLARE_WEAK_REFERENCEABLE (WrapperComponent)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrapperComponent)
    };

    DynamicComponentWrapper (ScriptContentComponent* contentComponent, ScriptDynamicContainer* container, int index);
    ~DynamicComponentWrapper() override;

    void refreshComponent() override                        {}

    WrapperComponent* getWrapperComponent() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicComponentWrapper)
};

} // namespace orvo::ScriptCreatedComponentWrappers
