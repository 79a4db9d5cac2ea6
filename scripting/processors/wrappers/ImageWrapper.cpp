#include "scripting/processors/wrappers/ImageWrapper.h"

#include "scripting/components/ScriptImage.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/controls/panels/ImageComponentWithMouseCallback.h"
#include "ui/css/StyleSheetLookAndFeel.h"

namespace orvo::ScriptCreatedComponentWrappers
{

namespace
{
    ScriptingApi::Content::ScriptImage* imageOf (const ScriptCreatedComponentWrapper& w)
    {
        return dynamic_cast<ScriptingApi::Content::ScriptImage*> (w.getScriptComponent());
    }
}

ImageWrapper::ImageWrapper (ScriptContentComponent* contentComponent, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    auto* ic = new ImageComponentWithMouseCallback();
    realComponent.reset (ic);

    ic->setName (getScriptComponent()->getName().toString());
    ic->addMouseCallbackListener (this);

    applyInitialProperties();

    // Hover styles of a style sheet need the mouse on the view and its children.
    if (dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&ic->getLookAndFeel()) != nullptr)
    {
        ic->setInterceptsMouseClicks (true, true);
        ic->setRepaintsOnMouseActivity (true);
    }
}

ImageWrapper::~ImageWrapper()
{
    if (auto* ic = getImageComponent())
        ic->removeCallbackListener (this);
}

ImageComponentWithMouseCallback* ImageWrapper::getImageComponent() const
{
    return dynamic_cast<ImageComponentWithMouseCallback*> (realComponent.get());
}

void ImageWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    if (propertyIndex >= allowCallbacksIndex && propertyIndex <= popupOnRightClickIndex)
        updatePopupMenu();
    else if (propertyIndex >= alphaIndex && propertyIndex <= blendModeIndex)
        updateImage();
}

void ImageWrapper::updateImage()
{
    auto* ic = getImageComponent();
    auto* si = imageOf (*this);

    if (ic == nullptr || si == nullptr)
        return;

    ic->setImage (si->getImage());
    ic->setOffset ((int) getProperty (offsetIndex));
    ic->setScale ((double) getProperty (scaleIndex));
    ic->setAlpha ((float) getProperty (alphaIndex));
}

void ImageWrapper::updatePopupMenu()
{
    auto* ic = getImageComponent();
    auto* si = imageOf (*this);

    if (ic == nullptr || si == nullptr)
        return;

    ic->setAllowCallbacks (getProperty (allowCallbacksIndex).toString());
    ic->setInterceptsMouseClicks (true, false);
    ic->setPopupMenuItems (si->getPopupItemList());
    ic->setUseRightClickForPopup ((bool) getProperty (popupOnRightClickIndex));
}

juce::Image ImageWrapper::createMissingImage (int width, int height)
{
    juce::Image img (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (img);

    g.fillAll (juce::Colour (0xff808080));
    g.setColour (juce::Colour (0xff000000));
    g.drawRect (img.getBounds(), 1);
    g.setFont (14.0f);
    g.drawFittedText ("Missing", img.getBounds().reduced (1), juce::Justification::centred, 1);
    return img;
}

void ImageWrapper::refreshComponent()
{
    auto* ic = getImageComponent();
    auto* si = imageOf (*this);

    if (ic == nullptr || si == nullptr)
        return;

    const juce::Rectangle<int> position ((int) getProperty (Properties::x), (int) getProperty (Properties::y),
                                         (int) getProperty (Properties::width), (int) getProperty (Properties::height));

    if (si->getImage().isValid())
    {
        updatePopupMenu();
        ic->setBounds (position);
        updateImage();
    }
    else
    {
        ic->setBounds (position);
        ic->setImage (createMissingImage (ic->getWidth(), ic->getHeight()));
    }

    if (auto* content = getContentComponent())
        content->repaint();
}

} // namespace orvo::ScriptCreatedComponentWrappers
