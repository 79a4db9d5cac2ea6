#pragma once

#include "engine/foundation/ui/RingBufferComponentBase.h"

namespace orvo
{

/** The curve of an attack-hold-decay-sustain-release envelope, read from the seven values its
    writer puts into a 9-sample display buffer (times in ms, levels in dB, the attack curve
    0..1), with a ball that follows the playing voice along the segment it is in.
*/
class AhdsrGraph  : public RingBufferComponentBase,
                    public juce::Component
{
public:
    /** The drawing of the graph; the defaults follow the graph's colours. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods();

        /** Fills the local bounds with the graph's bgColour. */
        virtual void drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph);

        /** The active segment as a faint highlight; otherwise the curve with its outline and a
            border around the graph.
        */
        virtual void drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive);

        /** A small rounded square on the point in colour 2. */
        virtual void drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> p);
    };

    class DefaultLookAndFeel  : public RingBufferComponentBase::LookAndFeelMethods,
                                public LookAndFeelMethods,
                                public juce::LookAndFeel_V3
    {
    };

    /** The segments, in the order of their values; the ball's position counts them. */
    enum Segment
    {
        Attack = 0,
        Hold,
        Decay,
        Release,
        numSegments
    };

    AhdsrGraph();
    ~AhdsrGraph() override;

    /** A display-index event moves the ball; any other rebuilds the curve at once. */
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

    /** Takes the seven values when the read buffer holds exactly 9 samples. */
    void refresh() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void setFlatDesign (bool shouldBeFlat);
    bool isFlatDesign() const noexcept                      { return flatDesign; }

    /** The segment the ball is in (3 and 5 both count as the release), or -1 for none. */
    static int getSegmentForBallPosition (float position) noexcept;

    const juce::Path& getFullPath() const noexcept          { return fullPath; }
    const juce::Path& getSegmentPath (int segment) const noexcept;
    float getBallPosition() const noexcept                  { return ballPosition; }

private:
    void rebuildPaths();
    LookAndFeelMethods& getGraphMethods();

    juce::Path fullPath;
    float ballPosition = -1.0f;
    bool flatDesign = false;

    float attack = 0.0f, attackLevel = 0.0f, hold = 0.0f, decay = 0.0f, sustain = 0.0f,
          release = 0.0f, attackCurve = 0.0f;

    juce::Path attackPath, holdPath, decayPath, releasePath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AhdsrGraph)
};

} // namespace orvo
