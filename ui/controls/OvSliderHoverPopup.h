#pragma once

#include "ui/controls/ModulatorDragData.h"
#include "ui/controls/OvSlider.h"

#include "engine/processors/matrix/IntensityTextConverter.h"

namespace orvo
{

/** Lays the slider's modulation hover popup out and draws it. A slider whose look-and-feel
    also derives from this class uses that one; others use the slider's default.
*/
class OvSlider::HoverPopupLookandFeel
{
public:
    virtual ~HoverPopupLookandFeel() = default;

    /** One 30 x 30 square per source, left to right below the slider, then the label area. */
    virtual ModulatorDragData getHoverPopupItemLayout (OvSlider& s, const juce::StringArray& sourceNames);

    /** The label of the hovered row: its name and value. */
    virtual void drawHoverPopupBackground (juce::Graphics& g, OvSlider& s, const HoverPopupItemData& item,
                                           juce::Rectangle<int> labelArea);

    /** One row's knob: a background arc and the intensity arc by mode. */
    virtual void drawHoverPopupBar (juce::Graphics& g, OvSlider& s, const HoverPopupItemData& item);

    static constexpr int rowSize = 30;
    static constexpr int labelWidth = 100;
};

//==============================================================================
/** The popup below a modulated slider: one knob per matrix connection of its attribute, to read
    and drag each intensity. It closes 300 ms after the pointer has left both it and the
    slider, on any drag of the matrix, or when its last row is removed. Message thread only.
*/
class OvSlider::HoverPopup  : public juce::Component,
                              public PooledUIUpdater::SimpleTimer,
                              private juce::TextEditor::Listener
{
public:
    /** The items of a row's right-click menu. */
    enum MenuItem
    {
        removeConnectionItem = 1,
        enterValueItem,
        invertedItem,
        scaledItem,
        unipolarItem,
        bipolarItem
    };

    HoverPopup (OvSlider& slider, juce::ValueTree connectionTree, const juce::String& targetId,
                const juce::Array<int>& sourceIndexes, const juce::StringArray& sourceNames,
                ModulatorDragData layout, GlobalModulatorContainer& container);
    ~HoverPopup() override;

    /** Fades the popup out and deletes it, from the message loop. */
    void close();

    /** Takes a row away; the last one closes the popup instead. */
    void removeRow (int row);

    void timerCallback() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    /** Opens a text box over the row to type its intensity in (the menu's "Enter value");
        return or a focus loss applies it within the range of the row's mode, escape drops it.
    */
    void openValueEditor (int row);

    /** The open text box of "Enter value", or null. */
    juce::TextEditor* getValueEditor() const noexcept          { return valueEditor.get(); }

    int getNumRows() const noexcept                            { return sourceIndexes.size(); }
    float getShownValue (int row) const noexcept               { return shownValues[row]; }
    const ModulatorDragData& getLayout() const noexcept        { return layout; }

    bool keepAlive = false;

    static constexpr int closeDelayMs = 300;

private:
    juce::ValueTree getConnection (int row) const;
    int getRowAt (juce::Point<int> position) const;
    void refreshRows();
    HoverPopupItemData getItemData (int row) const;

    /** The slider module's control undo manager; null once the module is gone. */
    juce::UndoManager* getUndoManager() const;

    /** Applies the typed value when asked, then deletes the box through the message loop,
        as this may run inside one of its own callbacks.
    */
    void closeValueEditor (bool apply);

    void textEditorReturnKeyPressed (juce::TextEditor&) override    { closeValueEditor (true); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override    { closeValueEditor (false); }
    void textEditorFocusLost (juce::TextEditor&) override           { closeValueEditor (true); }

    juce::WeakReference<Processor> container;
    std::unique_ptr<juce::TextEditor> valueEditor;
    int editedRow = -1;
    juce::Array<float> startValues, shownValues;
    juce::Component::SafePointer<OvSlider> slider;
    juce::String targetId;
    juce::ValueTree matrixData;
    juce::Array<int> sourceIndexes;
    juce::StringArray sourceNames;
    ModulatorDragData layout;
    int hoverIndex = -1;
    juce::OwnedArray<MatrixIds::Helpers::IntensityTextConverter> converters;
    juce::Rectangle<int> hoverArea;
    juce::uint32 lastInside = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverPopup)
};

} // namespace orvo
