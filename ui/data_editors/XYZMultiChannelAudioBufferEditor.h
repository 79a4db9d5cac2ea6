#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The editor of an audio-file slot that may hold multi-sample data: a row of toggle buttons
    picks the buffer's multi-sample provider ("Single Sample" or one of the available ids) and
    the area below shows that provider's editor, or a single-sample display.
*/
class XYZMultiChannelAudioBufferEditor  : public ComplexDataUIBase::EditorBase,
                                          public juce::Component,
                                          public juce::Button::Listener
{
public:
    /** The radio group of the provider buttons. */
    static constexpr int radioGroupId = 912451;
    static const juce::String singleSampleText;

    XYZMultiChannelAudioBufferEditor() = default;
    ~XYZMultiChannelAudioBufferEditor() override;

    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void buttonClicked (juce::Button* b) override;

    /** One button for single samples and one per available provider id. */
    void rebuildButtons();

    /** Replaces the editor below by the one for the buffer's current provider. */
    void rebuildEditor();

    void addButton (const juce::String& id, const juce::Identifier& currentId);

    int getNumButtons() const noexcept                      { return buttons.size(); }
    juce::TextButton* getButton (int index) const noexcept  { return buttons[index]; }
    juce::Component* getEditorComponent() const noexcept    { return dynamic_cast<juce::Component*> (editor.get()); }

    /** The editor a buffer shows: its provider's, or a single-sample display. Null without a buffer. */
    static std::unique_ptr<ComplexDataUIBase::EditorBase> createEditorFor (MultiChannelAudioBuffer* b);

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    MultiChannelAudioBuffer* getConnectedBuffer() const noexcept
    {
        return static_cast<MultiChannelAudioBuffer*> (connectedBuffer.get());
    }

    juce::OwnedArray<juce::TextButton> buttons;
    std::unique_ptr<ComplexDataUIBase::EditorBase> editor;
    juce::WeakReference<ComplexDataUIBase> connectedBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYZMultiChannelAudioBufferEditor)
};

} // namespace orvo
