#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "scripting/components/dyncomp/Base.h"
#include "ui/controls/SliderWithShiftTextBox.h"

#include <memory>

namespace orvo::dyncomp
{

/** The dynamic "Slider": an OvSlider attached to a module parameter when "processorId" and
    "parameterId" name one, else a plain slider of its own. Its value is the node's value; a
    change is written on every move, never through the undo manager.
*/
class Slider  : public Base,
                public ControlledObject,
                public juce::Slider::Listener
{
public:
    /** The slider of a node that names no module parameter; modifier clicks go to the text
        box and reset actions first.
    */
    class UnconnectedSlider  : public juce::Slider,
                               public SliderWithShiftTextBox
    {
    public:
        explicit UnconnectedSlider (const juce::String& name);

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnconnectedSlider)
    };

    Slider (Data::Ptr d, const juce::ValueTree& node);
    ~Slider() override;

    void updateFromData (const juce::var& newValue) override;
    bool isWrapper() const override                         { return true; }
    void resized() override;
    void lookAndFeelChanged() override;
    void sliderValueChanged (juce::Slider*) override;

    juce::Slider* getSlider() const noexcept                { return inner.get(); }
    bool isConnected() const noexcept                       { return connected; }

private:
    void handleProperty (const juce::Identifier& id, const juce::var& newValue);
    void rebuildSlider();
    void updateRange();

    std::unique_ptr<juce::Slider> inner;
    bool connected = false;
    valuetree::PropertyListener ownPropertyListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
};

} // namespace orvo::dyncomp
