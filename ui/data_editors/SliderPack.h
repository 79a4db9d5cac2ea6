#pragma once

#include "engine/foundation/complex_data/SliderPackData.h"
#include "ui/data_editors/BiPolarSliderLookAndFeel.h"

namespace orvo
{

/** The editor of a SliderPackData: a row of vertical bar sliders, one per value, edited with
    the mouse. A click or drag sets the slider under the mouse and a fast drag fills the
    skipped ones on a straight line; a right-button (or Ctrl) drag draws a line that sets every
    slider it crosses; a double click resets to the default value; a toggle mode flips sliders
    between minimum, middle and maximum. The engine's displayed index makes a slider flash.

    Every mouse gesture is one undo step of the data's undo manager. Drawing goes through
    LookAndFeelMethods, looked up on the special look-and-feel first, then on the component's.
*/
class SliderPack  : public juce::Component,
                    public juce::Slider::Listener,
                    public SliderPackData::Listener,
                    public juce::Timer,
                    public juce::SettableTooltipClient,
                    public ComplexDataUIBase::EditorBase
{
public:
    /** The drawing that scripted and style-sheet look-and-feels replace. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawSliderPackBackground (juce::Graphics& g, SliderPack& s);
        virtual void drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& s, int sliderIndex,
                                                 juce::Rectangle<int> sliderBounds, float intensity);
        virtual void drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> lineToDraw);
        virtual void drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& textToDraw);
    };

    /** The pack's own look: vertical bars growing from the bottom, or from the middle for a
        range around 0.
    */
    class SliderLookAndFeel  : public BiPolarSliderLookAndFeel,
                               public LookAndFeelMethods
    {
    public:
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               const juce::Slider::SliderStyle style, juce::Slider& s) override;
    };

    /** Without data the pack edits a data object of its own with 128 sliders. */
    explicit SliderPack (SliderPackData* data = nullptr);
    ~SliderPack() override;

    //==============================================================================
    void setSliderPackData (SliderPackData* newData);
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn = false) override;

    SliderPackData* getData() const noexcept;

    void setNumSliders (int numSliders);
    double getValue (int sliderIndex);
    void setValue (int sliderIndex, double newValue);
    void setFlashActive (bool shouldBeActive);
    void setShowValueOverlay (bool shouldShow);

    /** Keeps the range, changes the step size only. */
    void setStepSize (double stepSize);

    void addListener (SliderPackData::Listener* l);
    void removeListener (SliderPackData::Listener* l);

    int getNumSliders() const noexcept                      { return sliders.size(); }
    juce::Slider* getSlider (int index) const noexcept      { return sliders[index]; }
    int getCurrentlyDraggedSlider() const noexcept          { return currentlyDraggedSlider; }
    double getCurrentlyDraggedSliderValue() const noexcept  { return currentlyDraggedSliderValue; }

    void setSuffix (const juce::String& newSuffix)          { suffix = newSuffix; }
    void setCallbackOnMouseUp (bool shouldFireOnMouseUp)    { callbackOnMouseUp = shouldFireOnMouseUp; }
    void setToggleMaxMode (bool shouldToggle)               { toggleMaxMode = shouldToggle; }

    /** Normalised slider borders: one more entry than sliders, from 0 to 1. */
    void setSliderWidths (const juce::var& newWidths);

    void setColourForSliders (int colourId, juce::Colour c);
    void updateSliderColours();
    void updateSliderRanges();
    void updateSliders();

    /** The pseudo-state bits of a slider: 24 for the dragged one, 8 for the hovered one. */
    int getSliderState (juce::Slider* s) const;

    /** The text of the value popup for the dragged slider. */
    juce::String getPopupText() const;

    /** Where the value popup shows (repainted as values change): the top right corner unless
        a style sheet placed it.
    */
    void setValueLabelArea (juce::Rectangle<int> area)      { popupArea = area; valueLabelAreaIsSet = true; }
    juce::Rectangle<int> getValueLabelArea() const noexcept { return popupArea; }

    /** The slider under an x position, as the mouse handlers find it. */
    int getSliderIndexForX (float x) const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* s) override;
    void timerCallback() override;

    void sliderPackChanged (SliderPackData* d, int index) override;
    void sliderAmountChanged (SliderPackData* d, juce::var value) override;
    void displayedIndexChanged (SliderPackData* d, int index) override;

private:
    LookAndFeelMethods* getMethods();
    void rebuildSliders();
    void applyRightClickLine();
    double getValueForHeight (int sliderIndex, float y) const;
    juce::NotificationType getSliderNotification() const noexcept;
    void repaintWithPopup (juce::Rectangle<int> area);
    juce::Rectangle<int> getLineRepaintArea() const;

    juce::LookAndFeel* slaf = nullptr;
    bool toggleMaxMode = false;
    juce::Rectangle<int> popupArea;
    bool valueLabelAreaIsSet = false;
    int lastDragIndex = -1;
    float lastDragValue = -1.0f;
    bool rebuildPending = false;
    double toggleValue = 0.0;
    int lastDisplayedIndex = -1;
    SliderPackData::Ptr dummyData;
    juce::String suffix;
    juce::Array<float> displayAlphas;
    juce::var sliderWidths;
    juce::Line<float> rightClickLine;
    bool currentlyDragging = false;
    bool shiftHover = false;
    bool callbackOnMouseUp = false;
    int currentlyDraggedSlider = -1;
    int hoveredSlider = -1;
    double currentlyDraggedSliderValue = 0.0;
    juce::WeakReference<ComplexDataUIBase> data;
    juce::OwnedArray<juce::Slider> sliders;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderPack)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderPack)
};

} // namespace orvo
