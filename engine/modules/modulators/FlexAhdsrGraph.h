#pragma once

#include "engine/foundation/ui/RingBufferComponentBase.h"
#include "engine/modules/modulators/flex_ahdsr_base.h"

#include <array>
#include <functional>
#include <optional>

namespace orvo
{

/** The graph of the flexible AHDSR envelope: it draws the ten values of its display buffer and
    lets the user drag times, levels and curve shapes on the graph, which go back to the
    envelope through its drag entry point.

    Segments by index: 1 attack, 2 hold, 3 decay, 4 sustain, 5 release (0 is none).
*/
class flex_ahdsr_base::FlexAhdsrGraph  : public RingBufferComponentBase,
                                         public juce::Component
{
public:
    /** What a drag changes. */
    enum HoverAction
    {
        curveAction = 0,
        timeAction,
        levelAction,
        timeAndLevelAction,
        noAction
    };

    /** The colour id of the parameter text, shared with the interface's global look. */
    static constexpr int textColourId = (int) 0xff123536u;

    static constexpr int numSegments = 6;
    static constexpr int noSegment = 6;

    /** The drawing of the graph; scripted look-and-feels replace these under their names. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        virtual void drawFlexAhdsrBackground (juce::Graphics& g, FlexAhdsrGraph& graph);
        virtual void drawFlexAhdsrSegment (juce::Graphics& g, FlexAhdsrGraph& graph, int index, const juce::Path& p, bool hover, bool active);
        virtual void drawFlexAhdsrFullPath (juce::Graphics& g, FlexAhdsrGraph& graph);
        virtual void drawFlexAhdsrValuePoint (juce::Graphics& g, FlexAhdsrGraph& graph, int index, juce::Point<float> p, bool hover, bool down);
        virtual void drawFlexAhdsrCurvePoint (juce::Graphics& g, FlexAhdsrGraph& graph, int index, juce::Point<float> p, bool hover, bool down);
        virtual void drawFlexAhdsrPosition (juce::Graphics& g, FlexAhdsrGraph& graph, int index, juce::Point<float> p);
        virtual void drawFlexAhdsrText (juce::Graphics& g, FlexAhdsrGraph& graph, const juce::String& text);
    };

    class DefaultLookAndFeel  : public RingBufferComponentBase::LookAndFeelMethods,
                                public LookAndFeelMethods,
                                public juce::LookAndFeel_V3
    {
    };

    /** The font of the parameter text; the interface installs its bold Lato. Message thread. */
    static void setTextFontFactory (std::function<juce::Font (float)> newFactory);
    static juce::Font getTextFont (float height);

    FlexAhdsrGraph();
    ~FlexAhdsrGraph() override;

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;
    void refresh() override;

    /** The text of the value a drag of the segment with the action kind (0 curve, 1 time, 2 level) changes. */
    juce::String getParameterText (int segment, int kind) const;

    /** The value index a segment's action kind changes, or -1. */
    static int getValueIndex (int segment, int kind);

    void setHideHandles (bool shouldHide)                   { hideHandles = shouldHide; refresh(); }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override                                 { refresh(); }
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    //==============================================================================
    bool hideHandles = false;

    /** A drag of a time-and-level point changes only the value along the axis the mouse has
        moved further on, so that a time can be set without nudging its level.
    */
    bool useOneDimensionDrag = false;

    /** How near (in pixels) the mouse has to be to a curve point to bend the curve. */
    float curvePointTolerance = 20.0f;
    juce::Path fullPath;
    std::array<float, numDisplayValues> values {};
    std::array<juce::Rectangle<float>, numSegments> areas, hitAreas;
    std::array<juce::Point<float>, numSegments> curvePoints, valuePoints;
    std::array<juce::Path, numSegments> segmentPaths;
    juce::Point<float> sustainPoint;
    int hoveredSegment = noSegment;
    int currentStage = 0;
    int hoverAction = noAction;
    float dragStartX = 0.0f, dragStartY = 0.0f;
    float stagePosition = 0.0f;

private:
    flex_ahdsr_base* getEnvelope() const;
    LookAndFeelMethods& getGraphMethods();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlexAhdsrGraph)
};

} // namespace orvo
