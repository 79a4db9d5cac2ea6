#pragma once

#include "scripting/components/Content.h"

namespace orvo
{

class ScriptCreatedComponentWrapper;

/** Makes the on-screen wrappers of the script components, one method per wrapper kind.

    The components cannot know the wrappers (those live above them, with the script content
    component that implements this interface): each type's createComponentWrapper() calls the
    method of its kind with itself and its index. A kind that the implementation does not show
    yet answers none. The caller owns the returned wrapper. Message thread only.
*/
class ScriptComponentWrapperFactory
{
public:
    virtual ~ScriptComponentWrapperFactory() = default;

    virtual ScriptCreatedComponentWrapper* createSliderWrapper (ScriptingApi::Content::ScriptSlider& component, int index)         { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createButtonWrapper (ScriptingApi::Content::ScriptButton& component, int index)         { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createComboBoxWrapper (ScriptingApi::Content::ScriptComboBox& component, int index)     { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createLabelWrapper (ScriptingApi::Content::ScriptLabel& component, int index)           { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createPanelWrapper (ScriptingApi::Content::ScriptPanel& component, int index)           { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createViewportWrapper (ScriptingApi::Content::ScriptedViewport& component, int index)   { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createImageWrapper (ScriptingApi::Content::ScriptImage& component, int index)           { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createTableWrapper (ScriptingApi::Content::ScriptTable& component, int index)           { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createSliderPackWrapper (ScriptingApi::Content::ScriptSliderPack& component, int index) { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createAudioWaveformWrapper (ScriptingApi::Content::ScriptAudioWaveform& component, int index) { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createDynamicComponentWrapper (ScriptingApi::Content::ScriptDynamicContainer& component, int index) { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createFloatingTileWrapper (ScriptingApi::Content::ScriptFloatingTile& component, int index) { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createWebViewWrapper (ScriptingApi::Content::ScriptWebView& component, int index)       { return none (component, index); }
    virtual ScriptCreatedComponentWrapper* createMultipageDialogWrapper (ScriptingApi::Content::ScriptMultipageDialog& component, int index) { return none (component, index); }

private:
    template <typename ComponentType>
    static ScriptCreatedComponentWrapper* none (ComponentType&, int) noexcept     { return nullptr; }
};

} // namespace orvo
