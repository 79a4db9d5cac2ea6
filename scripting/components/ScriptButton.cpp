/*
 * Builds the button control: the constructor registers its properties, defaults and the script
 * function setPopupData. Setting the filmstrip property also loads the image it names. The image
 * and the popup's data and position are what the view reads, so once the button exists they change
 * through replaceViewState() until the destructor releases them.
 */
#include "scripting/components/ScriptButton.h"

#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "scripting/api/ScriptValueConversion.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{

    using V = juce::var;

    namespace ButtonIds
    {
        const juce::Identifier filmstripImage ("filmstripImage");
        const juce::Identifier numStrips ("numStrips");
        const juce::Identifier isVertical ("isVertical");
        const juce::Identifier scaleFactor ("scaleFactor");
        const juce::Identifier radioGroup ("radioGroup");
        const juce::Identifier isMomentary ("isMomentary");
        const juce::Identifier enableMidiLearn ("enableMidiLearn");
        const juce::Identifier setValueOnClick ("setValueOnClick");
        const juce::Identifier mouseCursor ("mouseCursor");
    }

    Content::ScriptButton& button (ApiClass* c)      { return *static_cast<Content::ScriptButton*> (c); }
}

Content::ScriptButton::ScriptButton (ContentOwner* contentOwner, Content* parentContentContent, const juce::Identifier& componentName,
                                     int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 0)
{
    // The passed size is not used; the defaults below are 128 by 28.
    juce::ignoreUnused (width, height);

    // The ids are added before any default is set and in the same sequence as the defaults from
    // FilmstripImage to MouseCursor, which address them by number.
    for (const auto& id : { ButtonIds::filmstripImage, ButtonIds::numStrips, ButtonIds::isVertical, ButtonIds::scaleFactor, ButtonIds::radioGroup,
                            ButtonIds::isMomentary, ButtonIds::enableMidiLearn, ButtonIds::setValueOnClick, ButtonIds::mouseCursor })
        addPropertyId (id);

    handleDefaultDeactivatedProperties();

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 128);
    setDefaultValue (Properties::height, 28);
    setDefaultValue (FilmstripImage, "");
    setDefaultValue (NumStrips, "2");
    setDefaultValue (IsVertical, true);
    setDefaultValue (ScaleFactor, 1.0);
    setDefaultValue (RadioGroup, 0);
    setDefaultValue (IsMomentary, 0);
    setDefaultValue (EnableMidiLearn, true);
    setDefaultValue (SetValueOnClick, false);
    setDefaultValue (MouseCursor, "ParentCursor");

    applyStoredProperty (FilmstripImage, false);

    addFunction2 ("setPopupData", [] (ApiClass* c, V data, V position) -> V { button (c).setPopupData (data, position); return V::undefined(); });
}

Content::ScriptButton::~ScriptButton()
{
    // Comes first, so weak references to the button already read null while its members are being
    // released.
    masterReference.clear();
    filmstripImage = {};
    popupData = V();
}

//==============================================================================
juce::StringArray Content::ScriptButton::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == ButtonIds::mouseCursor)
        return ScriptValueConversion::getCursorNames();

    if (id == ButtonIds::filmstripImage)
    {
        // "Use default skin" is compared literally in setScriptObjectPropertyWithChangeMessage(),
        // so both places must keep the same text. Without a main controller only these two entries
        // are offered.
        juce::StringArray options { "Load new File", "Use default skin" };

        if (auto* mc = getMainControllerOf (*this))
            for (const auto& r : mc->getSampleManager().getFileHandler().getPoolCollection().getImagePool().getListOfAllReferences (true))
                options.add (r.getReferenceString());

        return options;
    }

    return ScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* Content::ScriptButton::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createButtonWrapper (*this, index);
}

ValueToTextConverter Content::ScriptButton::getValueToTextConverter() const
{
    return ValueToTextConverter (juce::StringArray { "Off", "On" });
}

void Content::ScriptButton::resetValueToDefault()
{
    // The stored default can be a var of another type; it is made a whole number before it becomes
    // the value.
    setValue (toWholeNumber (getScriptObjectProperty (getIdFor (Properties::defaultValue))));
}

void Content::ScriptButton::handleDefaultDeactivatedProperties()
{
    // The base class has to run first: if it listed isPluginParameter after the removal below, the
    // property would be deactivated again for buttons.
    ScriptComponent::handleDefaultDeactivatedProperties();
    deactivatedProperties.addIfNotAlreadyThere (getIdFor (Properties::max));
    deactivatedProperties.addIfNotAlreadyThere (getIdFor (Properties::min));
    deactivatedProperties.removeAllInstancesOf (getIdFor (Properties::isPluginParameter));
}

void Content::ScriptButton::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    if (id == ButtonIds::filmstripImage)
    {
        const auto text = newValue.toString();

        // An empty text or the default skin drops the image. A reference needs the main controller
        // to load; without one the previous image stays, while the property still takes the new
        // text.
        if (text.isEmpty() || text == "Use default skin")
            replaceViewState (filmstripImage, PooledImage());
        else if (auto* mc = getMainControllerOf (*this))
            replaceViewState (filmstripImage, mc->getExpansionHandler().loadImageReference (PooledFileReference (mc, text, FileHandlerBase::Images)));
    }

    // Runs after the image is replaced, so whoever is notified of the change already finds the new
    // image.
    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

void Content::ScriptButton::clearScriptReferences()
{
    ScriptComponent::clearScriptReferences();
    // The data may hold script objects, which a var keeps alive by counting references; the
    // position and the image hold none and stay.
    replaceViewState (popupData, V());
}

//==============================================================================
void Content::ScriptButton::setPopupData (const juce::var& data, const juce::var& position)
{
    auto r = juce::Result::ok();
    const auto newPosition = ScriptValueConversion::toIntRectangle (position, &r);

    // The view reads the two on the message thread: each is replaced whole.
    if (r.failed())
    {
        // The state is stored before the throw, which leaves the function: the data is kept, with
        // an empty rectangle as its position. What is thrown is a juce::String, so a handler must
        // catch that type.
        replaceViewState (popupData, data);
        replaceViewState (popupPosition, juce::Rectangle<int>());
        throw juce::String (positionError);
    }

    // Said here, where the script can be told, rather than at the click that would build it.
    if (const auto layout = FloatingTile::checkLayoutData (data); layout.failed())
    {
        // The reverse of the case above: the position is valid and kept, while the refused data is
        // cleared, so the view has no layout to build.
        replaceViewState (popupData, juce::var());
        replaceViewState (popupPosition, newPosition);
        throw layout.getErrorMessage();
    }

    replaceViewState (popupData, data);
    replaceViewState (popupPosition, newPosition);
}

} // namespace ScriptingApi
} // namespace orvo
