#pragma once

#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "ui/controls/panels/MouseCallbackComponent.h"

namespace orvo
{

class ImageComponentWithMouseCallback;

namespace ScriptCreatedComponentWrappers
{

/** Shows a script image in an ImageComponentWithMouseCallback: the image (or the grey
    "Missing" placeholder), its opacity, row offset and scale, and the view's popup menu
    settings. The view's mouse events are not passed on to the script. Message thread only.
*/
class ImageWrapper  : public ScriptCreatedComponentWrapper,
                      public MouseCallbackComponent::Listener
{
public:
    /** The image's own properties, after the shared ones. */
    enum ImageProperty
    {
        alphaIndex = numSharedProperties, fileNameIndex, offsetIndex, scaleIndex, blendModeIndex,
        allowCallbacksIndex, popupMenuItemsIndex, popupOnRightClickIndex
    };

    ImageWrapper (ScriptContentComponent* contentComponent, int index);
    ~ImageWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override;

    void mouseCallback (const juce::var&) override      {}
    void fileCallback (const juce::var&) override       {}

    ImageComponentWithMouseCallback* getImageComponent() const;

    /** What the view shows when the image has no picture at all: opaque grey with a black
        outline and "Missing" in black.
    */
    static juce::Image createMissingImage (int width, int height);

private:
    void updateImage();
    void updatePopupMenu();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo
