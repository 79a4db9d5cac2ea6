#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** Property components stacked in one column, or alternating between two. */
class MultiColumnPropertyPanel  : public juce::Component
{
public:
    MultiColumnPropertyPanel() = default;

    /** Takes ownership of the components and adds them below the present ones. */
    void addProperties (const juce::Array<juce::PropertyComponent*>& newComponents, bool shouldUseTwoColumns);

    /** The sum of the preferred heights of all components added. */
    int getTotalHeight() const noexcept                 { return totalHeight; }

    /** The sum of the preferred heights of the left column's visible components. */
    int getLeftColumnHeight() const;

    const juce::Array<juce::PropertyComponent*>& getComponents() const noexcept    { return components; }

    void resized() override;

    bool useTwoColumns = false;

private:
    juce::Array<juce::PropertyComponent*> getVisibleComponents() const;

    int totalHeight = 0;
    juce::Array<juce::PropertyComponent*> components;
    juce::OwnedArray<juce::PropertyComponent> ownedComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiColumnPropertyPanel)
};

} // namespace lattix
