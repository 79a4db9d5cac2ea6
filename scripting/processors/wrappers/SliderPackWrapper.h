#pragma once

#include "scripting/components/ScriptSliderPack.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "ui/data_editors/SliderPack.h"

namespace orvo
{
namespace ScriptCreatedComponentWrappers
{

/** Shows a script slider pack in a SliderPack on the pack's current data and maps its
    properties onto it: range and step (only for the pack's own data), colours, flash and
    value overlay, the mouse-up switch, the toggle mode and the slider widths. Message thread
    only.
*/
class SliderPackWrapper  : public ScriptCreatedComponentWrapper,
                           public SliderPackData::Listener
{
public:
    using ScriptSliderPack = ScriptingApi::Content::ScriptSliderPack;

    /** The pack's slider colour ids of the script colours. */
    static constexpr int sliderColourId = 0x1001300;
    static constexpr int sliderTrackColourId = 0x1001310;
    static constexpr int packOutlineColourId = 0x1001700;
    static constexpr int packBackgroundColourId = 0x1001200;

    SliderPackWrapper (ScriptContentComponent* contentComponent, ScriptSliderPack* pack, int index);
    ~SliderPackWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override                            { updatePackColours(); }
    void onValueChange (const juce::var& newValue) override;

    void sliderPackChanged (SliderPackData*, int) override     {}

private:
    SliderPack* getPack() const;
    ScriptSliderPack* getScriptPack() const;

    void updatePackRange();
    void updatePackColours();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderPackWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
