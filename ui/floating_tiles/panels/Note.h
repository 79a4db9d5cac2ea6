#pragma once

#include "ui/data_editors/PopupLookAndFeel.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** The panel type "Note": a multi-line text editor for free notes, stored with the layout
    under "Text" (an empty note writes no such key).
*/
class Note  : public juce::Component,
              public FloatingTileContent,
              public juce::TextEditor::Listener
{
public:
    ORVO_PANEL_TYPE_ID ("Note")

    enum SpecialPanelIds
    {
        Text = numBasePanelProperties,
        numSpecialPanelIds
    };

    static constexpr int fixedHeight = 150;
    static constexpr int topMargin = 16;

    explicit Note (FloatingTile* parentTile);
    ~Note() override;

    int getFixedHeight() const override                        { return fixedHeight; }

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    int getNumDefaultProperties() const override               { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    void resized() override;

    juce::TextEditor& getEditor() noexcept                     { return editor; }

private:
    PopupLookAndFeel lookAndFeel;
    juce::TextEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Note)
};

} // namespace orvo
