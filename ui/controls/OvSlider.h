#pragma once

#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/SliderWithShiftTextBox.h"
#include "ui/controls/TouchAndHoldComponent.h"

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/processors/matrix/MatrixIds.h"
#include "engine/processors/modulator_chain/ModulationDisplayValue.h"

#include <array>
#include <memory>

namespace orvo
{

class GlobalModulatorContainer;

/** The engine-aware slider: a juce::Slider bound to one module attribute.

    Its display mode fixes range, skew, suffix and text conversion, and it remembers a value
    per mode. Drag values are written to the attribute directly and the whole drag becomes one
    undo step at its end; it drives its macro slot, reports gestures to the linked host
    parameter and opens the text box and the assignment menu through its modifier table.
    Message thread only.
*/
class OvSlider  : public juce::Slider,
                  public SliderWithShiftTextBox,
                  public MacroControlledObject,
                  public juce::Slider::Listener,
                  public TouchAndHoldComponent,
                  public juce::DragAndDropTarget,
                  public MatrixIds::Helpers::ModulationDragTarget
{
public:
    enum Mode
    {
        Frequency = 0,
        Decibel,
        Time,
        TempoSync,
        Linear,
        Discrete,
        Pan,
        NormalizedPercentage,
        numModes
    };

    /** Polls the attribute's modulation on the shared interface tick, smooths it and publishes
        it as properties of the slider, where the look-and-feel draws it; also lets the user
        drag the modulation amount with the custom drag action.
    */
    class ModUpdater  : public PooledUIUpdater::SimpleTimer
    {
    public:
        ModUpdater (OvSlider& owner, PooledUIUpdater* updater);
        ~ModUpdater() override;

        /** With a query: installs the intensity drag and starts polling; without: stops. */
        void setQueryFunction (ModulationDisplayValue::QueryFunction::Ptr q);
        bool hasQueryFunction() const noexcept                  { return queryFunction != nullptr; }

        void timerCallback() override;

        /** The last record written to the slider's properties. */
        const ModulationDisplayValue& getLastValue() const noexcept    { return lastValue; }

        /** The share of the distance to the target that each tick closes. */
        static constexpr double smoothingCoefficient = 0.1;
        static constexpr double repaintThreshold = 0.01;

    private:
        ModulationDisplayValue::QueryFunction::Ptr queryFunction;
        OvSlider& slider;
        ModulationDisplayValue lastValue;
        double lastModValue = 0.0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModUpdater)
    };

    class HoverPopup;
    class HoverPopupLookandFeel;

    explicit OvSlider (const juce::String& nameToUse = {});
    ~OvSlider() override;

    //==============================================================================
    /** Switches the mode: suffix, range and the value last shown in it. */
    void setMode (Mode m);

    /** Switches the mode with a range of the caller's. */
    void setMode (Mode m, juce::NormalisableRange<double> range);

    Mode getMode() const noexcept                              { return (Mode) mode; }
    juce::String getModeName() const                           { return getModeName (mode); }
    static juce::String getModeName (int m);

    static juce::NormalisableRange<double> getRangeForMode (Mode m);
    static juce::String getSuffixForMode (Mode m, float value);
    juce::String getModeSuffix() const;

    /** 1 when start is not below end, else the skew that puts mid at the centre. */
    static double getSkewFactorFromMidPoint (double start, double end, double mid);

    /** Sends the value to the linked host parameter; false when none is linked. */
    bool updateHostParameterValue();

    /** Takes ownership of the look-and-feel and uses it. */
    void setLookAndFeelOwned (juce::LookAndFeel* laf);

    /** With false, a drag moves the slider but sets the attribute only once, when it ends. */
    void setSendValueOnDrag (bool shouldSend) noexcept         { sendValueOnDrag = shouldSend; }
    bool isSendingValueOnDrag() const noexcept                 { return sendValueOnDrag; }

    /** True when the mod updater has a query of the attribute's modulation. */
    bool isModulationActive() const noexcept                   { return modUpdater != nullptr && modUpdater->hasQueryFunction(); }

    /** Opens the modulation hover popup (show) or lets it go; see the hover popup. */
    void updateHoverPopup (bool show, bool fromMouseEnter);

    /** The open hover popup, or null. */
    HoverPopup* getHoverPopup() const noexcept                 { return hoverPopup.get(); }

    /** The mod updater made by setup, or null before it. */
    ModUpdater* getModUpdater() const noexcept                 { return modUpdater.get(); }

    //==============================================================================
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

    void onTextValueInput (double value) override;

    void setup (Processor* p, int parameterIndex, const juce::String& name) override;
    void updateValue (juce::NotificationType sendAttributeChange = juce::dontSendNotification) override;
    juce::NormalisableRange<double> getRange() const override;
    ValueToTextConverter getValueToTextConverter() const override;

    void sliderValueChanged (juce::Slider* s) override;
    void sliderDragStarted (juce::Slider* s) override;
    void sliderDragEnded (juce::Slider* s) override;

    void touchAndHoldAction (juce::Point<int> downPosition) override;

    //==============================================================================
    /** A modulation source dragged from the matrix that may still connect to this attribute. */
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    /** The first global modulator container of the main chain, or null. */
    GlobalModulatorContainer* getMatrixContainer() const;

    std::unique_ptr<HoverPopup> hoverPopup;
    std::unique_ptr<ModUpdater> modUpdater;
    int mode = numModes;
    std::array<double, numModes + 1> modeValues {};
    double dragStartValue = 0.0;
    std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
    std::unique_ptr<HoverPopupLookandFeel> defaultPopupLookAndFeel;
    bool inWheelOrDoubleClick = false;
    bool sendValueOnDrag = true;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OvSlider)
};

} // namespace orvo
