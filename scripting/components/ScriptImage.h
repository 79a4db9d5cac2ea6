#pragma once

#include "engine/project/pools/PoolCollection.h"
#include "scripting/components/ScriptComponent.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace orvo
{
namespace ScriptingApi
{

/** The image that an interface script creates with "addImage": an image of the project's
    image pool, optionally blended with one of the image-effect blend modes, shown with an
    opacity, a row offset (to pick a filmstrip frame) and a scale. It keeps the settings for the
    view's mouse callbacks and popup menu; the on-screen view is the image wrapper's.
    Not saved in presets by default.
*/
class Content::ScriptImage  : public Content::ScriptComponent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptImage>;

    /** The type's own properties, after the common ones. */
    enum ImageProperties
    {
        Alpha = numCommonProperties,
        FileName,
        Offset,
        Scale,
        BlendMode,
        AllowCallbacks,
        PopupMenuItems,
        PopupOnRightClick,
        numProperties
    };

    ScriptImage (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptImage() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptImage"; }

    /** The "fileName" text: the stored value, else the default. */
    juce::String getDebugValue() const override;

    //==============================================================================
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    void handleDefaultDeactivatedProperties() override;

    //==============================================================================
    /** Loads the pool image the reference names and stores it as "fileName"; an empty text
        clears the image. A reference the pool cannot load leaves no image.
    */
    void setImageFile (const juce::String& referenceText);

    /** Sets "alpha" through the property-change path. */
    void setAlpha (float newAlpha);

    /** What the view shows: the blended image with a blend mode, else the loaded image, else
        a "Missing" placeholder of the component's size. Message thread or script thread.
    */
    juce::Image getImage() const;

    /** The "popupMenuItems" lines without the empty ones. */
    juce::StringArray getPopupItemList() const;

    /** The position of "blendMode" in the blend-mode list; -1 for a name outside it. */
    int getBlendModeIndex() const noexcept                      { return blendModeIndex.load(); }

    /** The names "blendMode" accepts, the position being the mode number. */
    static const juce::StringArray& getBlendModeNames();

private:
    void updateBlendImage();

    // The view reads these on the message thread while the script changes them.
    mutable juce::SpinLock imageLock;
    juce::Image blendImage;
    PooledImage image;
    std::atomic<int> blendModeIndex { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptImage)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptImage)
};

/** Registers the content's "addImage". */
void registerImageAddMethod (Content& content);

} // namespace ScriptingApi
} // namespace orvo
