#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/spectrogram/Spectrum2D.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace orvo
{

/** Draws the waveform of one or two channels. Reducing long audio to a shape that fits the
    pixel width runs on a "Thumbnail Generator" thread (short audio is reduced at once), and
    painting only draws the prepared shapes through LookAndFeelMethods.

    The generator works on copies and exchanges its results under the thumbnail's lock; the
    thumbnail asks it to end and joins it before it goes.
*/
class OrvoAudioThumbnail  : public juce::Component,
                            public juce::AsyncUpdater,
                            public Spectrum2D::Holder
{
public:
    /** How the waveform is reduced and drawn; scripted look-and-feels read and write it. */
    struct RenderOptions
    {
        bool operator== (const RenderOptions& o) const noexcept
        {
            return displayMode == o.displayMode && manualDownSampleFactor == o.manualDownSampleFactor
                && multithreadThreshold == o.multithreadThreshold && drawHorizontalLines == o.drawHorizontalLines
                && scaleVertically == o.scaleVertically && displayGain == o.displayGain && useRectList == o.useRectList
                && forceSymmetry == o.forceSymmetry && dynamicOptions == o.dynamicOptions;
        }

        int displayMode = 0;
        float manualDownSampleFactor = -1.0f;
        int multithreadThreshold = 44100;
        bool drawHorizontalLines = false;
        bool scaleVertically = false;
        float displayGain = 1.0f;
        bool useRectList = false;
        int forceSymmetry = 0;
        bool dynamicOptions = false;
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area);
        virtual void drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path);
        virtual void drawThumbnailRectList (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::RectangleList<float>& rects);
        virtual void drawThumbnailText (juce::Graphics& g, OrvoAudioThumbnail& th, const juce::String& text, juce::Rectangle<float> area);
        virtual void drawThumbnailRange (juce::Graphics& g, OrvoAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex,
                                         juce::Colour c, bool areaEnabled);
        virtual void drawThumbnailRuler (juce::Graphics& g, OrvoAudioThumbnail& th, int xPosition);
        virtual RenderOptions getThumbnailRenderOptions (OrvoAudioThumbnail& th, const RenderOptions& defaultOptions);
    };

    class DefaultLookAndFeel  : public juce::LookAndFeel_V3,
                                public LookAndFeelMethods
    {
    };

    enum ColourIds
    {
        backgroundColour = 0,
        outlineColour,
        fillColour
    };

    OrvoAudioThumbnail();
    ~OrvoAudioThumbnail() override;

    //==============================================================================
    void setBuffer (const juce::var& left, const juce::var& right, bool forceSynchronous = false);
    void setBuffer (double newSampleRate, const juce::var& left, const juce::var& right, bool forceSynchronous = false);

    /** Takes ownership; -1 means the reader's length. */
    void setReader (juce::AudioFormatReader* newReader, juce::int64 numSamples = -1);
    void clear();

    void setDisplayMode (int newMode);
    void setManualDownSampleFactor (float newFactor);
    void setDrawHorizontalLines (bool shouldDraw)       { options.drawHorizontalLines = shouldDraw; repaint(); }
    void setScaleVertically (bool shouldScale)          { options.scaleVertically = shouldScale; }
    bool isScaledVertically() const noexcept            { return options.scaleVertically; }
    void setDisplayGain (float newGain, juce::NotificationType n = juce::sendNotificationAsync);
    void setRebuildOnResize (bool shouldRebuild)        { rebuildOnResize = shouldRebuild; }
    void setForceSymmetry (int mode)                    { options.forceSymmetry = mode; }
    void setSpectrumAndWaveformAlpha (float newWaveformAlpha, float newSpectrumAlpha);

    /** The pixel range shown enabled: left edge and right edge. */
    void setRange (int left, int right);

    const RenderOptions& getRenderOptions() const noexcept  { return options; }
    float getWaveformAlpha() const noexcept                 { return waveformAlpha; }

    bool isEmpty() const;
    double getTotalLength() const noexcept                  { return lengthInSeconds; }
    int getNextZero (int sampleIndex) const;
    void fillAudioSampleBuffer (juce::AudioSampleBuffer& b);
    juce::AudioSampleBuffer getBufferCopy (juce::Range<int> r) const;
    float applyDisplayGain (float x) const noexcept         { return juce::jlimit (-1.0f, 1.0f, x * options.displayGain); }

    /** The prepared shapes, for the drawing and for tests. */
    juce::Path getLeftWaveform() const;
    juce::Path getRightWaveform() const;

    /** The per-point values of display mode 1: one channel per waveform channel. */
    juce::AudioSampleBuffer getDownsampledValues() const;

    /** The spectrogram of each channel, left first; empty while the spectrum is hidden. */
    juce::Array<juce::Image> getSpectrumImages() const;

    /** Sends the decoded left and right buffers after a reader was decoded. */
    LambdaBroadcaster<juce::var, juce::var>& getSampleBroadcaster() noexcept    { return sampleBroadcaster; }

    Spectrum2D::Parameters::Ptr getParameters() const override              { return spectrumParameters; }

    /** The mode-1 shape of one channel area for the visible part: a curve, or the peak
        rectangles when the generator chose them; the other one stays empty.
    */
    void createDownsampledShape (int channel, juce::Rectangle<int> area, juce::Path& curve, juce::RectangleList<float>& peaks) const;

    /** Rebuilds the shapes, at once when forced or short, else on the generator thread. */
    void rebuildPaths (bool forceSynchronous = false);

    /** Whether the generator thread is running now. */
    bool isGeneratorRunning() const                         { return loadingThread.isThreadRunning(); }

    //==============================================================================
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleAsyncUpdate() override;

    /** A waveform picture of the buffer, width by 150. */
    static juce::Image createImage (const juce::AudioSampleBuffer& b, int width);

private:
    /** The "Thumbnail Generator" thread. */
    class LoadingThread  : public juce::Thread
    {
    public:
        explicit LoadingThread (OrvoAudioThumbnail& owner);
        void run() override;

        /** The work itself, on the thread or on the caller's thread. */
        void generate();

    private:
        // A plain reference: the thumbnail stops and joins this thread before it goes.
        OrvoAudioThumbnail& parent;
    };

    /** What the generator reads: taken on the message thread, so that it never races a setter. */
    struct GeneratorInput
    {
        RenderOptions options;
        Spectrum2D::Parameters::Ptr spectrumParameters;
        bool spectrumNeedsUpdate = false;
    };

    static juce::Path createChannelPath (const float* data, int numSamples, float width, const LoadingThread* t,
                                         RenderOptions& options, juce::AudioSampleBuffer& downsampled, int channel);
    static Spectrum2D::Parameters::Ptr copySpectrumParameters (const Spectrum2D::Parameters& source);
    void takeGeneratorInput();
    void drawSection (juce::Graphics& g, bool enabled);
    void drawChannel (juce::Graphics& g, LookAndFeelMethods& m, bool enabled, int channel, juce::Rectangle<int> area);
    void drawSpectrum (juce::Graphics& g);

    DefaultLookAndFeel defaultLaf;
    float waveformAlpha = 1.0f;
    float spectrumAlpha = 0.0f;
    RenderOptions options;
    bool optionsQueried = false;
    double sampleRate = 44100.0;
    bool rebuildOnResize = true;
    std::atomic<bool> repaintPending { false }, rebuildPending { false };
    juce::CriticalSection lock;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::var lBuffer, rBuffer;
    bool isClear = true;
    juce::Path leftWaveform, rightWaveform;
    bool hasRightChannel = false;
    bool peaksAsRectangles = false;
    juce::RectangleList<float> leftPeaks, rightPeaks;
    juce::AudioSampleBuffer downsampledValues;
    LambdaBroadcaster<juce::var, juce::var> sampleBroadcaster;
    Spectrum2D::Parameters::Ptr spectrumParameters;
    std::atomic<bool> spectrumNeedsUpdate { true };
    juce::Array<juce::Image> spectrumImages;
    GeneratorInput generatorInput;
    int leftBound = -1, rightBound = -1;
    double lengthInSeconds = 0.0;

    // Last, so that it is destroyed first; the destructor stops it before anything else.
    LoadingThread loadingThread;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrvoAudioThumbnail)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoAudioThumbnail)
};

} // namespace orvo
