#pragma once

#include "engine/main_controller/lottie/RLottieComponent.h"
#include "engine/main_controller/lottie/RLottieManager.h"
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo
{

/** A workbench for Lottie animations.

    The developer pastes an animation (its JSON or the compressed text form the instrument
    stores) from the clipboard with "Load", watches it play, scrubs it on the timeline, reads
    and edits its JSON in the code editor, applies the edits to the player and turns the JSON
    into the compressed form with "Compress". The "RLottieDevPanel" floating tile shows one.
    A manager that is gone or failed to initialise leaves only the background and the failure
    text. Message thread.
*/
class RLottieDevComponent  : public juce::Component,
                             public juce::Timer
{
public:
    explicit RLottieDevComponent (juce::WeakReference<RLottieManager> manager);
    ~RLottieDevComponent() override;

    //==============================================================================
    /** The JSON the editor shows for a pasted animation text, laid out over lines: the text
        itself or the JSON that its compressed form expands to. Empty for a text that is
        neither, longer than maxTextBytes, or whose nesting or size the guarded JSON reader
        refuses.
    */
    static juce::String formatAnimationText (const juce::String& pastedText);

    /** The compressed text form of a JSON text (one line, zstd, then memory-block base-64),
        or empty when the text is not JSON.
    */
    static juce::String compressAnimationJson (const juce::String& jsonText);

    /** What "Load" does with the clipboard's text: the editor shows its JSON and the player
        loads it at double resolution. A text that is not an animation leaves the editor empty
        and the player without an animation. The play state stays as it is.
    */
    void loadFromText (const juce::String& pastedText);

    /** What "Compress" does: the document's JSON becomes its compressed text form. A document
        that is not JSON (say, half edited) stays as it is.
    */
    void compressDocument();

    /** What "Apply changes" does: the player loads the document's text. */
    void applyDocument();

    //==============================================================================
    RLottieComponent& getPlayer() noexcept                  { return player; }
    juce::CodeDocument& getDocument() noexcept              { return document; }
    juce::CodeEditorComponent& getEditor() noexcept         { return editor; }
    juce::Slider& getTimeline() noexcept                    { return timeline; }
    juce::TextButton& getLoadButton() noexcept              { return loadButton; }
    juce::TextButton& getApplyButton() noexcept             { return applyButton; }
    juce::TextButton& getPlayButton() noexcept              { return playButton; }
    juce::TextButton& getCompressButton() noexcept          { return compressButton; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** While playing, moves the timeline to the player's frame without notifying it. */
    void timerCallback() override;

    static constexpr int defaultWidth = 800;
    static constexpr int defaultHeight = 600;
    static constexpr int rowHeight = 28;
    static constexpr int timerIntervalMs = 50;

    /** The longest JSON text (in UTF-8 bytes, after expansion) the view loads, applies or
        compresses. A few kilobytes of compressed text can expand to hundreds of megabytes,
        which would take minutes and gigabytes to parse, lay out and show in the editor;
        animations stay far below this.
    */
    static constexpr size_t maxTextBytes = (size_t) 16 * 1024 * 1024;

private:
    /** Whether the manager is there and initialised. */
    bool hasWorkingManager() const;

    void playStateChanged();
    void timelineMoved();

    OvPropertyPanelLookAndFeel laf;
    juce::WeakReference<RLottieManager> manager;
    RLottieComponent player;
    juce::CodeDocument document;
    juce::CodeEditorComponent editor;
    juce::TextButton loadButton, applyButton;
    juce::Slider timeline;
    juce::TextButton playButton;
    juce::TextButton compressButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RLottieDevComponent)
};

} // namespace orvo
