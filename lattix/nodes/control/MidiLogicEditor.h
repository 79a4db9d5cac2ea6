#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/MidiNodes.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

#include <memory>

namespace lattix::midi_logic
{

/** The midi node's editor: a meter of the last value it sent, its "Mode" choice and the drag
    handle of its output. The meter's value colour follows the node's colour at every tick.
    Message thread.
*/
class dynamic::editor  : public LattixExtraComponentBase,
                         public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 256, defaultHeight = 58;

    /** The meter's colours: background, value (the node's colour) and outline. */
    static constexpr juce::uint32 meterBackground = 0x45ffffff, defaultValueColour = 0xff808080, meterOutline = 0xff333333;

    editor (dynamic* logic, orvo::PooledUIUpdater* updater);
    ~editor() override;

    /** Binds the mode box to the node that the hosting view shows (also done at the first
        tick inside a node's view).
    */
    void initialise (ParameterSourceObject* node) override;

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::Rectangle<int> getMeterBounds() const noexcept    { return meterBounds; }
    juce::Colour getValueColour() const noexcept            { return valueColour; }
    float getShownValue() const noexcept                    { return shownValue; }
    ComboBoxWithModeProperty& getModeSelector() noexcept    { return modeSelector; }
    juce::Component& getDragHandle() noexcept               { return *dragHandle; }

private:
    juce::WeakReference<dynamic> logic;
    juce::Rectangle<int> meterBounds, modeCaption, valueCaption;
    juce::Colour valueColour { defaultValueColour };
    float shownValue = 0.0f;

    ComboBoxWithModeProperty modeSelector { "Gate", "Mode" };
    std::unique_ptr<juce::Component> dragHandle;
};

} // namespace lattix::midi_logic
