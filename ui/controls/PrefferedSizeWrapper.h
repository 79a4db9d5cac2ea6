#pragma once

#include "ui/controls/ComponentWithPreferredSize.h"

namespace orvo
{

/** Gives an editor that knows no preferred size one (200 x 100 for the complex-data editors of
    the debug maps) and lets it fill the whole wrapper.
*/
class PrefferedSizeWrapper  : public juce::Component,
                              public ComponentWithPreferredSize
{
public:
    PrefferedSizeWrapper (std::unique_ptr<juce::Component> editorToWrap, int width = 200, int height = 100)
        : editor (std::move (editorToWrap)), preferredWidth (width), preferredHeight (height)
    {
        if (editor != nullptr)
            addAndMakeVisible (*editor);
    }

    int getPreferredHeight() const override         { return preferredHeight; }
    int getPreferredWidth() const override          { return preferredWidth; }

    juce::Component* getEditor() const noexcept     { return editor.get(); }

    void resized() override
    {
        if (editor != nullptr)
            editor->setBounds (getLocalBounds());
    }

private:
    std::unique_ptr<juce::Component> editor;
    int preferredWidth, preferredHeight;
};

} // namespace orvo
