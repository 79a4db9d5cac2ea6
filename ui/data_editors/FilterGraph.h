#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "ui/data_editors/FilterInfo.h"
#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

/** Draws the combined magnitude response of the bands of a filter data object (or of bands
    fed to it directly) on a logarithmic frequency axis with a decibel grid, and shows the
    gain or phase under the mouse as a tooltip. The response is recomputed asynchronously on
    the message thread whenever the sources report.
*/
class FilterGraph  : public juce::Component,
                     public juce::SettableTooltipClient,
                     public ComplexDataUIUpdaterBase::EventListener,
                     public ComplexDataUIBase::EditorBase,
                     public juce::AsyncUpdater
{
public:
    enum ColourIds
    {
        bgColour = 1024,
        lineColour,
        fillColour,
        gridColour,
        textColour
    };

    enum DrawType
    {
        filledArea = 0,
        line,
        icon
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawFilterBackground (juce::Graphics& g, FilterGraph& fg);
        virtual void drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p);
        virtual void drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& gridPath);
    };

    class DefaultLookAndFeel  : public PopupLookAndFeel,
                                public LookAndFeelMethods
    {
    };

    /** The floating-tile panel that shows the graph of an equaliser or a filter effect; it
        lives with the tiles, which know the module tree.
    */
    class Panel;

    FilterGraph (int numFilters = 0, int drawType = filledArea);
    ~FilterGraph() override;

    //==============================================================================
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    /** Appends a band of type 0 low-pass or 1 high-pass at 100 Hz. */
    void addFilter (int type);

    /** Appends a band of type 0 low shelf, 1 high shelf or 2 peak at 100 Hz, Q 1, gain 0. */
    void addEqBand (int type);

    /** Removes every band; the graph then draws no response. */
    void clearBands();

    void setCoefficients (int bandIndex, double sampleRate, const FilterDataObject::DisplayCoefficients& c);
    void setBypassed (bool shouldBeBypassed);

    /** Shows r - 6 dB above and below the centre, with a grid line every 3 dB (at most 1001). */
    void setGainRange (float r);

    float getGainRange() const noexcept             { return gainRange; }
    int getNumGridLines() const noexcept            { return numGridLines; }
    int getNumBands() const noexcept                { return bands.size(); }
    FilterInfo* getBand (int index) const noexcept  { return bands[index]; }
    const juce::Path& getFilterPath() const noexcept    { return filterPath; }

    /** The frequencies of the vertical grid lines. */
    juce::Array<float> getGridFrequencies() const;

    //==============================================================================
    float xToFrequency (float x) const;
    float frequencyToX (float f) const;
    static float yToGain (float y, float height, float range);
    static float gainToY (float gain, float height, float range);

    /** The tooltip text at an x position. */
    juce::String getTooltipTextAt (float x) const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void handleAsyncUpdate() override;

    /** Rebuilds the response path now. */
    void updateFilterPath();

    bool pathDirty = false;
    float gainRange = 18.0f;
    int tooltipMode = 0;
    float margin = 0.0f;
    bool fillToBottom = true;
    int drawType;
    int numGridLines = 7;
    float lowFrequency = 20.0f, highFrequency = 20000.0f;
    bool showGridLines = true;
    bool flatDesign = false;

private:
    LookAndFeelMethods* getMethods();
    void rebuildGridPath();
    void buildFlatPath();

    FilterDataObject::Ptr data;
    juce::OwnedArray<FilterInfo> bands;
    juce::Path gridPath, filterPath;
    int numFilters;
    bool bypassed = false;
    DefaultLookAndFeel defaultMethods;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterGraph)
};

} // namespace orvo
