#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/spectrogram/SpectralTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvo
{

/** Turns a mono audio buffer into a spectrogram.

    A short-time FFT gives one magnitude row per time frame (computeSpectrumBuffer), the rows are
    coloured into an ARGB image through a lookup table (renderSpectrumImage), and the image is
    drawn with time running to the right and frequency upwards (drawSpectrumImage). The settings
    live in a shared, observable Parameters set owned by a Holder: the script FFT object and the
    waveform thumbnail are the holders.

    Analysis and rendering run on the caller's thread (not the audio thread: they allocate).
*/
class Spectrum2D
{
public:
    /** 512 precomputed colours of a gradient from black to white through a scheme's stops. */
    class LookupTable : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<LookupTable>;

        /** The named schemes; a fifth one, 4, has no name and is reached only by its number. */
        enum ColourScheme
        {
            BlackWhite = 0,
            Rainbow,
            VioletOrange,
            OrvoColours
        };

        static constexpr int numEntries = 512;

        LookupTable();

        static juce::StringArray getColourSchemeNames();

        /** Rebuilds the table for a scheme; nothing happens when it is the current one. */
        void setColourScheme (int newScheme);
        int getColourScheme() const noexcept    { return colourScheme; }

        /** The colour of a value from 0 to 1, darkened towards 0. With alphaFromBrightness the
            pixel's alpha is its brightest channel, so that quiet parts become transparent. */
        juce::PixelARGB getColour (float value, bool alphaFromBrightness) const noexcept;

    private:
        juce::ColourGradient gradient;
        int colourScheme = -1;
        juce::PixelARGB entries[numEntries];

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookupTable)
    };

    //==============================================================================
    /** The settings of a spectrogram, shared by reference count between the holder, the
        spectrograms it creates and the property editor. Every change is reported through the
        notifier as (property id, new value). */
    class Parameters : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Parameters>;

        class Editor;

        Parameters();

        /** The ten property ids, in the order in which objects store them. */
        static const juce::Array<juce::Identifier>& getPropertyIds();

        /** Sets a property, clamped to its range, and reports it unless n is dontSendNotification. */
        void setProperty (const juce::Identifier& id, const juce::var& value, juce::NotificationType n);

        /** The stored value: the FFT order (not the size) for "FFTSize", the name for
            "ResamplingQuality", 0 for unknown ids. */
        juce::var getProperty (const juce::Identifier& id) const;

        /** Writes every property into the object, when it is one. */
        void saveToObject (juce::var obj) const;

        /** Reads the properties the object has and reports ("Allofem", 0) asynchronously. */
        void loadFromObject (const juce::var& obj);

        /** Chooses the default FFT order 11 and reports ("All", -1) synchronously. */
        void initialiseFFTSize();

        LambdaBroadcaster<juce::Identifier, int> notifier;

        int dynamicRange = 110;
        int order = 0;
        int oversamplingFactor = 4;
        int size = 0;
        int gainFactor = 1000;
        int gamma = 60;
        bool standardise = false;
        int frequencyGamma = 100;
        int resamplingQuality = 0;
        int windowType = SpectralTools::BlackmanHarris;
        LookupTable::Ptr lut;

        /** The gain factor that asks for automatic normalisation. */
        static constexpr int automaticGain = 1000;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Parameters)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parameters)
    };

    //==============================================================================
    /** The object that owns a spectrogram's settings. */
    class Holder
    {
    public:
        virtual ~Holder();

        virtual Parameters::Ptr getParameters() const = 0;

        /** Where a gain lies on the display scale of the dynamic range, from 0 to 1. */
        virtual float getGainDisplayPosition (float gain) const;

        /** Warps the frequency axis of the rows: 1 - x^0.2 by default. */
        virtual float mapBinPosition (float normalisedBin) const;

        static float getDefaultBinPosition (float normalisedBin) noexcept;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    };

    //==============================================================================
    /** A spectrogram of channel 0 of the data; the buffer must outlive this object. */
    Spectrum2D (Holder* holder, const juce::AudioSampleBuffer& data);

    /** One channel per frame with size / 2 bins each; empty when the data holds no full frame. */
    juce::AudioSampleBuffer computeSpectrumBuffer();

    /** An image of bins x frames; a null image for an empty spectrum. */
    juce::Image renderSpectrumImage (const juce::AudioSampleBuffer& spectrum) const;

    /** Draws a rendered image into the area with frequency upwards and time to the right. */
    static void drawSpectrumImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                                   juce::Graphics::ResamplingQuality quality);

    Parameters::Ptr parameters;
    bool useAlphaChannel = false;

private:
    juce::WeakReference<Holder> holder;
    const juce::AudioSampleBuffer& originalSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spectrum2D)
};

//==============================================================================
/** The "Spectrogram Properties" editor: one combo box per parameter and a colour legend. */
class Spectrum2D::Parameters::Editor : public juce::Component,
                                       public juce::ComboBox::Listener
{
public:
    /** Where the editor takes its look-and-feel and its typeface from. The interface installs the
        framework's own; until then JUCE's default look and font are used. */
    struct Style
    {
        std::function<std::unique_ptr<juce::LookAndFeel>()> createLookAndFeel;
        std::function<juce::Font (float height)> getFont;
    };

    static void setStyle (Style newStyle);

    static constexpr int rowHeight = 32;
    static constexpr int legendHeight = 60;
    static constexpr int editorWidth = 450;

    explicit Editor (Parameters::Ptr parametersToEdit);
    ~Editor() override;

    void comboBoxChanged (juce::ComboBox* box) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void addPropertyRow (const juce::Identifier& id);

    Parameters::Ptr param;
    std::unique_ptr<juce::LookAndFeel> laf;
    juce::OwnedArray<juce::ComboBox> editors;
    juce::OwnedArray<juce::Label> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace orvo
