#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "ui/css/StyleSheetCollection.h"

namespace orvo
{

/** Feeds the style sheets of a script interface with the instrument's resources: fonts by
    name from the main controller, images from the image pool of the active expansion or, with
    none, of the instrument. Imports of other sheets are not served. Message thread.
*/
class ControlledDataProvider  : public simple_css::StyleSheet::Collection::DataProvider,
                                public ControlledObject
{
public:
    /** The size of every font a style sheet loads by name. */
    static constexpr float fontSize = 16.0f;

    explicit ControlledDataProvider (MainController* mc);
    ~ControlledDataProvider() override;

    juce::Font loadFont (const juce::String& fontName, const juce::String& url) override;
    juce::String importStyleSheet (const juce::String& url) override;

    /** The image the reference names; an empty image when no pool holds it. */
    juce::Image loadImage (const juce::String& imageURL) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlledDataProvider)
};

} // namespace orvo
