#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/spectrogram/Spectrum2D.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "FFT" object, made by Engine.createFFT().

    It cuts buffers into overlapping chunks of its FFT size, windows and transforms each chunk,
    hands the magnitudes and phases of the chunk to script callbacks ("fftData, startIndex") and,
    with the inverse flag, transforms the (possibly changed) spectrum back and overlap-adds the
    result into the processed buffers in place. With the spectrogram flag it also renders
    spectrogram images of the input and the output, which Graphics.drawFFTSpectrum() and the
    debugger show.

    prepare() allocates; process() allocates nothing for sizes up to 2^14, so a script may call
    it from a real-time callback. There it renders no spectrogram (that allocates images).
*/
class ScriptFFT  : public ConstScriptingObject,
                   public Spectrum2D::Holder
{
public:
    /** The sample rate the object assumes; there is no way to pass another one. */
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr int maxChannels = 16;
    static constexpr double maxOverlap = 0.99;

    /** The largest size prepare() builds: 16 channels of its buffers take about 24 MB, and a
        script's size of 2^26 asked for gigabytes that took the whole program down.
    */
    static constexpr int maxFFTSize = 1 << 16;

    /** The largest width and height of a rendered spectrogram, the bound of the images that
        script drawing makes: dumpSpectrum (0, false, 100000, 100000) asked for 40 GB.
    */
    static constexpr int maxSpectrumImageSize = 8192;

    /** The finest spectrogram oversampling, the one the finest overlap sets: the image has a
        row per analysis frame, and a script's oversampling of 10^8 asked for 800 GB.
    */
    static constexpr int maxSpectrumOversampling = 128;

    /** The most image slots setUseSpectrumList() makes: a script's 10^9 asked for 8 GB. */
    static constexpr int maxSpectrumListRows = 1 << 16;

    /** The buffers of one channel; a buffer that the current flags do not need is undefined. */
    struct WorkBuffers
    {
        juce::var input;            // twice the FFT size: the transform's work space
        juce::var inverseOutput;    // twice the FFT size: the overlap-add accumulator
        juce::var magnitudes;       // the FFT size
        juce::var phases;           // the FFT size
    };

    class FFTDebugComponent;

    ScriptFFT (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~ScriptFFT() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                          { return true; }

    Spectrum2D::Parameters::Ptr getParameters() const override  { return spectrumParameters; }

    /** The debugger's view of the spectrogram. */
    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* c) override;

    /** The object that the value holds, or nullptr. */
    static ScriptFFT* fromVar (const juce::var& v) noexcept;

    //==============================================================================
    /** A new object with the spectrogram parameters as properties. */
    juce::var getSpectrum2DParameters() const;

    /** Sets every spectrogram parameter that the object has a property for ("Oversampling"
        clamped to 1..maxSpectrumOversampling); an unknown "WindowType" is refused as by
        setWindowType() and the others are still taken.
    */
    void setSpectrum2DParameters (const juce::var& parameters);

    /** Stores the size and the channel count (clamped to 1..16) and builds the window and the
        work buffers for the current flags; a size that is not a power of two, or is above
        maxFFTSize, builds nothing and leaves the object unprepared.
    */
    void prepare (int size, int numChannels);

    /** Processes a buffer, or an array of channel buffers, chunk by chunk and returns the data.
        Only whole chunks are transformed; data shorter than the FFT size is left alone. With the
        inverse flag the buffers hold the resynthesised signal afterwards (the overlap of the
        windows is divided out). An unprepared object or data that holds no buffer changes nothing;
        neither does a call on the audio thread while another thread holds the write side (a
        re-prepare there allocates, and the audio thread does not wait for it).
    */
    juce::var process (const juce::var& data);

    void setEnableInverseFFT (bool shouldBeEnabled);
    void setEnableSpectrum2D (bool shouldBeEnabled);

    /** Installs a callable as the magnitude callback (convertToDecibels: the magnitudes arrive
        in decibels); any other value changes nothing.
    */
    void setMagnitudeFunction (const juce::var& function, bool convertToDecibels);
    void setPhaseFunction (const juce::var& function);

    /** Clamps to 0..0.99 and sets the spectrogram's oversampling to the matching power of two. */
    void setOverlap (double newOverlap);

    void setUseFallbackEngine (bool shouldUseFallback);

    /** Replaces the image slots that dumpSpectrum() fills by that many empty images (at most
        maxSpectrumListRows).
    */
    void setUseSpectrumList (int numRows);

    /** One of SpectralTools::WindowType; any other number is refused with a silent report
        and the window stays as it was.
    */
    void setWindowType (int newWindowType);

    /** Renders the input (or output) spectrogram at width x height; into a file object as PNG
        (true when written), or into the image slot of an index (false).
    */
    bool dumpSpectrum (const juce::var& target, bool output, int width, int height);

    //==============================================================================
    bool isPrepared() const noexcept;

    /** True inside process() on the calling thread, that is in one of the object's callbacks.
        There the calls that change what the processing uses (prepare, the callbacks, overlap,
        window, inverse flag, spectrogram parameters) change nothing, and a nested process()
        leaves its data alone.
    */
    bool isProcessingOnCurrentThread() const noexcept;
    int getFFTSize() const noexcept                         { return fftSize; }
    int getNumChannels() const noexcept                     { return numChannels; }
    double getSampleRate() const noexcept                   { return sampleRate; }
    double getOverlap() const noexcept                      { return overlap.load(); }
    int getWindowType() const noexcept                      { return windowType; }
    bool isInverseEnabled() const noexcept                  { return enableInverse.load(); }
    bool isSpectrum2DEnabled() const noexcept               { return enableSpectrum2D.load(); }
    bool usesFallbackEngine() const noexcept                { return useFallbackEngine.load(); }

    /** How often the buffers were built; a setter that does not re-prepare leaves it. */
    int getNumPrepares() const noexcept                     { return numPrepares.load(); }

    /** The buffers of a channel; all undefined for an index outside the list. */
    WorkBuffers getWorkBuffers (int channel) const;

    /** The last spectrogram of the input (or, with output, of the inverse's output). */
    juce::Image getSpectrumImage (bool output) const;

    /** The image slots that dumpSpectrum() writes by index. */
    juce::Array<juce::Image> getSpectrumList() const;

    /** The spectrogram rendered at width x height with frequency upwards; null without one or
        for a size outside 1..maxSpectrumImageSize.
    */
    juce::Image createSpectrumImage (bool output, int width, int height) const;

    /** The last silent report (composed and dropped otherwise). */
    const juce::String& getLastReport() const noexcept      { return lastReport; }

private:
    void reprepare();
    void setCallback (std::unique_ptr<WeakCallbackHolder>& target, const juce::var& function);
    juce::Image renderSpectrum (const float* data, int numSamples) const;
    void reportSilently (const juce::String& message)       { lastReport = message; }

    juce::WeakReference<OrvoJavascriptEngine> engine;

    double sampleRate = 0.0;
    int fftSize = 0;
    int numChannels = 0;
    std::atomic<bool> enableInverse { false };
    std::atomic<bool> enableSpectrum2D { false };
    std::atomic<bool> useFallbackEngine { false };
    std::atomic<double> overlap { 0.0 };
    int windowType = SpectralTools::BlackmanHarris;
    bool convertMagnitudesToDecibels = false;
    std::atomic<int> numPrepares { 0 };

    Spectrum2D::Parameters::Ptr spectrumParameters;

    // Guards the callbacks and the spectrogram parameters against a process() or a getter on
    // another thread.
    mutable SpinReadWriteLock lock;
    std::unique_ptr<WeakCallbackHolder> magnitudeFunction, phaseFunction;

    std::unique_ptr<juce::dsp::FFT> fft;
    juce::HeapBlock<float> window, windowSums;
    juce::Array<WorkBuffers> workBuffers;
    juce::var magnitudeArray, phaseArray;   // the channels' buffers, as callbacks of array data get them

    mutable juce::SpinLock imageLock;
    juce::Image spectrumImages[2];
    juce::Array<juce::Image> spectrumList;

    juce::String lastReport;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptFFT)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptFFT)
};

//==============================================================================
/** The debugger's "FFT Display": the input spectrogram, with the inverse flag above the output
    one, or "Spectrum is disabled". It repaints at the pooled updater's ticks.
*/
class ScriptFFT::FFTDebugComponent  : public juce::Component,
                                      public PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int resizerSize = 15;

    FFTDebugComponent (ScriptFFT* fftToShow, PooledUIUpdater* updater);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override                           { repaint(); }

    juce::ResizableCornerComponent& getResizer() noexcept   { return resizer; }

private:
    juce::WeakReference<ScriptFFT> fftObject;
    juce::ComponentBoundsConstrainer constrainer;
    juce::ResizableCornerComponent resizer { this, &constrainer };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FFTDebugComponent)
};

} // namespace ScriptingObjects
} // namespace orvo
