#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/markdown/web_view/WebViewData.h"

namespace orvo
{

/** The resource provider that the controller attaches to every web view: it answers image
    requests from the image pools of the project and its expansions, and has no texts.
*/
class OrvoWebResourceProvider  : public ControlledObject,
                                 public WebViewData::ExternalResourceProviderBase
{
public:
    explicit OrvoWebResourceProvider (MainController* mc);
    ~OrvoWebResourceProvider() override;

    /** The pooled image of a project or expansion reference ("{PROJECT_FOLDER}", "{EXP::"...).
        Plain file paths (absolute paths, audio-file and sample-folder references) and paths
        that climb out of their folder give an invalid image, as does a reference no pool holds.
    */
    juce::Image getImage (const juce::String& reference) override;

    /** Always two empty texts. */
    std::pair<juce::String, juce::String> getTextResource (const juce::String& path) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoWebResourceProvider)
};

} // namespace orvo
