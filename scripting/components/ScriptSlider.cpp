/*
 * Turns script calls and stored properties into the state of a slider: its value mode, style,
 * range, skew, filmstrip and modulation links. Property changes enter through
 * setScriptObjectPropertyWithChangeMessage, which sends the ids with side effects to a dedicated
 * setter and the rest to the base; script calls reach the same setters through the functions
 * registered in the constructor. The property tree holds min, max, step and mid point, and
 * getNormalisableRange derives the skewed mapping from them on each call, so no cached range can
 * go stale. State that the view reads is either atomic or goes through the copyViewState and
 * replaceViewState pair.
 */
#include "scripting/components/ScriptSlider.h"

#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptSliderMatrixConnection.h"
#include "scripting/components/MatrixCableConnection.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "ui/controls/MatrixModulationPopupData.h"
#include "ui/controls/OvSlider.h"

#include <cmath>

namespace orvo
{
namespace ScriptingApi
{

namespace
{

    using V = juce::var;

    namespace SliderIds
    {
        const juce::Identifier mode ("mode");
        const juce::Identifier style ("style");
        const juce::Identifier stepSize ("stepSize");
        const juce::Identifier middlePosition ("middlePosition");
        const juce::Identifier suffix ("suffix");
        const juce::Identifier filmstripImage ("filmstripImage");
        const juce::Identifier numStrips ("numStrips");
        const juce::Identifier isVertical ("isVertical");
        const juce::Identifier scaleFactor ("scaleFactor");
        const juce::Identifier mouseSensitivity ("mouseSensitivity");
        const juce::Identifier dragDirection ("dragDirection");
        const juce::Identifier showValuePopup ("showValuePopup");
        const juce::Identifier showTextBox ("showTextBox");
        const juce::Identifier scrollWheel ("scrollWheel");
        const juce::Identifier enableMidiLearn ("enableMidiLearn");
        const juce::Identifier sendValueOnDrag ("sendValueOnDrag");
        const juce::Identifier matrixTargetId ("matrixTargetId");
        // These two ids are keys of the exported state and are not registered as properties in the
        // constructor, so a script sets the values through setMinValue and setMaxValue.
        const juce::Identifier rangeMin ("rangeMin");
        const juce::Identifier rangeMax ("rangeMax");
    }

    // The cast is unchecked. It holds because the functions using it are registered by the
    // slider's own constructor, so the object passed in is a slider.
    Content::ScriptSlider& slider (ApiClass* c)      { return *static_cast<Content::ScriptSlider*> (c); }

    const juce::StringArray& getStyleNames()
    {
        // The order must match the styles array in setStyle, which is indexed with the position
        // found here.
        static const juce::StringArray names { "Knob", "Horizontal", "Vertical", "Range" };
        return names;
    }

    /** The preset range of a mode index; one outside the list gives the neutral row. */
    juce::NormalisableRange<double> getRangeForModeIndex (int index)
    {
        // The index is a position in getModeNames, or -1 for an unknown name, and is cast straight
        // to the enum. The bounds check keeps -1 from becoming an invalid mode; numModes stands
        // for "no preset" instead.
        const auto m = juce::isPositiveAndBelow (index, (int) OvSlider::numModes) ? (OvSlider::Mode) index : OvSlider::numModes;
        return OvSlider::getRangeForMode (m);
    }

    juce::String getSuffixForModeIndex (int index, float value)
    {
        // The same fallback as for the range. The value is passed along because the suffix may
        // depend on it.
        const auto m = juce::isPositiveAndBelow (index, (int) OvSlider::numModes) ? (OvSlider::Mode) index : OvSlider::numModes;
        return OvSlider::getSuffixForMode (m, value);
    }

    // Narrows to float before cleaning, so the result has float precision even where it is stored
    // as a double: 0.1 comes back as about 0.1000000015.
    float sanitised (double v)
    {
        auto f = (float) v;
        FloatSanitizers::sanitizeFloatNumber (f);
        return f;
    }
}

//==============================================================================
Content::ScriptSlider::ModifierObject::ModifierObject (ScriptEngineOwner* owner)
    : ConstScriptingObject (owner, 13)
{
    // Each action constant has its own name as its value, so a script can pass it directly as the
    // action key of setModifiers. These five and the eight flags below make up the 13 given to the
    // base constructor.
    for (auto* action : { "TextInput", "FineTune", "ResetToDefault", "ContextMenu", "ScaleModulation" })
        addConstant (action, juce::String (action));

    // The JUCE flags are separate low bits, and 512 and 1024 lie above them, so the values do not
    // collide: shiftDown (1) and doubleClick (512) combine to 513. On Windows and Linux JUCE
    // defines the command modifier as ctrl, so cmdDown and ctrlDown are equal there and differ on
    // macOS.
    addConstant ("disabled", 0);
    addConstant ("noKeyModifier", 1024);
    addConstant ("shiftDown", juce::ModifierKeys::shiftModifier);
    addConstant ("rightClick", juce::ModifierKeys::rightButtonModifier);
    addConstant ("cmdDown", juce::ModifierKeys::commandModifier);
    addConstant ("altDown", juce::ModifierKeys::altModifier);
    addConstant ("ctrlDown", juce::ModifierKeys::ctrlModifier);
    addConstant ("doubleClick", 512);
}

//==============================================================================
Content::ScriptSlider::ScriptSlider (ContentOwner* contentOwner, Content* parentContentContent, const juce::Identifier& componentName,
                                     int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 0),
      PluginParameterConnector (static_cast<ScriptComponent&> (*this))
{
    // The passed size has no effect; a new slider takes the 128 by 48 defaults set below.
    juce::ignoreUnused (width, height);

    // The ids stand in the same order as the SliderProperties enum. Nothing but the position links
    // an id to its enum value, so a new property has to be inserted at the same place in both
    // lists.
    for (const auto& id : { SliderIds::mode, SliderIds::style, SliderIds::stepSize, SliderIds::middlePosition, SliderIds::suffix, SliderIds::filmstripImage,
                            SliderIds::numStrips, SliderIds::isVertical, SliderIds::scaleFactor, SliderIds::mouseSensitivity, SliderIds::dragDirection,
                            SliderIds::showValuePopup, SliderIds::showTextBox, SliderIds::scrollWheel, SliderIds::enableMidiLearn,
                            SliderIds::sendValueOnDrag, SliderIds::matrixTargetId })
        addPropertyId (id);

    priorityProperties.add (SliderIds::mode);

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 128);
    setDefaultValue (Properties::height, 48);
    setDefaultValue (Mode, "Linear");
    setDefaultValue (Style, "Knob");
    setDefaultValue (MiddlePosition, -1.0);
    setDefaultValue (StepSize, 0.01);
    setDefaultValue (Properties::min, 0.0);
    setDefaultValue (Properties::max, 1.0);
    setDefaultValue (Properties::defaultValue, 0.0);
    setDefaultValue (Suffix, "");
    setDefaultValue (FilmstripImage, defaultSkinText);
    setDefaultValue (NumStrips, 0);
    setDefaultValue (IsVertical, true);
    setDefaultValue (ScaleFactor, 1.0);
    setDefaultValue (MouseSensitivity, 1.0);
    setDefaultValue (DragDirection, "Diagonal");
    setDefaultValue (ShowValuePopup, "No");
    setDefaultValue (ShowTextBox, true);
    setDefaultValue (ScrollWheel, true);
    setDefaultValue (EnableMidiLearn, true);
    setDefaultValue (SendValueOnDrag, true);
    setDefaultValue (MatrixTargetId, "");

    {
        // The stored tree is taken as it is while the internal state follows it.
        const juce::ScopedValueSetter<bool> keepDefaults (removePropertyIfDefault, false);

        applyStoredProperty (Mode, ! getPropertyValueTree().hasProperty (SliderIds::mode));
        applyStoredProperty (Style, false);
        applyStoredProperty (MiddlePosition, false);
        applyStoredProperty (StepSize, false);
        applyStoredProperty (Properties::min, false);
        applyStoredProperty (Properties::max, false);
        applyStoredProperty (Suffix, false);
        applyStoredProperty (FilmstripImage, false);
        applyStoredProperty (Properties::linkedTo, false);
    }

    // The base constructor could only run the base's version.
    handleDefaultDeactivatedProperties();

    // The wrappers convert the script's arguments, so setRange accepts numeric text and reads an
    // undefined argument as 0. connectToModulatedParameter gets its second argument unconverted,
    // because it must tell an integer from a name.
    addFunction1 ("setValuePopupFunction", [] (ApiClass* c, V f) -> V { slider (c).setValuePopupFunction (f); return V::undefined(); });
    addFunction1 ("setMidPoint", [] (ApiClass* c, V v) -> V { slider (c).setMidPoint ((double) v); return V::undefined(); });
    addFunction3 ("setRange", [] (ApiClass* c, V a, V b, V s) -> V { slider (c).setRange ((double) a, (double) b, (double) s); return V::undefined(); });
    addFunction1 ("setMode", [] (ApiClass* c, V m) -> V { slider (c).setMode (m.toString()); return V::undefined(); });
    addFunction1 ("setStyle", [] (ApiClass* c, V s) -> V { slider (c).setStyle (s.toString()); return V::undefined(); });
    addFunction1 ("setMinValue", [] (ApiClass* c, V v) -> V { slider (c).setMinValue ((double) v); return V::undefined(); });
    addFunction1 ("setMaxValue", [] (ApiClass* c, V v) -> V { slider (c).setMaxValue ((double) v); return V::undefined(); });
    addFunction0 ("getMinValue", [] (ApiClass* c) -> V { return slider (c).getMinValue(); });
    addFunction0 ("getMaxValue", [] (ApiClass* c) -> V { return slider (c).getMaxValue(); });
    addFunction1 ("contains", [] (ApiClass* c, V v) -> V { return slider (c).contains ((double) v); });
    addFunction0 ("createModifiers", [] (ApiClass* c) -> V { return V (new ModifierObject (slider (c).getScriptProcessor())); });
    addFunction2 ("connectToModulatedParameter", [] (ApiClass* c, V p, V id) -> V { slider (c).connectToModulatedParameter (p.toString(), id); return V::undefined(); });
    addFunction2 ("setModifiers", [] (ApiClass* c, V a, V m) -> V { slider (c).setModifiers (a.toString(), m); return V::undefined(); });
}

Content::ScriptSlider::~ScriptSlider()
{
    // Weak references to the slider turn null first, so code holding one cannot reach a slider
    // that is half taken down. The matrix connection was built with a reference to this slider and
    // goes while the base classes are still intact.
    masterReference.clear();
    filmstripImage = {};
    matrixConnection.reset();
    modifiers = V();
    valuePopupFunction = V();
}

//==============================================================================
const juce::StringArray& Content::ScriptSlider::getModeNames()
{
    // The order is a contract: a position in this list is cast to OvSlider::Mode, and "Linear" has
    // to stay at position 4 to agree with linearModeIndex.
    static const juce::StringArray names { "Frequency", "Decibel", "Time", "TempoSync", "Linear", "Discrete", "Pan", "NormalizedPercentage" };
    return names;
}

juce::ValueTree Content::ScriptSlider::exportState() const
{
    auto v = ScriptComponent::exportState();

    // The stored style text decides here, while isRangeStyle looks at styleId. For other styles
    // the two values are left out of the state.
    if (getScriptObjectProperty (SliderIds::style).toString() == "Range")
    {
        v.setProperty (SliderIds::rangeMin, minimum.load(), nullptr);
        v.setProperty (SliderIds::rangeMax, maximum.load(), nullptr);
    }

    return v;
}

void Content::ScriptSlider::restoreState (const juce::ValueTree& v)
{
    ScriptComponent::restoreState (v);
    // A state without these entries, such as one exported from a knob, resets the pair to 0 and 1
    // rather than keeping the previous values.
    minimum = (double) v.getProperty (SliderIds::rangeMin, 0.0);
    maximum = (double) v.getProperty (SliderIds::rangeMax, 1.0);
}

juce::StringArray Content::ScriptSlider::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == SliderIds::mode)            return getModeNames();
    if (id == SliderIds::style)           return getStyleNames();
    if (id == SliderIds::stepSize)        return { "0.0", "0.01", "0.1", "1.0" };
    if (id == SliderIds::dragDirection)   return { "Diagonal", "Vertical", "Horizontal" };
    if (id == SliderIds::showValuePopup)  return { "No", "Above", "Below", "Left", "Right" };

    if (id == SliderIds::filmstripImage)
    {
        juce::StringArray options { "Load new File", defaultSkinText };

        // Without a main controller the list is just the two fixed entries.
        if (auto* mc = getMainControllerOf (*this))
            for (const auto& r : mc->getSampleManager().getFileHandler().getPoolCollection().getImagePool().getListOfAllReferences (true))
                options.add (r.getReferenceString());

        return options;
    }

    return ScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* Content::ScriptSlider::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createSliderWrapper (*this, index);
}

ValueToTextConverter Content::ScriptSlider::getValueToTextConverter() const
{
    // Follows the "mode" property and not currentMode; the two differ after setMode was given an
    // unknown name.
    return ValueToTextConverter::createForMode (getScriptObjectProperty (SliderIds::mode).toString());
}

void Content::ScriptSlider::resetValueToDefault()
{
    setValue (sanitised ((double) getScriptObjectProperty (getIdFor (Properties::defaultValue))));
}

void Content::ScriptSlider::handleDefaultDeactivatedProperties()
{
    ScriptComponent::handleDefaultDeactivatedProperties();
    // Has to come after the base call, which may put the id on the list. Once it is removed, the
    // slider can be offered as a plugin parameter.
    deactivatedProperties.removeAllInstancesOf (getIdFor (Properties::isPluginParameter));
}

void Content::ScriptSlider::clearScriptReferences()
{
    ScriptComponent::clearScriptReferences();
    replaceViewState (valuePopupFunction, V());
    replaceViewState (modifiers, V());
}

juce::Array<Content::ScriptComponent::LinkProperty> Content::ScriptSlider::getLinkProperties() const
{
    // A linked slider takes its mode, mid point, step, suffix and default from its target.
    auto list = ScriptComponent::getLinkProperties();
    // The mode stands first because setMode can rewrite min, max, step, suffix and mid point.
    // Applied after them, it could overwrite values already taken from the target.
    list.insert (0, { Mode, V() });

    for (auto index : { (int) MiddlePosition, (int) StepSize, (int) Suffix, (int) Properties::defaultValue, (int) MatrixTargetId })
        list.add ({ index, V() });

    return list;
}

//==============================================================================
void Content::ScriptSlider::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    // For mode, style, mid point, default value and filmstrip the notify argument is not used; the
    // setter decides whether a message goes out. Those setters write with
    // setScriptObjectPropertyByIndex, since calling this method again for the same id would
    // recurse without end.
    if (id == SliderIds::mode)
    {
        setMode (newValue.toString());
        return;
    }

    if (id == getIdFor (Properties::parameterId))
    {
        // The base runs first because the connected processor and parameter index are read back
        // right after it. If they point to the Value parameter of a matrix modulator, the slider
        // also registers for display of that parameter's modulation.
        ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);

        if (auto* m = dynamic_cast<MatrixModulator*> (getConnectedProcessor()))
            if (getConnectedParameterIndex() == MatrixModulator::Value)
                connectToModulatedParameter (m->getId(), m->getParameterId (MatrixModulator::Value).toString());

        return;
    }

    if (id == SliderIds::style)
    {
        setStyle (newValue.toString());
        return;
    }

    if (id == SliderIds::middlePosition)
    {
        setMidPoint ((double) newValue);
        return;
    }

    if (id == getIdFor (Properties::defaultValue))
    {
        const auto lo = (double) getScriptObjectProperty (getIdFor (Properties::min));
        const auto hi = (double) getScriptObjectProperty (getIdFor (Properties::max));
        auto v = (double) newValue;

        // NaN passes both comparisons and is cleaned by the sanitiser.
        v = v < lo ? lo : juce::jmin (v, hi);
        setScriptObjectPropertyByIndex (Properties::defaultValue, (double) sanitised (v), false);
        return;
    }

    if (id == SliderIds::matrixTargetId)
    {
        // The connection is updated before the base stores the id. The id is stored even when
        // setMatrixTargetId returns early because there is no global modulator container.
        setMatrixTargetId (newValue);
        ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
        return;
    }

    if (id == SliderIds::filmstripImage)
    {
        setFilmstripImage (newValue);
        return;
    }

    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

void Content::ScriptSlider::setFilmstripImage (const juce::var& newValue)
{
    const auto text = newValue.toString();

    // The image first: the view told of the property reads it.
    if (text.isEmpty() || text == defaultSkinText)
    {
        replaceViewState (filmstripImage, PooledImage());
        setScriptObjectPropertyByIndex (FilmstripImage, defaultSkinText, true);
        return;
    }

    // Without a main controller the old image stays in place, while the property below still takes
    // the new text.
    if (auto* mc = getMainControllerOf (*this))
        replaceViewState (filmstripImage, mc->getExpansionHandler().loadImageReference (PooledFileReference (mc, text, FileHandlerBase::Images)));

    setScriptObjectPropertyByIndex (FilmstripImage, newValue, true);
}

//==============================================================================
void Content::ScriptSlider::setMode (const juce::String& modeName)
{
    const auto index = getModeNames().indexOf (modeName);

    if (index < 0)
    {
        // Only the internal mode falls back. The property and the range keep their values, so code
        // reading the "mode" text still sees the last valid name.
        currentMode = linearModeIndex;
        return;
    }

    currentMode = index;

    // A range the script edited (or skewed) is kept; only an untouched preset range follows.
    const auto oldRange = getRangeForModeIndex (getModeNames().indexOf (getScriptObjectProperty (SliderIds::mode).toString()));
    // These values and the old preset have to be read before the new mode name is stored below.
    // Afterwards the "mode" property would yield the new preset, and the comparison would be
    // against the wrong range.
    const auto lo = (double) getScriptObjectProperty (getIdFor (Properties::min));
    const auto hi = (double) getScriptObjectProperty (getIdFor (Properties::max));
    const auto step = (double) getScriptObjectProperty (SliderIds::stepSize);
    const auto mid = (double) getScriptObjectProperty (SliderIds::middlePosition);

    auto skew = oldRange.skew;

    // A mid point strictly inside the old range counts as a skew set by the script. In a range of
    // 0 to 1 the stored -1 lies outside, so the preset's own skew stays.
    if (mid > oldRange.start && mid < oldRange.end)
        skew = OvSlider::getSkewFactorFromMidPoint (oldRange.start, oldRange.end, mid);

    // The comparison is exact. If the old preset is 0 to 1 with step 0.01 and skew 1, and those
    // values are still stored with mid point -1, the new preset is applied. Had the script set max
    // to 2, only the mode would change.
    const bool unchanged = lo == oldRange.start && hi == oldRange.end && step == oldRange.interval && skew == 1.0;

    setScriptObjectPropertyByIndex (Mode, modeName, true);

    const auto newRange = getRangeForModeIndex (index);

    // A preset whose start equals its end describes no range, so the stored values are left as
    // they are.
    if (unchanged && newRange.end != newRange.start)
    {
        setScriptObjectPropertyByIndex (Properties::min, newRange.start, false);
        setScriptObjectPropertyByIndex (Properties::max, newRange.end, false);
        setScriptObjectPropertyByIndex (StepSize, newRange.interval, false);
        setScriptObjectPropertyByIndex (Suffix, getSuffixForModeIndex (index, (float) (double) getValue()), false);
        // The mid point is the value halfway along the new preset's travel, so
        // getNormalisableRange can rebuild the preset's skew from the stored property.
        setScriptObjectPropertyByIndex (MiddlePosition, newRange.convertFrom0to1 (0.5), false);
    }
}

void Content::ScriptSlider::setStyle (const juce::String& styleName)
{
    static const juce::Slider::SliderStyle styles[] = { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::LinearBar,
                                                        juce::Slider::LinearBarVertical, juce::Slider::TwoValueHorizontal };

    const auto index = getStyleNames().indexOf (styleName);

    // An unknown name keeps the previous style id although its text is stored below, so
    // isRangeStyle goes on answering for the last known style.
    if (index >= 0)
        styleId = styles[index];

    setScriptObjectPropertyByIndex (Style, styleName, true);
}

void Content::ScriptSlider::setMidPoint (double x)
{
    // -1 is stored untouched as "none". Anything else must lie strictly between min and max, since
    // a mid point on either end gives no usable skew: in 0 to 10, a value of 12, 0 or 10 becomes
    // 5. The negated comparison also catches NaN. A later change of the range does not come back
    // here; getNormalisableRange repeats the check.
    if (x != -1.0)
    {
        const auto lo = (double) getScriptObjectProperty (getIdFor (Properties::min));
        const auto hi = juce::jmax ((double) getScriptObjectProperty (getIdFor (Properties::max)), lo);

        if (x == lo || x < lo || ! (x < hi))
            x = lo + (hi - lo) * 0.5;
    }

    setScriptObjectPropertyByIndex (MiddlePosition, x, false);
}

void Content::ScriptSlider::setRange (double min, double max, double stepSize)
{
    // The step is written last and with the message, so a listener told of it finds all three
    // values in place. The limits are not compared: a reversed range is stored, and
    // getNormalisableRange then reports it as invalid.
    setScriptObjectPropertyByIndex (Properties::min, min, false);
    setScriptObjectPropertyByIndex (Properties::max, max, false);
    setScriptObjectPropertyByIndex (StepSize, stepSize, true);
}

void Content::ScriptSlider::setMinValue (double newMin)
{
    if (! isRangeStyle())
        return;

    // The pair is not kept in order. If the minimum is above the maximum, contains is false for
    // every value.
    minimum = newMin;
    UpdateDispatcher::Listener::triggerAsyncUpdate();
}

void Content::ScriptSlider::setMaxValue (double newMax)
{
    if (! isRangeStyle())
        return;

    maximum = newMax;
    UpdateDispatcher::Listener::triggerAsyncUpdate();
}

double Content::ScriptSlider::getMinValue() const      { return isRangeStyle() ? minimum.load() : 0.0; }
double Content::ScriptSlider::getMaxValue() const      { return isRangeStyle() ? maximum.load() : 1.0; }

bool Content::ScriptSlider::contains (double valueToCheck) const
{
    return isRangeStyle() && minimum.load() <= valueToCheck && valueToCheck <= maximum.load();
}

void Content::ScriptSlider::setModifiers (const juce::String& action, const juce::var& newModifiers)
{
    // A changed copy replaces the object, which the view may be reading.
    const auto current = copyViewState (modifiers);
    auto* updated = new juce::DynamicObject();
    // The var takes shared ownership of the new object at once, so it is released if anything
    // below leaves early. The copy carries over the other actions: setting "FineTune" and then
    // "TextInput" keeps both, while a second call for the same action replaces its entry.
    V kept (updated);

    if (auto* o = current.getDynamicObject())
        for (const auto& nv : o->getProperties())
            updated->setProperty (nv.name, nv.value);

    updated->setProperty (action, newModifiers);
    replaceViewState (modifiers, kept);
}

void Content::ScriptSlider::setValuePopupFunction (const juce::var& newFunction)
{
    replaceViewState (valuePopupFunction, newFunction);
    // The parameterId property itself does not change; its change message just serves as the
    // signal to refresh, because the function is not a property with a message of its own.
    getPropertyValueTree().sendPropertyChangeMessage (getIdFor (Properties::parameterId));
}

//==============================================================================
juce::NormalisableRange<double> Content::ScriptSlider::getNormalisableRange (bool* isValid) const
{
    const auto lo = (double) getScriptObjectProperty (getIdFor (Properties::min));
    const auto hi = (double) getScriptObjectProperty (getIdFor (Properties::max));
    const auto step = (double) getScriptObjectProperty (SliderIds::stepSize);
    auto mid = (double) getScriptObjectProperty (SliderIds::middlePosition);

    const auto upper = juce::jmax (hi, lo);

    // Gives the centre for a mid point outside the range and, through the negated comparison, for
    // NaN. In a range of 0 to 1 the stored -1 becomes 0.5, which leads to a skew of 1 and so a
    // linear mapping.
    if (mid < lo || ! (mid < upper))
        mid = lo + (upper - lo) * 0.5;

    // Solves ratio ^ skew = 0.5, so that the mid point lands in the middle of the travel. For 0 to
    // 100 with mid point 25 the ratio is 0.25 and the skew 0.5; going back, position 0.5 gives 0.5
    // ^ 2 = 0.25, which is 25. With equal limits the ratio is 0 / 0, and the check below rejects
    // it.
    const auto skew = std::log (0.5) / std::log ((mid - lo) / (hi - lo));

    // An endless range, or one wider than a double holds, has no finite positive skew and
    // would turn every position into NaN.
    const bool valid = lo < mid && mid < hi && step >= 0.0 && std::isfinite (skew) && skew > 0.0;

    if (isValid != nullptr)
        *isValid = valid;

    // Returning before the range is built keeps bad limits away from the assertions in JUCE's
    // constructor. The caller gets JUCE's default range of 0 to 1, which looks usable, so the flag
    // is the way to tell the cases apart.
    if (! valid)
        return {};

    return { lo, hi, step, skew, false };
}

double Content::ScriptSlider::getValueNormalized() const
{
    bool valid = false;
    const auto range = getNormalisableRange (&valid);
    // An unusable range reads as position 0, whatever the value is.
    return valid ? range.convertTo0to1 ((double) getValue()) : 0.0;
}

void Content::ScriptSlider::setValueNormalized (double normalizedValue)
{
    // With an unusable range the call leaves the value alone. Otherwise the position is clamped
    // first: for 0 to 100 with mid point 25, 0.5 sets 25 and 1.5 sets 100. The conversion does not
    // snap, so the result need not be a multiple of the step.
    bool valid = false;
    const auto range = getNormalisableRange (&valid);

    // A NaN passes the limits and is no position on the range.
    if (valid && ! std::isnan (normalizedValue))
        setValue (range.convertFrom0to1 (juce::jlimit (0.0, 1.0, normalizedValue)));
}

//==============================================================================
void Content::ScriptSlider::setMatrixTargetId (const juce::var& newValue)
{
    auto* mc = getMainControllerOf (*this);
    auto* container = mc != nullptr ? findFirstGlobalModulatorContainer (mc->getMainSynthChain()) : nullptr;

    // Without a container an existing connection and its popup data stay as they are, even for an
    // empty id.
    if (container == nullptr)
        return;

    const auto id = newValue.toString();

    if (id.isEmpty())
    {
        setModulationPopupData (nullptr);
        matrixConnection.reset();
        return;
    }

    // Setting the same target again keeps the live connection instead of rebuilding it.
    if (matrixConnection != nullptr && matrixConnection->getTargetId() == id)
        return;

    setModulationPopupData (new MatrixModulationPopupData (new GlobalContainerMatrixModulationPopupData (*container, id)));

    if (MatrixIds::Helpers::getTargetType (mc, id) == MatrixIds::Helpers::MatrixModulatorTargets)
        matrixConnection = std::make_unique<MultiMatrixModulatorConnection> (*this, container->getMatrixModulatorConnectionTree(), id);
    else
    {
        // The old connection goes first: the new one registers the display query in its place.
        matrixConnection.reset();
        matrixConnection = std::make_unique<MatrixCableConnection> (*this, container->getMatrixModulatorConnectionTree(), id);
    }
}

void Content::ScriptSlider::connectToModulatedParameter (const juce::String& processorId, const juce::var& parameterId)
{
    auto* contentOwner = getContentOwner();
    auto* mc = getMainControllerOf (*this);

    if (contentOwner == nullptr || mc == nullptr)
        return;

    // The slider is registered under its component index, which is -1 while it has no parent
    // content.
    const auto index = getParentContent() != nullptr ? getParentContent()->getComponentIndex (this) : -1;
    auto* module = findProcessorWithId (mc->getMainSynthChain(), processorId);

    if (module == nullptr)
    {
        // An unknown or empty module id is the way to disconnect: it clears the registered query.
        // This comes before the integer check, so it works with any parameter argument.
        contentOwner->setModulationQueryFunction (index, nullptr, nullptr);
        return;
    }

    // An integer is not accepted as a parameter id, and the current registration stays untouched.
    if (parameterId.isInt() || parameterId.isInt64())
        return;

    const auto parameterName = parameterId.toString();
    ModulationDisplayValue::QueryFunction::Ptr query;
    int parameterIndex = -1;

    // The gain and pitch chains have no attribute of their own name: the popup names the
    // module's attribute they act on (the gain; none for the pitch), never a stray index.
    if (parameterName == "GainModulation")
    {
        query = new ModulatorChain::SpecialQueryFunctions::GainModulation();
        parameterIndex = module->getParameterIndex ("Gain");
    }
    else if (parameterName == "PitchModulation")
    {
        query = new ModulatorChain::SpecialQueryFunctions::PitchModulation();
        parameterIndex = module->getParameterIndex ("Pitch");
    }
    else if (parameterName.isNotEmpty())
    {
        // An empty name skips this branch too, leaving a null query and index -1. The calls below
        // then register the module without a query and clear the popup data.
        parameterIndex = module->getParameterIndex (juce::Identifier (parameterName));
        query = module->getModulationQueryFunction (parameterIndex);
    }

    contentOwner->setModulationQueryFunction (index, module, query);

    // The popup data needs the container, so without one it is left unchanged while the display
    // query above is still registered.
    if (auto* container = findFirstGlobalModulatorContainer (mc->getMainSynthChain()))
        setModulationPopupData (parameterIndex >= 0 ? MatrixModulationPopupData::create (*container, *module, parameterIndex) : nullptr);
}

juce::ReferenceCountedObject* Content::ScriptSlider::getMatrixSourceObject (int sourceIndex) const
{
    return matrixConnection != nullptr ? matrixConnection->getSourceObject (sourceIndex) : nullptr;
}

MatrixIds::Helpers::TargetData Content::ScriptSlider::getMatrixTargetData (int sourceIndex) const
{
    return matrixConnection != nullptr ? matrixConnection->getTargetData (sourceIndex) : MatrixIds::Helpers::TargetData();
}

MatrixIds::Helpers::TargetData Content::ScriptSlider::getParameterTargetData() const
{
    MatrixIds::Helpers::TargetData data;

    auto* content = getParentContent();
    const auto componentIndex = content != nullptr ? content->getComponentIndex (this) : -1;
    auto* contentOwner = getContentOwner();
    // The owner is asked to translate the index only when the component has a valid one; -1 is
    // passed on as it is.
    data.parameterIndex = componentIndex >= 0 && contentOwner != nullptr ? contentOwner->getAttributeIndexForComponent (componentIndex) : componentIndex;

    bool valid = false;
    const auto range = getNormalisableRange (&valid);

    // An unusable range leaves the default range of the target data in place, so the caller does
    // not receive limits that cannot map a value.
    if (valid)
        data.parameterRange = range;

    data.textConverter = getScriptObjectProperty ("mode").toString();
    return data;
}

} // namespace ScriptingApi
} // namespace orvo
