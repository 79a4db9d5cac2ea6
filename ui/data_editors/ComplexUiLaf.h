#pragma once

#include "engine/foundation/ui/LODManager.h"
#include "engine/foundation/ui/RingBufferComponentBase.h"
#include "engine/modules/modulators/FlexAhdsrGraph.h"
#include "ui/data_editors/AhdsrGraph.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/data_editors/LattixComboBoxLookAndFeel.h"
#include "ui/data_editors/OrvoAudioThumbnail.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"

namespace lattix
{

/** The look-and-feel of the data editors shown inside nodes (tables, slider packs, filter
    graphs, ring-buffer displays and both AHDSR graphs) and of the node editors' buttons and bar
    sliders: one flat dark style tinted with the colour of the node that hosts them, whatever
    colours the editors were given. Inside a zoomed-out network (a level of detail above 0)
    grids, analyser fills and the AHDSR ball are skipped and thumbs are plain rectangles.
*/
class complex_ui_laf  : public orvo::LattixComboBoxLookAndFeel,
                        public orvo::TableEditor::LookAndFeelMethods,
                        public orvo::SliderPack::LookAndFeelMethods,
                        public orvo::OrvoAudioThumbnail::LookAndFeelMethods,
                        public orvo::FilterGraph::LookAndFeelMethods,
                        public orvo::RingBufferComponentBase::LookAndFeelMethods,
                        public orvo::AhdsrGraph::LookAndFeelMethods,
                        public orvo::flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods
{
public:
    /** The colour id under which the network editor stores a node's colour on its view. */
    static constexpr int nodeColourId = 0x8b3e4b;

    /** Overrides the node colour when it is not transparent. */
    juce::Colour nodeColour { juce::Colours::transparentBlack };

    /** nodeColour, else the colour stored for nodeColourId on the component or a parent,
        else 0xffdadada.
    */
    juce::Colour getNodeColour (const juce::Component* c) const;

    /** The size of one device pixel in the context's logical units. */
    static float getPixelSize (juce::Graphics& g) noexcept;

    /** The level of the nearest LODManager parent; 0 (full detail) when there is none. */
    static int getLevelOfDetail (const juce::Component* c) noexcept   { return orvo::LODManager::getLevelOfDetail (c); }

    //==============================================================================
    bool isTablePathClosed() override     { return false; }
    void drawTableBackground (juce::Graphics& g, orvo::TableEditor& te, juce::Rectangle<float> area, double rulerPosition) override;
    void drawTablePath (juce::Graphics& g, orvo::TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float lineThickness) override;
    void drawTablePoint (juce::Graphics& g, orvo::TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge, bool isHover, bool isDragged) override;
    void drawTableMidPoint (juce::Graphics& g, orvo::TableEditor& te, juce::Rectangle<float> area, bool isHover, bool isClicked) override;
    void drawTableRuler (juce::Graphics& g, orvo::TableEditor& te, juce::Rectangle<float> area, float lineThickness, double rulerPosition) override;
    void drawTableValueLabel (juce::Graphics& g, orvo::TableEditor& te, juce::Font f, const juce::String& text, juce::Rectangle<int> textBox) override;

    void drawSliderPackBackground (juce::Graphics& g, orvo::SliderPack& s) override;
    void drawSliderPackFlashOverlay (juce::Graphics& g, orvo::SliderPack& s, int sliderIndex, juce::Rectangle<int> sliderBounds, float intensity) override;

    void drawThumbnailBackground (juce::Graphics& g, orvo::OrvoAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area) override;
    void drawThumbnailPath (juce::Graphics& g, orvo::OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;

    /** "Drop" is centred in the area; any other text sits at the top right. */
    void drawThumbnailText (juce::Graphics& g, orvo::OrvoAudioThumbnail& th, const juce::String& text, juce::Rectangle<float> area) override;

    void drawFilterBackground (juce::Graphics& g, orvo::FilterGraph& fg) override;
    void drawFilterPath (juce::Graphics& g, orvo::FilterGraph& fg, const juce::Path& p) override;
    void drawFilterGridLines (juce::Graphics& g, orvo::FilterGraph& fg, const juce::Path& gridPath) override;

    void drawAnalyserBackground (juce::Graphics& g, orvo::RingBufferComponentBase& display, juce::Rectangle<float> area) override;
    void drawAnalyserPath (juce::Graphics& g, orvo::RingBufferComponentBase& display, const juce::Path& p) override;
    void drawGonioMeterDots (juce::Graphics& g, orvo::RingBufferComponentBase& display, const juce::RectangleList<float>& dots, int trailIndex) override;
    void drawAnalyserGrid (juce::Graphics& g, orvo::RingBufferComponentBase& display, const juce::Path& grid) override;

    void drawAhdsrBackground (juce::Graphics& g, orvo::AhdsrGraph& graph) override;
    void drawAhdsrPath (juce::Graphics& g, orvo::AhdsrGraph& graph, const juce::Path& p, bool isActive) override;
    void drawAhdsrBall (juce::Graphics& g, orvo::AhdsrGraph& graph, juce::Point<float> p) override;

    using FlexGraph = orvo::flex_ahdsr_base::FlexAhdsrGraph;

    /** The dark background with the envelope stroked over it: the full path adds only guides. */
    void drawFlexAhdsrBackground (juce::Graphics& g, FlexGraph& graph) override;
    void drawFlexAhdsrSegment (juce::Graphics& g, FlexGraph& graph, int index, const juce::Path& p, bool hover, bool active) override;
    void drawFlexAhdsrFullPath (juce::Graphics& g, FlexGraph& graph) override;
    void drawFlexAhdsrCurvePoint (juce::Graphics& g, FlexGraph& graph, int index, juce::Point<float> p, bool hover, bool down) override;
    void drawFlexAhdsrPosition (juce::Graphics& g, FlexGraph& graph, int index, juce::Point<float> p) override;
    void drawFlexAhdsrText (juce::Graphics&, FlexGraph&, const juce::String&) override {}

    void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& background, bool isHighlighted, bool isDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minPos, float maxPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;

    /** The product of every transform's mean diagonal from the component up. */
    static float getZoomScale (const juce::Component* c) noexcept;

private:

    void clipToInnerFrame (juce::Graphics& g, const juce::Component* c) const;
    void drawGrid (juce::Graphics& g, const juce::Component* c, const juce::Path& grid) const;
};

} // namespace lattix
