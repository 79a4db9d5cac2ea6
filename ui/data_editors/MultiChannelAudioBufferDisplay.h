#pragma once

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/notification/AsyncCallTarget.h"
#include "ui/data_editors/AudioDisplayComponent.h"

namespace orvo
{

/** The editor of a MultiChannelAudioBuffer: its audio in the thumbnail and its playable range as
    the one sample area.

    Audio files are loaded by dropping a file or a drag source on it or through a file browser
    (right click, or left click when enabled); a double click unloads. Every load through the
    display is one undoable step when the buffer has an undo manager. It shows a prompt while
    empty, the file name, the loop range and the playback position.
*/
class MultiChannelAudioBufferDisplay  : public AudioDisplayComponent,
                                        public juce::FileDragAndDropTarget,
                                        public juce::DragAndDropTarget,
                                        public ComplexDataUIBase::EditorBase,
                                        public MultiChannelAudioBuffer::Listener,
                                        public AudioDisplayComponent::Listener
{
public:
    /** The look the display and its thumbnail own by default. */
    class BufferLookAndFeel  : public juce::LookAndFeel_V3,
                               public OrvoAudioThumbnail::LookAndFeelMethods
    {
    };

    /** The prompt shown while the display is empty. */
    static const juce::String promptText;

    MultiChannelAudioBufferDisplay();
    ~MultiChannelAudioBufferDisplay() override;

    //==============================================================================
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void setAudioBuffer (MultiChannelAudioBuffer* newBuffer);
    void setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn = false) override;

    MultiChannelAudioBuffer* getConnectedBuffer() const noexcept
    {
        return static_cast<MultiChannelAudioBuffer*> (connectedBuffer.get());
    }

    void bufferWasLoaded() override;
    void bufferWasModified() override;
    void sampleIndexChanged (int sampleIndex) override;
    void rangeChanged (AudioDisplayComponent* display, int areaIndex) override;

    void updateRanges (SampleArea* areaToSkip) override;
    double getSampleRate() const override;

    //==============================================================================
    void setShowLoop (bool shouldShow)                  { showLoop = shouldShow; repaint(); }
    bool isLoopShown() const noexcept                   { return showLoop; }
    void setShowFileName (bool shouldShow)              { showFileName = shouldShow; repaint(); }
    void setLoadWithLeftClick (bool shouldLoad) noexcept    { loadWithLeftClick = shouldLoad; }
    void setBackgroundColour (juce::Colour c);

    /** Shows area 0 only for a loaded reference and moves it to the range when that differs. */
    void setRangeAndVisibility (juce::Range<int> newRange);

    /** The buffer's reference, with the "-1" of a failed load shown as nothing. */
    juce::String getCurrentReference() const;

    /** The file name shown in the corner: the text after the last "}" and the last slash. */
    static juce::String getFileNameToShow (const juce::String& reference);

    /** Loads a reference through the buffer's provider as one undoable step. */
    void loadFile (const juce::String& reference);

    /** Whether the path names an existing file in one of the formats the engine reads. */
    static bool isAudioFile (const juce::String& path);

    //==============================================================================
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    bool isDragOver() const noexcept                    { return dragOver; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    /** The loop markers' pixel positions of the last paint. */
    float getLoopStartX() const noexcept                { return loopStartX; }
    float getLoopEndX() const noexcept                  { return loopEndX; }

private:
    /** The loop drawn: the current range when the loop is empty or lies behind it. */
    static juce::Range<int> getEffectiveLoop (const MultiChannelAudioBuffer& b);

    void updateThumbnailAndLoop();

    juce::WeakReference<ComplexDataUIBase> connectedBuffer;
    bool dragOver = false;
    bool loadWithLeftClick = false;
    bool showLoop = false;
    bool showFileName = true;
    juce::Path loopIcon;
    float loopStartX = 0.0f, loopEndX = 0.0f;
    juce::Colour bgColour { 0xff555555 };
    std::unique_ptr<juce::FileChooser> fileChooser;

    // The buffer's listener calls from other threads come here through it: no weak reference
    // of this component is made off the message thread.
    AsyncCallTarget<MultiChannelAudioBufferDisplay> asyncTarget { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiChannelAudioBufferDisplay)
};

} // namespace orvo
