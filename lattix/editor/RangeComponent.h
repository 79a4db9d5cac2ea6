#pragma once

#include "lattix/core/parameter/RangePreset.h"
#include "lattix/editor/ParameterSlider.h"

namespace lattix
{

/** The overlay over a parameter knob in which its range is edited: two handles for start and
    end, a vertical drag for the skew, a value bar, a text field and a menu of presets and
    options. It lies over the knob in the knob's parent, fades in while the knob fades out, and
    writes every change into the parameter tree through the node's undo manager. A temporary
    overlay closes itself after the mouse has left it; a sticky one stays. Message thread only.
*/
class ParameterSlider::RangeComponent  : public juce::Component,
                                         public juce::Timer,
                                         public juce::TextEditor::Listener
{
public:
    /** Drag zones: the value bar, the middle (skew), the start and end handles, none. */
    enum DragZone { valueZone = 0, skewZone = 1, startZone = 2, endZone = 3, noZone = 4 };

    static constexpr int fadeTimerMs = 30;
    static constexpr juce::uint32 leaveDelayMs = 500;

    RangeComponent (bool temporary, ParameterSlider* slider);
    ~RangeComponent() override;

    /** Non-zero starts the fade-out; zero closes at once (asynchronously). */
    void close (int fadeOutTime);

    /** Writes the range into the parameter tree; committing also makes it the base of the
        next edit.
    */
    void setRange (ParameterRange newRange, bool commit);

    /** The zone under a position: the zone of a running drag, else the start or end handle
        within 8 pixels of the bar's edges, the skew zone inside the bar, the value zone in the
        rest of the component and no zone outside it.
    */
    int getHitZone (juce::Point<float> position) const;

    bool isTemporary() const noexcept                   { return temporary; }
    bool isFadingOut() const noexcept                   { return fadingOut; }
    float getFadeAlpha() const noexcept                 { return alpha; }
    ParameterRange getEditedRange() const noexcept      { return editedRange; }
    ParameterRange getCommittedRange() const noexcept   { return committedRange; }
    juce::TextEditor* getTextEditor() const noexcept    { return textEditor.get(); }

    /** The right-click menu, and what each of its results does (separate so that the menu's
        actions run without a modal loop).
    */
    juce::PopupMenu createMenu();
    void handleMenuResult (int result);

    /** The drawing area: the bounds narrowed by 3 physical pixels at the sides, without the
        18-pixel strip at the bottom.
    */
    juce::Rectangle<float> getRangeArea() const;

    /** The part of the drawing area (inset by 3 physical pixels) that the edited range covers;
        clamped, the range is limited to 0..1 first.
    */
    juce::Rectangle<float> getRangeBarArea (bool clamped) const;
    juce::Rectangle<int> getTextStrip() const;

    /** The names offered in "External Modulation Mode", without the repeated first entry. */
    static juce::StringArray getExternalModulationModeNames();

    /** Opens the inline text editor for a zone (the no-zone closes it). */
    void showEditor (int zone);

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void timerCallback() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    /** 1 / the product of the scale factors above: lines keep their physical width. */
    float getLineScale() const;

    void applyEdit (bool commit);
    void setValueFromMouse (const juce::MouseEvent& e);
    void closeEditorAsync();
    juce::UndoManager* getUndoManager() const;
    ParameterRange getCurrentRange() const      { return slider->getRange(); }

    ParameterSlider* slider;
    RangePreset::List presets;
    juce::ValueTree sourceTree;
    bool fadingOut = false, fadingIn = true;
    float alpha = 0.0f;
    bool temporary;
    juce::uint32 leaveTime = 0;
    double skew = 1.0;
    int dragZone = noZone;
    ParameterRange dragStartRange;
    ParameterRange editedRange;
    ParameterRange committedRange;
    ParameterRange openingRange;
    int editorZone = noZone;
    std::unique_ptr<juce::TextEditor> textEditor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RangeComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeComponent)
};

} // namespace lattix
