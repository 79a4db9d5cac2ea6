/*
 * Implements the scripted image: a picture loaded by reference, an optional blended copy of it,
 * and the properties around them. A file name or blend mode that arrives as a property first
 * updates the image, the mode index and the blended copy, and then goes to the base class to be
 * stored. The view pulls the result with getImage(), possibly on another thread than the setters,
 * so both images are touched only under imageLock and the mode is an atomic. Loading and blending
 * work on local handles, with the lock held just to copy or assign them.
 */
#include "scripting/components/ScriptImage.h"

#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "scripting/components/ScriptGraphicsLimits.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PoolHelpers.h"
#include "engine/project/pools/PooledFileReference.h"
#include "ui/controls/panels/MouseCallbackComponent.h"
#include "ui/image_effects/BlendModes.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    namespace ImageIds
    {
        const juce::Identifier alpha ("alpha");
        const juce::Identifier fileName ("fileName");
        const juce::Identifier offset ("offset");
        const juce::Identifier scale ("scale");
        const juce::Identifier blendMode ("blendMode");
        const juce::Identifier allowCallbacks ("allowCallbacks");
        const juce::Identifier popupMenuItems ("popupMenuItems");
        const juce::Identifier popupOnRightClick ("popupOnRightClick");
    }

    // The cast is unchecked: it holds because the script functions that use it are registered by
    // ScriptImage's own constructor.
    Content::ScriptImage& imageOf (ApiClass* c)     { return *static_cast<Content::ScriptImage*> (c); }
}

void registerImageAddMethod (Content& content)
{
    content.setMethod ("addImage", Content::createAddMethod<Content::ScriptImage>());
}

const juce::StringArray& Content::ScriptImage::getBlendModeNames()
{
    return ImageEffects::getBlendModeNames();
}

//==============================================================================
Content::ScriptImage::ScriptImage (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& componentName,
                                   int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 0)
{
    // The requested width and height are dropped: the defaults below start every image at 50 x 50.
    juce::ignoreUnused (parentContent, width, height);

    // Same order as ImageProperties, where Alpha equals numCommonProperties and FileName is the
    // next number. A new property needs the same place in both lists.
    for (const auto& id : { ImageIds::alpha, ImageIds::fileName, ImageIds::offset, ImageIds::scale, ImageIds::blendMode,
                            ImageIds::allowCallbacks, ImageIds::popupMenuItems, ImageIds::popupOnRightClick })
        addPropertyId (id);

    // A whole property object loads the image before the settings that refer to it.
    priorityProperties.add (ImageIds::fileName);

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 50);
    setDefaultValue (Properties::height, 50);
    setDefaultValue (Properties::saveInPreset, false);
    setDefaultValue (BlendMode, "Normal");
    setDefaultValue (Alpha, 1.0);
    setDefaultValue (FileName, "");
    setDefaultValue (Offset, 0);
    setDefaultValue (Scale, 1.0);
    setDefaultValue (AllowCallbacks, false);
    setDefaultValue (PopupMenuItems, "");
    setDefaultValue (PopupOnRightClick, true);

    handleDefaultDeactivatedProperties();
    applyStoredProperty (FileName);

    // The script function takes two arguments and ignores the second.
    addFunction2 ("setImageFile", [] (ApiClass* c, V name, V) -> V { imageOf (c).setImageFile (name.toString()); return V::undefined(); });
    addFunction1 ("setAlpha", [] (ApiClass* c, V a) -> V { imageOf (c).setAlpha ((float) a); return V::undefined(); });
}

Content::ScriptImage::~ScriptImage()
{
    // Weak references to this object turn null here, before its members are destroyed.
    masterReference.clear();
}

juce::String Content::ScriptImage::getDebugValue() const
{
    return getScriptObjectProperty (ImageIds::fileName).toString();
}

//==============================================================================
juce::StringArray Content::ScriptImage::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == ImageIds::fileName)
    {
        // Without a main controller this fixed entry is the only option; otherwise the pool's
        // references follow it.
        juce::StringArray options { "Load new File" };

        if (auto* mc = getMainControllerOf (*this))
            for (const auto& r : mc->getSampleManager().getFileHandler().getPoolCollection().getImagePool().getListOfAllReferences (true))
                options.add (r.getReferenceString());

        return options;
    }

    if (id == ImageIds::allowCallbacks)
        return MouseCallbackComponent::getCallbackLevels (false);

    if (id == ImageIds::blendMode)
        return getBlendModeNames();

    return ScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* Content::ScriptImage::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createImageWrapper (*this, index);
}

void Content::ScriptImage::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    if (id == ImageIds::fileName)
    {
        // The image is replaced before the base call below, so code that reacts to that call's
        // notification already gets the new picture from getImage().
        setImageFile (newValue.toString());
    }
    else if (id == ImageIds::blendMode)
    {
        // The index is stored first because updateBlendImage() reads it back. An unknown name
        // gives -1, which still counts as blending, since only 0 means "no blend".
        blendModeIndex.store (getBlendModeNames().indexOf (newValue.toString()));
        updateBlendImage();
    }

    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

void Content::ScriptImage::handleDefaultDeactivatedProperties()
{
    // The base's list is not taken: "isPluginParameter", which the base constructor hid,
    // stays visible.
    deactivatedProperties.removeFirstMatchingValue (getIdFor (Properties::isPluginParameter));

    // An id that is already in the list is not added twice, so running this again changes nothing.
    for (const auto index : { (int) Properties::bgColour, (int) Properties::itemColour, (int) Properties::itemColour2,
                              (int) Properties::max, (int) Properties::min, (int) Properties::defaultValue,
                              (int) Properties::textColour, (int) Properties::macroControl, (int) Properties::automationID,
                              (int) Properties::linkedTo })
        deactivatedProperties.addIfNotAlreadyThere (getIdFor (index));
}

//==============================================================================
void Content::ScriptImage::setImageFile (const juce::String& referenceText)
{
    if (referenceText.isEmpty())
    {
        {
            const juce::SpinLock::ScopedLockType sl (imageLock);
            image = PooledImage();
        }

        setScriptObjectPropertyByIndex (FileName, referenceText, true);
        return;
    }

    // Stays empty without a main controller and then replaces the old picture all the same. The
    // reference text is stored as "fileName" whether or not an image was found.
    PooledImage loaded;

    if (auto* mc = getMainControllerOf (*this))
    {
        const PooledFileReference ref (mc, referenceText, FileHandlerBase::Images);
        loaded = mc->getExpansionHandler().loadImageReference (ref);
    }

    {
        const juce::SpinLock::ScopedLockType sl (imageLock);
        image = loaded;
    }

    // Has to follow the assignment above, as the blend takes its source from there. It also has to
    // stay outside that block: updateBlendImage() takes imageLock itself, and a juce::SpinLock is
    // not re-entrant.
    updateBlendImage();
    setScriptObjectPropertyByIndex (FileName, referenceText, true);
}

void Content::ScriptImage::setAlpha (float newAlpha)
{
    setScriptObjectPropertyWithChangeMessage (ImageIds::alpha, newAlpha, true);
}

void Content::ScriptImage::updateBlendImage()
{
    // Read once, so that the test and the blend below use the same mode even if it changes
    // meanwhile.
    const auto mode = blendModeIndex.load();
    juce::Image source;

    {
        // Copying a juce::Image only shares its pixels, so the lock is brief, and the source stays
        // alive if setImageFile() replaces the picture during the blend.
        const juce::SpinLock::ScopedLockType sl (imageLock);

        if (auto* img = image.getData())
            source = *img;
    }

    // Mode 0 needs no blended copy: getImage() then returns the loaded image itself.
    if (mode == 0 || ! source.isValid())
        return;

    // A mode outside the list blends nothing: the view then shows a blank image of the size.
    juce::Image blended (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    ImageEffects::applyBlend (blended, source, mode, 1.0f);

    // The finished blend goes in as a whole, so a reader never gets one that is half drawn.
    const juce::SpinLock::ScopedLockType sl (imageLock);
    blendImage = blended;
}

juce::Image Content::ScriptImage::getImage() const
{
    {
        const juce::SpinLock::ScopedLockType sl (imageLock);

        // The "else" belongs to the mode test: with a blend mode set but no valid blended image,
        // the placeholder is returned and not the unblended picture.
        if (blendModeIndex.load() != 0)
        {
            if (blendImage.isValid())
                return blendImage;
        }
        else if (auto* img = image.getData())
        {
            if (img->isValid())
                return *img;
        }
    }

    // The view stretches the placeholder over its bounds; a script's size of 100000 x 100000
    // would otherwise ask for 40 GB of pixels.
    const auto limit = [] (const juce::var& v)
    {
        // A size of 0 or less still has to give a real image, hence the lower limit of 1. The
        // value is passed as a double, so that a number beyond the int range is not cast before it
        // is limited.
        return ScriptGraphicsLimits::limitInt ((double) v, 1, ScriptGraphicsLimits::maxImageSize);
    };

    return PoolHelpers::createMissingImage (limit (getScriptObjectProperty (Properties::width)),
                                            limit (getScriptObjectProperty (Properties::height)));
}

juce::StringArray Content::ScriptImage::getPopupItemList() const
{
    // One item per line, with no quote characters, so quotes stay part of the text. "A\n\nB" gives
    // "A" and "B"; lines of white space alone are dropped too.
    auto items = juce::StringArray::fromTokens (getScriptObjectProperty (ImageIds::popupMenuItems).toString(), "\n", "");
    items.removeEmptyStrings();
    return items;
}

} // namespace ScriptingApi
} // namespace orvo
