#pragma once

#include "engine/modules/sampler/SimpleSampleMapDisplay.h"
#include "engine/modules/sampler/XYZSampleMapProvider.h"

namespace orvo
{

/** The sample-map provider's editor: the loaded sample maps of the current expansion (or of
    the project) to choose from, and the items of the chosen map. The box follows loads made
    elsewhere without loading again.
*/
class XYZSampleMapProvider::Editor  : public ComplexDataUIBase::EditorBase,
                                      public juce::Component,
                                      public ComplexDataUIUpdaterBase::EventListener,
                                      public juce::ComboBox::Listener
{
public:
    explicit Editor (XYZSampleMapProvider* p);
    ~Editor() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;
    void comboBoxChanged (juce::ComboBox* b) override;

    juce::ComboBox& getMapSelector() noexcept               { return mapSelector; }
    SimpleSampleMapDisplay& getDisplay() noexcept           { return display; }

    void resized() override;

private:
    void refreshComboBox();

    SimpleSampleMapDisplay display;
    juce::ComboBox mapSelector { juce::String() };
    juce::WeakReference<XYZSampleMapProvider> provider;
    juce::WeakReference<ComplexDataUIBase> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace orvo
