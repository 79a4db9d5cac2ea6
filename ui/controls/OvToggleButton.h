#pragma once

#include "ui/controls/FloatingTilePopupHooks.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/MomentaryToggleButton.h"
#include "ui/controls/TouchAndHoldComponent.h"

#include <memory>

namespace orvo
{

/** The engine-aware toggle button: bound to one module attribute, on is 1 and off is 0. User
    clicks are written undoably and drive the macro slot; a press with another button than the
    left one, or a long touch, opens the assignment menu. Message thread only.
*/
class OvToggleButton  : public MomentaryToggleButton,
                        public juce::Button::Listener,
                        public MacroControlledObject,
                        public TouchAndHoldComponent
{
public:
    explicit OvToggleButton (const juce::String& nameToUse = {});
    ~OvToggleButton() override;

    /** The notification updateValue() sends when it changes the toggle state. */
    void setNotificationType (int newType) noexcept            { notificationType = (juce::NotificationType) newType; }

    /** The JSON of a floating tile that a left press opens beside the button and the next one
        closes; the area's position places the popup relative to the button, its size sizes it.
        Anything but an object switches the popup off.
    */
    void setPopupData (const juce::var& newPopupData, juce::Rectangle<int> newPopupPosition);

    const juce::var& getPopupData() const noexcept             { return popupData; }
    juce::Rectangle<int> getPopupPosition() const noexcept     { return popupPosition; }

    /** The popup the button opened, while it exists. */
    juce::Component* getCurrentPopup() const noexcept          { return currentPopup.getComponent(); }

    /** Takes ownership of the look-and-feel and uses it. */
    void setLookAndFeelOwned (juce::LookAndFeel* laf);

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent&) override         {}
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

    void buttonClicked (juce::Button*) override;

    void setup (Processor* p, int parameterIndex, const juce::String& controlName) override;
    void updateValue (juce::NotificationType sendAttributeChange = juce::dontSendNotification) override;
    juce::NormalisableRange<double> getRange() const override    { return { 0.0, 1.0, 1.0, 1.0, false }; }
    ValueToTextConverter getValueToTextConverter() const override;

    void touchAndHoldAction (juce::Point<int> downPosition) override;

private:
    juce::var popupData;
    juce::Rectangle<int> popupPosition;
    juce::Component::SafePointer<juce::Component> currentPopup;
    juce::NotificationType notificationType = juce::dontSendNotification;
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OvToggleButton)
};

} // namespace orvo
