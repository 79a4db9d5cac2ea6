/*
 * Turns audio into a spectrogram in three steps: computeSpectrumBuffer() analyses overlapping
 * frames, renderSpectrumImage() colours the result and drawSpectrumImage() turns the image so that
 * time runs from left to right. The first two steps read the same parameter set, which is changed
 * by property id, saved to and loaded from a plain object, and reports changes through its
 * notifier. The editor shows one combo box for each property and writes choices straight back to
 * that set. A holder can bend the frequency axis; without one a default curve applies.
 */
#include "engine/foundation/spectrogram/Spectrum2D.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace orvo
{

namespace SpectrogramIds
{
    // These texts are also the keys of saved objects and the names and labels of the editor's
    // combo boxes, so renaming one makes earlier saved values of that property go unread.
    const juce::Identifier FFTSize ("FFTSize");
    const juce::Identifier DynamicRange ("DynamicRange");
    const juce::Identifier Oversampling ("Oversampling");
    const juce::Identifier ColourScheme ("ColourScheme");
    const juce::Identifier GainFactor ("GainFactor");
    const juce::Identifier ResamplingQuality ("ResamplingQuality");
    const juce::Identifier Gamma ("Gamma");
    const juce::Identifier Standardize ("Standardize");
    const juce::Identifier FrequencyGamma ("FrequencyGamma");
    const juce::Identifier WindowType ("WindowType");

    // The notifier's ids for "everything changed".
    const juce::Identifier Allofem ("Allofem");
    const juce::Identifier All ("All");
}

namespace
{
    // FFT sizes are handled as powers of two: order 7 is 128 samples, 11 is 2048 and 13 is 8192.
    constexpr int minOrder = 7;
    constexpr int maxOrder = 13;
    constexpr int defaultOrder = 11;
    // From this range on computeSpectrumBuffer() subtracts no noise floor.
    constexpr int unlimitedDynamicRange = 140;

    const juce::StringArray& getResamplingQualityNames()
    {
        // The position in this list is the stored quality number, so the order has to match
        // ResamplingQualityIndex below.
        static const juce::StringArray names { "Low", "Mid", "High" };
        return names;
    }

    enum ResamplingQualityIndex
    {
        lowQuality = 0,
        midQuality,
        highQuality
    };
}

//==============================================================================
Spectrum2D::LookupTable::LookupTable()
{
    // An unchanged scheme is skipped, so the member has to start with a different number for this
    // call to fill the table.
    setColourScheme (VioletOrange);
}

juce::StringArray Spectrum2D::LookupTable::getColourSchemeNames()
{
    // The editor stores the position in this list as the scheme number, so the order has to follow
    // the scheme values.
    return { "BlackWhite", "Rainbow", "VioletOrange", "OrvoColours" };
}

void Spectrum2D::LookupTable::setColourScheme (int newScheme)
{
    if (newScheme == colourScheme)
        return;

    colourScheme = newScheme;
    // Black at 0 and white at 1 are the fixed ends; a scheme adds stops between them. An unknown
    // number therefore ends up as the plain black and white ramp.
    gradient = juce::ColourGradient (juce::Colours::black, 0.0f, 0.0f, juce::Colours::white, 0.0f, 1.0f, false);

    const auto add = [this] (double position, juce::uint32 argb, float brightness = 1.0f)
    {
        gradient.addColour (position, juce::Colour (argb).withMultipliedBrightness (brightness));
    };

    switch (newScheme)
    {
        case Rainbow:
            add (0.2, 0xff0000ff);
            add (0.4, 0xff008000);
            add (0.6, 0xffffff00);
            add (0.8, 0xffffa500);
            add (0.9, 0xffff0000);
            break;

        case VioletOrange:
            add (0.2, 0xff537374, 0.5f);
            add (0.4, 0xff57339d, 0.8f);
            add (0.6, 0xffb35259, 0.9f);
            add (0.8, 0xffff8c00);
            add (0.9, 0xffc0a252);
            break;

        case OrvoColours:
            add (0.33, 0xff3a6666);
            add (0.66, 0xff90ffb1);
            break;

        // This scheme has no entry in getColourSchemeNames(), so the editor does not offer it; it
        // is reached by setting the number 4 as the property.
        case 4:
            add (0.33, 0xff666666);
            add (0.66, 0xff9d629a);
            break;

        case BlackWhite:
        default:
            break;
    }

    gradient.createLookupTable (entries, numEntries);
}

juce::PixelARGB Spectrum2D::LookupTable::getColour (float value, bool alphaFromBrightness) const noexcept
{
    // A non-finite value (from broken input data) is drawn as silence.
    if (! std::isfinite (value))
        value = 0.0f;

    // A value of 1.0 would land one past the end, so the index is limited to the last entry.
    // Standardised values can be negative or above 1 and are caught here too.
    const auto index = juce::jlimit (0, numEntries - 1, juce::roundToInt (value * (float) numEntries));
    // Quiet parts are dimmed on top of the gradient: 0 keeps 30 % of the entry's brightness, 0.5
    // keeps 65 % and 1 keeps all of it.
    const auto brightness = juce::jlimit (0.0f, 1.0f, value * 0.7f + 0.3f);
    const auto& entry = entries[index];

    const auto r = (juce::uint8) ((float) entry.getRed() * brightness);
    const auto g = (juce::uint8) ((float) entry.getGreen() * brightness);
    const auto b = (juce::uint8) ((float) entry.getBlue() * brightness);
    // PixelARGB holds premultiplied colour, where no component may exceed alpha. The largest
    // component is the smallest alpha that meets this.
    const auto a = alphaFromBrightness ? juce::jmax (r, g, b) : (juce::uint8) 255;

    return { a, r, g, b };
}

//==============================================================================
Spectrum2D::Parameters::Parameters()
    : lut (new LookupTable())
{
}

const juce::Array<juce::Identifier>& Spectrum2D::Parameters::getPropertyIds()
{
    using namespace SpectrogramIds;
    // Saving and loading both walk this list, so a property added to setProperty() and
    // getProperty() must be listed here too or it is not stored.
    static const juce::Array<juce::Identifier> ids { juce::Identifier (FFTSize), DynamicRange, Oversampling, ColourScheme, GainFactor,
                                                     ResamplingQuality, Gamma, Standardize, FrequencyGamma, WindowType };
    return ids;
}

void Spectrum2D::Parameters::setProperty (const juce::Identifier& id, const juce::var& value, juce::NotificationType n)
{
    using namespace SpectrogramIds;

    if (id == FFTSize)
    {
        // The property holds the order, not the size: 11 gives 2048. Passing 4096 would be limited
        // to order 13, which is 8192. Both fields change together because the analysis uses the
        // order for the FFT and the size for its buffers.
        order = juce::jlimit (minOrder, maxOrder, (int) value);
        size = 1 << order;
    }
    else if (id == DynamicRange)        dynamicRange = (int) value;
    else if (id == Oversampling)        oversamplingFactor = (int) value;
    else if (id == WindowType)          windowType = (int) value;
    else if (id == GainFactor)          gainFactor = (int) value;
    else if (id == Gamma)               gamma = juce::jlimit (0, 150, (int) value);
    else if (id == FrequencyGamma)      frequencyGamma = juce::jlimit (100, 200, (int) value);
    else if (id == ColourScheme)        lut->setColourScheme ((int) value);
    else if (id == Standardize)         standardise = (bool) value;
    else if (id == ResamplingQuality)
    {
        // Quality travels as text, unlike the other properties. An unknown name gives -1 and
        // leaves the current quality in place.
        const auto index = getResamplingQualityNames().indexOf (value.toString());

        if (index >= 0)
            resamplingQuality = index;
    }

    // The message carries the incoming value as an integer, before any limiting, and a quality
    // name such as "High" converts to 0. A listener that needs the stored value has to ask
    // getProperty(). An unknown id is announced as well, though nothing was stored.
    if (n != juce::dontSendNotification)
        notifier.sendMessage (n, id, (int) value);
}

juce::var Spectrum2D::Parameters::getProperty (const juce::Identifier& id) const
{
    using namespace SpectrogramIds;

    if (id == FFTSize)              return order;
    if (id == DynamicRange)         return dynamicRange;
    if (id == Oversampling)         return oversamplingFactor;
    if (id == ColourScheme)         return lut->getColourScheme();
    if (id == GainFactor)           return gainFactor;
    if (id == Gamma)                return gamma;
    if (id == FrequencyGamma)       return frequencyGamma;
    if (id == Standardize)          return standardise;
    if (id == ResamplingQuality)    return getResamplingQualityNames()[resamplingQuality];
    if (id == WindowType)           return windowType;

    return 0;
}

void Spectrum2D::Parameters::saveToObject (juce::var obj) const
{
    // A var refers to its dynamic object, so writing through this by-value argument reaches the
    // caller's object. Any other kind of var is ignored.
    if (auto* object = obj.getDynamicObject())
        for (const auto& id : getPropertyIds())
            object->setProperty (id, getProperty (id));
}

void Spectrum2D::Parameters::loadFromObject (const juce::var& obj)
{
    // Keys that the object lacks keep their current values. Each property is set silently, so
    // listeners get the one message below instead of one for each property.
    for (const auto& id : getPropertyIds())
        if (obj.hasProperty (id))
            setProperty (id, obj[id], juce::dontSendNotification);

    notifier.sendMessage (juce::sendNotificationAsync, SpectrogramIds::Allofem, 0);
}

void Spectrum2D::Parameters::initialiseFFTSize()
{
    // The size is set silently and announced as a change of everything. The message is
    // synchronous, so listeners have reacted before this returns.
    setProperty (SpectrogramIds::FFTSize, defaultOrder, juce::dontSendNotification);
    notifier.sendMessage (juce::sendNotificationSync, SpectrogramIds::All, -1);
}

//==============================================================================
Spectrum2D::Holder::~Holder()
{
    // Weak references read null from here on, which makes computeSpectrumBuffer() fall back to the
    // default bin curve once its holder is gone.
    masterReference.clear();
}

float Spectrum2D::Holder::getGainDisplayPosition (float gain) const
{
    const auto params = getParameters();

    // Without a positive range there is no scale to place the gain on.
    if (gain <= 0.0f || params == nullptr || params->dynamicRange <= 0)
        return 0.0f;

    // With a range of 100 dB a gain of 0.1 is -20 dB, which is 0.8 of the range and 0.64 after
    // squaring. Gains below the range end at 0; gains above 1 give positions above 1.
    const auto range = (float) params->dynamicRange;
    const auto position = (juce::jmax (20.0f * std::log10 (gain), -range) + range) / range;
    return position * position;
}

float Spectrum2D::Holder::mapBinPosition (float normalisedBin) const
{
    return getDefaultBinPosition (normalisedBin);
}

float Spectrum2D::Holder::getDefaultBinPosition (float normalisedBin) noexcept
{
    // This is 1 - x^0.2, a falling curve: 0 maps to 1, 1/32 to 0.5 and 1 to 0. At 0 the logarithm
    // is minus infinity and exp() turns it into 0. The falling direction is why
    // computeSpectrumBuffer() fills its rows from the end.
    return 1.0f - std::exp (0.2f * std::log (normalisedBin));
}

//==============================================================================
Spectrum2D::Spectrum2D (Holder* holderToUse, const juce::AudioSampleBuffer& data)
    : parameters (new Parameters()),
      holder (holderToUse),
      originalSource (data)
{
}

juce::AudioSampleBuffer Spectrum2D::computeSpectrumBuffer()
{
    const auto params = parameters;

    // A set whose FFT size was never chosen has nothing to analyse with.
    if (params == nullptr || params->size <= 0 || originalSource.getNumChannels() == 0)
        return {};

    const auto size = params->size;
    const auto oversampling = juce::jmax (1, params->oversamplingFactor);
    const auto numSamples = originalSource.getNumSamples();
    // Whole blocks times the overlap, less one: 44100 samples at size 2048 and 4x give 21 * 4 - 1
    // = 83 frames. Audio shorter than one block gives none.
    const auto numFrames = juce::jmax (0, (numSamples / size) * oversampling - 1);

    if (numFrames == 0)
        return {};

    juce::dsp::FFT fft (params->order);

    const auto numBins = size / 2;
    // One channel holds one frame and one sample holds one bin, the layout that
    // renderSpectrumImage() expects.
    juce::AudioSampleBuffer result (numFrames, numBins);
    result.clear();

    juce::HeapBlock<float> magnitudes ((size_t) size, true);
    // The FFT works in place and writes complex pairs, so it needs twice as many floats as input
    // samples.
    juce::HeapBlock<float> work ((size_t) (2 * size), true);
    juce::HeapBlock<float> window ((size_t) (2 * size), true);

    // Windowing a block of ones yields the window itself, computed once for all frames. The ones
    // also serve the rectangle type, which leaves its data untouched.
    juce::FloatVectorOperations::fill (window.get(), 1.0f, size);
    SpectralTools::multiplyWithWindow ((SpectralTools::WindowType) params->windowType, window.get(), size, true);

    juce::HeapBlock<float> binPositions ((size_t) numBins);

    {
        // The positions do not depend on the frame, so the holder is asked once for each bin
        // before the loop. They must lie from 0 to 1, because they are scaled to bin indices
        // below.
        auto* h = holder.get();

        for (int j = 0; j < numBins; ++j)
        {
            const auto x = (float) j / (float) numBins;
            binPositions[j] = h != nullptr ? h->mapBinPosition (x) : Holder::getDefaultBinPosition (x);
        }
    }

    // The floor is the range as an amplitude: 60 dB gives 0.001, 100 dB gives 0.00001.
    const auto floor = params->dynamicRange < unlimitedDynamicRange
                         ? std::pow (10.0f, -(float) params->dynamicRange / 20.0f)
                         : 0.0f;
    // 100 % leaves the values linear; 50 % takes the square root, which lifts quiet parts.
    const auto exponent = (float) params->gamma / 100.0f;
    // The number of bins is a power of two, so this mask wraps an index: with 1024 bins, index
    // 1024 becomes 0. It keeps the neighbour reads below inside the spectrum.
    const auto mask = numBins - 1;
    const auto useCubic = params->resamplingQuality == highQuality;
    const auto* source = originalSource.getReadPointer (0);

    for (int frame = 0; frame < numFrames; ++frame)
    {
        // Frames start size / oversampling apart, so size 2048 at 4x advances by 512 samples.
        const auto offset = size * frame / oversampling;
        // High overlaps can run past the end: with 43008 samples, size 2048 and 4x, the last frame
        // starts at 41984 and finds 1024 samples. The cleared rest of the work buffer pads it with
        // silence.
        const auto numToCopy = juce::jmin (size, numSamples - offset);

        // The transform left the previous frame's spectrum in this buffer, so it has to be cleared
        // before each copy.
        juce::FloatVectorOperations::clear (work.get(), 2 * size);
        juce::FloatVectorOperations::copy (work.get(), source + offset, numToCopy);
        juce::FloatVectorOperations::multiply (work.get(), window.get(), numToCopy);

        // The false flag asks for the negative frequencies too, so all the pairs read by the next
        // loop are filled.
        fft.performRealOnlyForwardTransform (work.get(), false);

        for (int i = 0; i < size; ++i)
            magnitudes[i] = std::sqrt (work[2 * i] * work[2 * i] + work[2 * i + 1] * work[2 * i + 1]);

        // A full-scale sine centred on a bin has a magnitude of size / 2, so this brings it to
        // about 1.
        juce::FloatVectorOperations::multiply (magnitudes.get(), 2.0f / (float) size, size);

        auto* row = result.getWritePointer (frame);

        for (int j = 0; j < numBins; ++j)
        {
            // With 1024 bins, position 0.5 gives 511.5: bin 511 and a fraction of 0.5.
            const auto pos = (float) (numBins - 1) * binPositions[j];
            const auto i0 = ((int) pos) & mask;
            const auto frac = pos - (float) i0;
            float value;

            // High quality draws a cubic curve through four bins; Low and Mid both blend the two
            // nearest bins.
            if (useCubic)
            {
                // Below the first bin the first one is repeated, while the upper neighbours wrap
                // around through the mask.
                const auto ym1 = magnitudes[juce::jmax (i0 - 1, 0)];
                const auto y0  = magnitudes[i0];
                const auto y1  = magnitudes[(i0 + 1) & mask];
                const auto y2  = magnitudes[(i0 + 2) & mask];

                const auto a = ((y0 - y1) * 3.0f - ym1 + y2) * 0.5f;
                const auto b = 2.0f * y1 + ym1 - (5.0f * y0 + y2) * 0.5f;
                const auto c = (y1 - ym1) * 0.5f;
                // The curve passes through y0 at fraction 0 and y1 at fraction 1. Between them it
                // can dip below zero.
                value = ((a * frac + b) * frac + c) * frac + y0;
            }
            else
            {
                value = frac * magnitudes[(i0 + 1) & mask] + (1.0f - frac) * magnitudes[i0];
            }

            // Raising to at least the floor keeps the base of pow() from going negative, which a
            // fractional exponent would turn into NaN. Writing from the end undoes the falling
            // default curve, so low frequencies come first in a row.
            row[numBins - 1 - j] = std::pow (juce::jmax (floor, value) - floor, exponent);
        }
    }

    const auto factor = params->gainFactor;
    // Factors of -100 and below also select automatic gain. Others are decibels, so 6 gives a gain
    // of about 2.
    const auto isAutomatic = factor == Parameters::automaticGain || factor <= -100;
    auto gain = isAutomatic ? 0.0f : std::pow (10.0f, (float) factor / 20.0f);

    if (isAutomatic)
    {
        // The peak is taken over all frames, so their relative levels survive and the loudest bin
        // becomes 1. For silence the gain stays 0 and the result is cleared below.
        const auto peak = result.getMagnitude (0, numBins);

        if (peak != 0.0f)
            gain = 1.0f / peak;
    }

    if (gain == 0.0f)
        result.clear();
    else if (gain != 1.0f)
        result.applyGain (gain);

    return result;
}

juce::Image Spectrum2D::renderSpectrumImage (const juce::AudioSampleBuffer& spectrum) const
{
    const auto numFrames = spectrum.getNumChannels();
    const auto numBins = spectrum.getNumSamples();

    if (numFrames == 0 || numBins == 0 || parameters == nullptr)
        return {};

    // Bins run along the width and frames down the height; drawSpectrumImage() turns this upright.
    // The format has to be ARGB because the pixels are written as PixelARGB.
    juce::Image image (juce::Image::ARGB, numBins, numFrames, true);

    auto mean = 0.0f;
    auto deviation = 1.0f;

    if (parameters->standardise)
    {
        const auto count = (double) numFrames * (double) numBins;
        double sum = 0.0;

        for (int y = 0; y < numFrames; ++y)
            for (int x = 0; x < numBins; ++x)
                sum += spectrum.getSample (y, x);

        const auto m = sum / count;
        double squares = 0.0;

        for (int y = 0; y < numFrames; ++y)
            for (int x = 0; x < numBins; ++x)
                squares += juce::square ((double) spectrum.getSample (y, x) - m);

        mean = (float) m;
        // The lower limit avoids a division by zero when all values are equal. With mean 0.2 and
        // deviation 0.1, a value of 0.35 becomes 1.5 and is drawn in the last colour.
        deviation = juce::jmax (1.0e-6f, (float) std::sqrt (squares / count));
    }

    const auto frequencyGamma = parameters->frequencyGamma;
    const auto warpExponent = (float) frequencyGamma / 100.0f;
    const auto& lut = *parameters->lut;

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < numFrames; ++y)
    {
        const auto* row = spectrum.getReadPointer (y);

        for (int x = 0; x < numBins; ++x)
        {
            auto value = row[x];

            if (frequencyGamma != 100)
            {
                // An exponent above 1 reads from a lower bin and so stretches the low frequencies:
                // at 120 % and 1024 bins, pixel 512 reads from about 445.7, a blend of bins 445
                // and 446.
                const auto p = std::pow ((float) x / (float) numBins, warpExponent) * (float) numBins;
                const auto index = juce::jlimit (0, numBins - 1, (int) p);
                const auto frac = std::fmod (p, 1.0f);
                value = (1.0f - frac) * row[index] + frac * row[juce::jmin (index + 1, numBins - 1)];
            }

            if (parameters->standardise)
                value = (value - mean) / deviation;

            *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)) = lut.getColour (value, useAlphaChannel);
        }
    }

    return image;
}

void Spectrum2D::drawSpectrumImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                                    juce::Graphics::ResamplingQuality quality)
{
    if (! image.isValid() || area.isEmpty())
        return;

    // Restores the caller's resampling quality on return.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (quality);

    constexpr float threeQuarterTurn = 4.712389f;

    // The image is centred on the origin, turned, scaled and moved to the centre of the area. The
    // turn sends frames to the right and higher bins upwards. Scaling comes after it, so the
    // area's width is divided by the image's height: 83 frames in 830 pixels scale by 10.
    const auto transform = juce::AffineTransform::translation ((float) (-image.getWidth() / 2), (float) (-image.getHeight() / 2))
                               .rotated (threeQuarterTurn)
                               .scaled ((float) area.getWidth() / (float) image.getHeight(),
                                        (float) area.getHeight() / (float) image.getWidth())
                               .translated ((float) (area.getX() + area.getWidth() / 2),
                                            (float) (area.getY() + area.getHeight() / 2));

    g.drawImageTransformed (image, transform);
}

//==============================================================================
namespace
{
    Spectrum2D::Parameters::Editor::Style& getEditorStyle()
    {
        // One style serves all editors. An editor takes its look and feel and label fonts from it
        // when built, so a later setStyle() does not change those, while the legend asks for its
        // font at each paint.
        static Spectrum2D::Parameters::Editor::Style style;
        return style;
    }

    std::unique_ptr<juce::LookAndFeel> createEditorLookAndFeel()
    {
        // Either the factory is unset or it returns null; both cases end at the default look and
        // feel.
        if (auto& create = getEditorStyle().createLookAndFeel)
            if (auto laf = create())
                return laf;

        return std::make_unique<juce::LookAndFeel_V4>();
    }

    juce::Font getEditorFont (float height)
    {
        if (auto& font = getEditorStyle().getFont)
            return font (height);

        return juce::Font (height);
    }

    constexpr int labelWidth = 128;
    constexpr int margin = 12;
    constexpr float labelFontHeight = 13.0f;
    constexpr float legendFontHeight = 12.0f;

    // The framework's combo box colour ids, read by its look-and-feel.
    constexpr int firstFrameworkColourId = 0xff123532;
}

void Spectrum2D::Parameters::Editor::setStyle (Style newStyle)
{
    getEditorStyle() = std::move (newStyle);
}

Spectrum2D::Parameters::Editor::Editor (Parameters::Ptr parametersToEdit)
    : param (std::move (parametersToEdit)),
      laf (createEditorLookAndFeel())
{
    using namespace SpectrogramIds;

    setLookAndFeel (laf.get());
    setName ("Spectrogram Properties");

    // This order is the order of the rows on screen.
    for (const auto& id : { juce::Identifier (FFTSize), Oversampling, WindowType, DynamicRange, ColourScheme,
                            Gamma, Standardize, FrequencyGamma, ResamplingQuality, GainFactor })
        addPropertyRow (id);

    // Setting the size triggers resized(), so it comes after the rows exist.
    setSize (editorWidth, editors.size() * rowHeight + legendHeight);
}

Spectrum2D::Parameters::Editor::~Editor()
{
    // The boxes use the look and feel owned by this editor, so they are deleted first and the
    // editor lets go of it before the member is destroyed.
    editors.clear();
    labels.clear();
    setLookAndFeel (nullptr);
}

void Spectrum2D::Parameters::Editor::addPropertyRow (const juce::Identifier& id)
{
    using namespace SpectrogramIds;

    // The box is named after its property; comboBoxChanged() turns that name back into the id.
    auto* box = editors.add (std::make_unique<juce::ComboBox> (id.toString()));
    box->setLookAndFeel (laf.get());

    const juce::Colour frameworkColours[] = { juce::Colours::transparentBlack, juce::Colour (0x66333333),
                                              juce::Colour (0xfb111111), juce::Colours::white.withAlpha (0.3f),
                                              juce::Colours::white };

    for (int i = 0; i < 5; ++i)
        box->setColour (firstFrameworkColourId + i, frameworkColours[i]);

    // A combo box uses item id 0 for no selection, so the numeric items carry the value plus one:
    // 60 dB has id 61 and 0 dB gain has id 1. comboBoxChanged() subtracts it again, and new items
    // must follow the same rule.
    const auto addItems = [box] (std::initializer_list<std::pair<const char*, int>> list)
    {
        for (const auto& [text, itemId] : list)
            box->addItem (text, itemId);
    };

    if (id == FFTSize)
    {
        // Order 11 is shown as "2048" and has id 12.
        for (int i = minOrder; i <= maxOrder; ++i)
            box->addItem (juce::String (1 << i), i + 1);
    }
    else if (id == DynamicRange)
    {
        addItems ({ { "60dB", 61 }, { "80dB", 81 }, { "100dB", 101 }, { "110dB", 111 }, { "120dB", 121 }, { "130dB", 131 } });
    }
    else if (id == ColourScheme)
    {
        box->addItemList (LookupTable::getColourSchemeNames(), 1);
    }
    else if (id == Oversampling)
    {
        addItems ({ { "1x", 2 }, { "2x", 3 }, { "4x", 5 }, { "8x", 9 } });
    }
    else if (id == WindowType)
    {
        for (auto type : SpectralTools::listWindowTypes())
            box->addItem (SpectralTools::getWindowTypeName (type), (int) type + 1);
    }
    else if (id == Gamma)
    {
        addItems ({ { "12%", 13 }, { "25%", 26 }, { "33%", 34 }, { "50%", 51 }, { "66%", 67 },
                    { "75%", 76 }, { "100%", 101 }, { "125%", 126 }, { "150%", 151 } });
    }
    else if (id == ResamplingQuality)
    {
        box->addItemList (getResamplingQualityNames(), 1);
    }
    else if (id == FrequencyGamma)
    {
        addItems ({ { "100%", 101 }, { "110%", 111 }, { "120%", 121 }, { "130%", 131 }, { "140%", 141 } });
    }
    else if (id == Standardize)
    {
        addItems ({ { "No", 1 }, { "Yes", 2 } });
    }
    else if (id == GainFactor)
    {
        addItems ({ { "Auto", 1001 }, { "0dB", 1 }, { "+6dB", 7 }, { "+12dB", 13 }, { "+18dB", 19 } });
    }

    // The quality property is text, so its list position supplies the id. A stored number without
    // a matching item, such as a range of 70, leaves the box without a selection.
    if (id == ResamplingQuality)
        box->setSelectedId (getResamplingQualityNames().indexOf (param->getProperty (id).toString()) + 1, juce::dontSendNotification);
    else
        box->setSelectedId ((int) param->getProperty (id) + 1, juce::dontSendNotification);

    addAndMakeVisible (box);
    // Listening starts after the initial selection, which is also set silently, so building a row
    // does not write to the parameters.
    box->addListener (this);

    auto* label = labels.add (std::make_unique<juce::Label> (id.toString(), id.toString()));
    label->setEditable (false);
    label->setFont (getEditorFont (labelFontHeight));
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (label);
}

void Spectrum2D::Parameters::Editor::comboBoxChanged (juce::ComboBox* box)
{
    const juce::Identifier id (box->getName());

    const auto value = id == SpectrogramIds::ResamplingQuality ? juce::var (box->getText())
                                                               : juce::var (box->getSelectedId() - 1);

    // The value is stored before the repaint is requested, since the legend shows the current
    // range and colours.
    param->setProperty (id, value, juce::sendNotificationSync);
    repaint();
}

void Spectrum2D::Parameters::Editor::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (margin);

    // Labels and boxes are added in pairs, so one index fits both arrays.
    for (int i = 0; i < editors.size(); ++i)
    {
        auto row = area.removeFromTop (rowHeight);
        labels[i]->setBounds (row.removeFromLeft (labelWidth));
        editors[i]->setBounds (row);
    }
}

void Spectrum2D::Parameters::Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));

    auto strip = getLocalBounds().removeFromBottom (legendHeight).reduced (margin);
    auto labelRow = strip.removeFromTop (13);
    auto tickRow = strip.removeFromTop (8);

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (getEditorFont (legendFontHeight));

    const auto range = param->dynamicRange;
    const auto numLabels = range / 10;

    // Ranges below 10 dB have no label to place (and would divide by zero).
    if (numLabels > 0)
    {
        const auto cellWidth = (float) labelRow.getWidth() / (float) numLabels;

        // A range of 60 dB gives six labels from -60dB to -10dB, each at the left edge of its
        // cell; the right end, 0 dB, has no label.
        for (int i = 0; i < numLabels; ++i)
        {
            const auto x = (float) labelRow.getX() + (float) i * cellWidth;
            const juce::Rectangle<float> cell (x, (float) labelRow.getY(), cellWidth, (float) labelRow.getHeight());

            g.drawText ("-" + juce::String (range - 10 * i) + "dB", cell, juce::Justification::centredLeft);
            g.drawVerticalLine ((int) x, (float) tickRow.getY(), (float) tickRow.getBottom());
        }
    }

    const auto width = strip.getWidth();

    // Steps of 2 pixels with rectangles 3 wide overlap by one, so no gaps show. Each colour comes
    // from the table that colours the spectrogram, with the colour's strength as alpha.
    for (int i = 0; i < width; i += 2)
    {
        g.setColour (juce::Colour (param->lut->getColour ((float) i / (float) width, true)));
        g.fillRect (strip.getX() + i, strip.getY(), 3, strip.getHeight());
    }
}

} // namespace orvo
