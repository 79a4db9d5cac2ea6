#pragma once

#include "scripting/components/ScriptComponent.h"
#include "scripting/components/PluginParameterConnector.h"

#include "engine/processors/matrix/IntensityTextConverter.h"
#include "engine/project/pools/PoolCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{
namespace ScriptingApi
{

/** The knob or fader that an interface script creates with "addKnob": a component whose value
    is a number in the range of "min" and "max".

    On top of the base it keeps a value mode (preset range, step, mid point and suffix), a style
    (knob, bars or a two-value range with its own two values), a skewed mapping to a normalised
    position, a filmstrip, a value-popup function, the mouse modifiers of the shown slider and
    its connections to modulation sources (a matrix target or a modulated module parameter).
    Script or message thread, like every component.
*/
class Content::ScriptSlider  : public Content::ScriptComponent,
                               public Content::PluginParameterConnector
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptSlider>;

    /** The slider's own properties, after the common ones. */
    enum SliderProperties
    {
        Mode = numCommonProperties,
        Style,
        StepSize,
        MiddlePosition,
        Suffix,
        FilmstripImage,
        NumStrips,
        IsVertical,
        ScaleFactor,
        MouseSensitivity,
        DragDirection,
        ShowValuePopup,
        ShowTextBox,
        ScrollWheel,
        EnableMidiLearn,
        SendValueOnDrag,
        MatrixTargetId,
        numProperties
    };

    /** The mode applied when a mode name is unknown. */
    static constexpr int linearModeIndex = 4;

    /** The "filmstripImage" text that means the look-and-feel draws the slider. */
    static constexpr const char* defaultSkinText = "Use default skin";

    class ModifierObject;
    class MatrixConnectionBase;
    class MultiMatrixModulatorConnection;
    class MatrixCableConnection;

    ScriptSlider (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptSlider() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptSlider"; }

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    ValueToTextConverter getValueToTextConverter() const override;
    void resetValueToDefault() override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    bool hasAutomatableValue() const override                   { return true; }
    void handleDefaultDeactivatedProperties() override;
    void setValueNormalized (double normalizedValue) override;
    double getValueNormalized() const override;
    juce::Array<LinkProperty> getLinkProperties() const override;

    /** Also lets go of the popup function and the modifiers: they belong to the script that
        gave them (and may hold this slider).
    */
    void clearScriptReferences() override;

    //==============================================================================
    /** Applies a value mode by name; see the mode table of OvSlider. An unknown name makes the
        internal mode Linear and leaves the "mode" property as it was.
    */
    void setMode (const juce::String& modeName);

    /** "Knob", "Horizontal", "Vertical" or "Range" set the style; the text is stored always. */
    void setStyle (const juce::String& styleName);

    /** Stores the value at the centre of the travel; -1 means none. A value outside the range
        (or equal to "min") becomes the range's centre.
    */
    void setMidPoint (double valueForMidPoint);

    /** Sets "min" and "max" quietly and "stepSize" with a change message. */
    void setRange (double min, double max, double stepSize);

    /** The two values of a "Range" style slider; other styles ignore the setters and read 0,
        1 and false.
    */
    void setMinValue (double newMin);
    void setMaxValue (double newMax);
    double getMinValue() const;
    double getMaxValue() const;
    bool contains (double valueToCheck) const;

    /** Stores the modifier setting of an action ("TextInput", "FineTune"...). */
    void setModifiers (const juce::String& action, const juce::var& modifiers);

    /** The script function that formats the value popup; tells the wrapper to refresh. */
    void setValuePopupFunction (const juce::var& newFunction);

    /** Registers the modulation of a module's parameter for display with this slider. */
    void connectToModulatedParameter (const juce::String& processorId, const juce::var& parameterId);

    //==============================================================================
    int getCurrentMode() const noexcept                         { return currentMode.load(); }
    juce::Slider::SliderStyle getStyleId() const noexcept       { return styleId.load(); }
    bool isRangeStyle() const noexcept                          { return styleId.load() == juce::Slider::TwoValueHorizontal; }
    // Copies, for the view on the message thread: the script replaces them on its own.
    juce::var getModifiers() const                              { return copyViewState (modifiers); }
    juce::var getValuePopupFunction() const                     { return copyViewState (valuePopupFunction); }
    PooledImage getFilmstripImage() const                       { return copyViewState (filmstripImage); }

    /** The range of "min", "max", "stepSize" and "middlePosition" (an invalid mid point gives
        the centre), and whether it can map values.
    */
    juce::NormalisableRange<double> getNormalisableRange (bool* isValid = nullptr) const;

    //==============================================================================
    /** The matrix connection's object and target data of a source, or none / the default. */
    juce::ReferenceCountedObject* getMatrixSourceObject (int sourceIndex) const;
    MatrixIds::Helpers::TargetData getMatrixTargetData (int sourceIndex) const;

    /** The part of a matrix target's description that the slider itself gives: its attribute
        index of the script processor (its component index without an owner, -1 outside a
        content), its range when that can map values and its "mode" as the text converter.
        The processor and the connection are left to the caller.
    */
    MatrixIds::Helpers::TargetData getParameterTargetData() const;
    MatrixConnectionBase* getMatrixConnection() const noexcept  { return matrixConnection.get(); }

    static const juce::StringArray& getModeNames();

private:
    void setMatrixTargetId (const juce::var& newValue);
    void setFilmstripImage (const juce::var& newValue);

    // Set by the script (or a preset load), read by the view.
    std::atomic<int> currentMode { linearModeIndex };
    std::atomic<juce::Slider::SliderStyle> styleId { juce::Slider::RotaryHorizontalVerticalDrag };
    juce::var valuePopupFunction;
    juce::var modifiers;
    std::unique_ptr<MatrixConnectionBase> matrixConnection;
    std::atomic<double> minimum { 0.0 };
    std::atomic<double> maximum { 1.0 };
    PooledImage filmstripImage;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptSlider)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptSlider)
};

//==============================================================================
/** The object that a slider's "createModifiers" returns: the names of the slider's mouse
    actions and the key and button flags that trigger them, as constants only.
*/
class Content::ScriptSlider::ModifierObject  : public ConstScriptingObject
{
public:
    explicit ModifierObject (ScriptEngineOwner* owner);

    juce::Identifier getObjectName() const override             { return "Modifiers"; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModifierObject)
};

} // namespace ScriptingApi
} // namespace orvo
