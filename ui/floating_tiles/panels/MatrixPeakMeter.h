#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/processors/routing/RoutableProcessor.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

/** The panel type "MatrixPeakMeter": a level meter of up to 16 channels of the routing
    matrix of one processor.

    Its content reads the levels the matrix measures at each tick of the pooled interface
    updater, shapes them, holds maximum peaks for 40 ticks and repaints only when a level moved
    by at least 0.001, a maximum changed or the channel count changed. The drawing goes through
    LookAndFeelMethods so that a look-and-feel may replace it.
*/
class MatrixPeakMeter  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("MatrixPeakMeter")

    enum SpecialPanelIds
    {
        SegmentLedSize = numConnectionProperties,
        UseSourceChannels,
        ChannelIndexes,
        UpDecayTime,
        DownDecayTime,
        SkewFactor,
        PaddingSize,
        ShowMaxPeak,
        numSpecialPanelIds
    };

    static constexpr int maxChannels = RoutableProcessor::MatrixData::maxChannels;

    //==============================================================================
    /** The meter drawing; colour ids on the component: 0 background, 1 unlit segments and
        bar tracks, 2 lit segments and bars, 3 maximum-peak marks.
    */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** maxPeaks is null when no maxima are shown; vertical meters stand side by side. */
        virtual void drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeaks,
                                          int numChannels, bool isVertical, float segmentSize, float paddingSize,
                                          juce::Component* c);
    };

    //==============================================================================
    /** The meter component the panel shows for its processor's matrix. */
    class InternalComp  : public juce::Component,
                          public ControlledObject,
                          public PooledUIUpdater::SimpleTimer
    {
    public:
        /** Ticks a maximum stays after the level fell below it. */
        static constexpr int holdTicks = 40;
        static constexpr float changeThreshold = 0.001f;

        InternalComp (MainController* mc, RoutableProcessor::MatrixData* matrix);
        ~InternalComp() override;

        /** Stops showing the old channels on the matrix and starts showing the new ones. */
        void setChannelIndexes (const juce::Array<int>& newIndexes);

        void timerCallback() override;
        void paint (juce::Graphics& g) override;

        int getNumChannels() const noexcept                    { return numChannels; }
        float getPeak (int i) const noexcept                   { return peaks[juce::jlimit (0, maxChannels - 1, i)]; }
        float getMaxPeak (int i) const noexcept                { return maxPeaks[juce::jlimit (0, maxChannels - 1, i)]; }
        int getNumRepaintsRequested() const noexcept           { return numRepaints; }

        bool useSourceChannels = true;
        float skewFactor = 1.0f;
        float segmentLedSize = 0.0f;
        float paddingSize = 1.0f;
        bool showMaxPeak = false;

    private:
        LookAndFeelMethods defaultLookAndFeel;
        float peaks[maxChannels] = {};
        float maxPeaks[maxChannels] = {};
        int holdCounters[maxChannels] = {};
        juce::WeakReference<RoutableProcessor::MatrixData> matrix;
        int numChannels = 0;
        juce::Array<int> channelIndexes;
        int numRepaints = 0;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalComp)
    };

    //==============================================================================
    explicit MatrixPeakMeter (FloatingTile* parentTile);

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    int getNumDefaultProperties() const override               { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;
    juce::var getDefaultValue (int index) const override;

    void fillModuleList (juce::StringArray& moduleList) override;
    juce::Component* createContentComponent (int index) override;

    /** The matrix smoothing factor for a control rate and a time in ms: 1 for a rate of 0 or
        less or a time of exactly 0, else exp ((1000 / time) * -2 pi / rate), a result that is
        not a normal number giving 0.
    */
    static float decayFactor (float rate, float timeMs);

private:
    float segmentLedSize = 0.0f;
    float upDecayTime = 1.0f;
    float downDecayTime = 1.0f;
    bool useSourceChannels = false;
    float skewFactor = 1.0f;
    float paddingSize = 1.0f;
    float showMaxPeak = 1.0f;
    juce::Array<int> channelIndexes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixPeakMeter)
};

} // namespace orvo
