/*
 * Holds a mono run of float samples that scripts use as an object and C++ uses through operators.
 * Four members must change together: the view (buffer), its length (size), the memory's owner
 * (storage) and the buffer it was taken from (referencedBuffer). pointAt(), allocateSamples(),
 * releaseStorage() and the referral methods change them. Code that touches samples by pointer goes
 * mostly through getReadableSamples() or getWritableSamples(), because JUCE may flag a buffer as
 * clear, and such a buffer counts as zeros. Each constructor registers the script methods on the
 * new object. Failed checks throw a String, and the factory at the end creates buffers or lends
 * prepared ones as views of others.
 */
#include "engine/foundation/variant/VariantBuffer.h"

#include "engine/foundation/analysis/MedianFilter.h"
#include "engine/foundation/analysis/SpectralDecomposer.h"
#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/helpers/Base64Helpers.h"

#include <atomic>
#include <cstring>
#include <cmath>

namespace juce
{

namespace
{
    namespace MethodIds
    {
        // These names are what scripts call, so renaming one breaks existing scripts.
        // registerMethods() pairs them with the functions in Methods.
        const Identifier normalise ("normalise");
        const Identifier toCharString ("toCharString");
        const Identifier detectPitch ("detectPitch");
        const Identifier applyMedianFilter ("applyMedianFilter");
        const Identifier decompose ("decompose");
        const Identifier indexOfPeak ("indexOfPeak");
        const Identifier toBase64 ("toBase64");
        const Identifier fromBase64 ("fromBase64");
        const Identifier getMagnitude ("getMagnitude");
        const Identifier getRMSLevel ("getRMSLevel");
        const Identifier trim ("trim");
        const Identifier getPeakRange ("getPeakRange");
        const Identifier getNextZeroCrossing ("getNextZeroCrossing");
        const Identifier getSlice ("getSlice");
        const Identifier resample ("resample");

        // These two are registered on the factory, not on the buffers.
        const Identifier create ("create");
        const Identifier referTo ("referTo");
    }

    namespace ErrorTexts
    {
        // The texts with a leading space are appended to getDescription(). A read past the end of
        // a 4-sample buffer gives, for example, "Buffer (size: 4), Max: 0.500, RMS: 0.250 Error:
        // Invalid get sample index: 4".
        const char* const invalidIndex = " Error: Invalid sample index: ";
        const char* const invalidGetIndex = " Error: Invalid get sample index: ";
        const char* const invalidSetIndex = " Error: Invalid set sample index: ";
        // The required length, that of the buffer doing the work, is appended to this text and the
        // next.
        const char* const secondBufferTooSmall = "second buffer too small: ";
        const char* const destinationTooSmall = "destination buffer too small: ";
        const char* const wrongSizesForAddSum = "Wrong buffer sizes for addSum";
        const char* const sampleRateExpected = "samplerate expected as first argument";
        const char* const expectedString = "expected string";
        const char* const tooBig = "Too big";
        const char* const unsupportedInterpolation = "unsupported interpolation type: ";
        const char* const availableInterpolations = ", available: ";
        const char* const wrongFactory = "Factory Object is wrong";
        const char* const notABuffer = "Referenced object is not a buffer";
        const char* const stackSizeReached = "Buffer stack size reached!";
    }

    // toBase64() writes this prefix and fromBase64() refuses text without it, so changing it makes
    // texts stored earlier unreadable.
    const char* const base64Prefix = "Buffer";
    const char* const defaultInterpolation = "Linear";

    constexpr double defaultDecomposeSampleRate = 44100.0;
    // The lower limit bounds the output of resample() to 100 times the input and keeps the
    // division by the ratio away from zero.
    constexpr double minResampleRatio = 0.01;
    constexpr double maxResampleRatio = 1000.0;

    // toCharString encodes each piece as two characters from '(' upwards; 84 steps each.
    constexpr int charStringBase = 40;
    constexpr double charStringSteps = 84.0;
    constexpr int backslashCode = 92;

    // A function-local static is built on first use, so the slot also works for a caller that runs
    // during static initialisation. The atomic lets one thread replace the detector while another
    // loads it.
    std::atomic<VariantBuffer::PitchDetector>& getPitchDetectorSlot()
    {
        static std::atomic<VariantBuffer::PitchDetector> detector { nullptr };
        return detector;
    }

    //==============================================================================
    bool hasArgument (const var::NativeFunctionArgs& args, int index) noexcept
    {
        return index < args.numArguments;
    }

    // A missing argument reads as a void var, so callers can test the type without checking the
    // count first.
    var getArgument (const var::NativeFunctionArgs& args, int index)
    {
        return hasArgument (args, index) ? args.arguments[index] : var();
    }

    // A range argument: negative values count as 0.
    int getRangeArgument (const var::NativeFunctionArgs& args, int index, int defaultValue)
    {
        return hasArgument (args, index) ? jmax (0, (int) args.arguments[index]) : defaultValue;
    }

    struct SampleRange
    {
        int offset, numSamples;
    };

    // The count defaults to the whole buffer and is limited to it; the offset must leave
    // room for the count.
    SampleRange getLimitedRange (const var::NativeFunctionArgs& args, int offsetIndex, int size)
    {
        // The count is settled first and the offset then gives way. With 100 samples, offset 80
        // and count 50 yield 50 samples from 50, not 20 from 80. An offset without a count is
        // pulled to 0, because the count is then the whole buffer.
        const auto numSamples = jmin (size, getRangeArgument (args, offsetIndex + 1, size));
        const auto offset = jmin (size - numSamples, getRangeArgument (args, offsetIndex, 0));
        return { offset, numSamples };
    }

    float sanitised (float value) noexcept
    {
        return orvo::FloatSanitizers::sanitizeFloatNumber (value);
    }

    // Copying the bits with memcpy() avoids reading an integer through a float pointer, which the
    // language does not allow.
    float readLittleEndianFloat (const void* bytes) noexcept
    {
        const auto bits = ByteOrder::littleEndianInt (bytes);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    // The fixed byte order makes the encoded text the same on every platform. The destination may
    // have any alignment.
    void writeLittleEndianFloat (float value, void* bytes) noexcept
    {
        uint32 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        bits = ByteOrder::swapIfBigEndian (bits);
        std::memcpy (bytes, &bits, sizeof (bits));
    }

    // The var takes a reference of its own. A buffer fresh from new is thereby owned by the var,
    // and one held in a local Ptr outlives that Ptr.
    var makeBufferVar (VariantBuffer* buffer)
    {
        return var (buffer);
    }

    //==============================================================================
    template <typename InterpolatorType>
    void resampleWith (double ratio, const float* input, int numInput, float* output, int numOutput, bool wrap)
    {
        // A new interpolator for each call starts without history, so nothing of an earlier call
        // reaches this output. Once the input runs out, a wrap of numInput continues from its
        // beginning, while 0 means no wrapping.
        InterpolatorType interpolator;
        interpolator.process (ratio, input, output, numOutput, numInput, wrap ? numInput : 0);
    }

    using ResampleFunction = void (*) (double, const float*, int, float*, int, bool);

    struct InterpolatorEntry
    {
        const char* name;
        ResampleFunction function;
    };

    // resample() looks names up here and lists them in its error message, so a new row is all that
    // a further interpolator needs.
    const InterpolatorEntry interpolators[] = {
        { "WindowedSinc", resampleWith<Interpolators::WindowedSinc> },
        { "Lagrange", resampleWith<Interpolators::Lagrange> },
        { "CatmullRom", resampleWith<Interpolators::CatmullRom> },
        { "Linear", resampleWith<Interpolators::Linear> },
        { "ZeroOrderHold", resampleWith<Interpolators::ZeroOrderHold> },
    };
}

//==============================================================================
// The script methods, each on the buffer it was registered on.
struct VariantBuffer::Methods
{
    // Scales the samples in place so that the peak reaches the target, given in decibels and
    // limited to a gain of 1. A peak of 0.25 with a target of 0 dB is multiplied by 4. On a buffer
    // that shares its memory, the other holders see the change too.
    static var normalise (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        auto targetGain = 1.0f;

        // -1000 dB and below count as silence and give a gain of exactly 0.
        if (hasArgument (args, 0))
            targetGain = jlimit (0.0f, 1.0f, Decibels::decibelsToGain ((float) args.arguments[0], -1000.0f));

        if (b.size > 0)
        {
            // A silent buffer has no peak to divide by, so it takes the plain target gain and
            // stays silent.
            const auto peak = b.buffer.getMagnitude (0, 0, b.size);
            b.buffer.applyGain (peak > 0.0f ? targetGain / peak : targetGain);
        }

        return 0;
    }

    // Draws the waveform as text: each piece of the buffer gives its most extreme value, coded as
    // a coarse and a fine character.
    static var toCharString (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        const auto numPieces = jmax (1, hasArgument (args, 0) ? (int) args.arguments[0] : b.size);
        auto min = 0.0f, max = 1.0f;

        // The value range is replaced only by an array of at least two elements; with anything
        // else 0 to 1 stays in force.
        if (auto* range = getArgument (args, 1).getArray(); range != nullptr && range->size() >= 2)
        {
            min = (float) range->getUnchecked (0);
            max = (float) range->getUnchecked (1);
        }

        // The division rounds down, so the text can hold more pieces than asked for: 10 samples in
        // 4 pieces give 2 samples each and thus 5 pieces. The lower limit of 1 keeps the loop
        // below advancing when there are more pieces than samples.
        const auto samplesPerPiece = jmax (1, b.size / numPieces);
        const auto* samples = b.getReadableSamples();
        String text;

        for (int start = 0; start < b.size; start += samplesPerPiece)
        {
            // The last piece may be shorter than the others.
            const auto num = jmin (samplesPerPiece, b.size - start);
            auto lo = 0.0f, hi = 0.0f;

            // Without readable samples the buffer is silent, and lo and hi keep their zeros.
            if (samples != nullptr)
            {
                const auto found = FloatVectorOperations::findMinAndMax (samples + start, num);
                lo = found.getStart();
                hi = found.getEnd();
            }

            // Takes whichever end lies further from zero, with its sign: -0.8 and 0.5 give -0.8.
            // On a tie the upper end is used.
            auto v = std::abs (lo) > hi ? lo : hi;
            v = jmin (jmax (v, min), max);

            // An empty or inverted range (or NaN) would leave the character range; keep the
            // code within its 84 steps.
            auto h = (double) (v - min) / (double) (max - min) * charStringSteps;
            h = std::isfinite (h) ? jlimit (0.0, charStringSteps, h) : 0.0;

            // The whole part of h selects the first character, the fraction scaled by 84 the
            // second. In the range 0 to 1, a value of 0.75 gives h = 63, hence code 103, moved to
            // 104 ('h'), followed by code 40 ('('). Codes from 92 up move by one so that the text
            // never contains a backslash, which would start an escape in a quoted string.
            for (auto code : { charStringBase + (int) h, charStringBase + (int) ((h - std::floor (h)) * charStringSteps) })
                text << (juce_wchar) (code >= backslashCode ? code + 1 : code);
        }

        return text;
    }

    // Hands the chosen range to the installed detector. The sample rate comes first, so offset and
    // count are arguments 1 and 2.
    static var detectPitch (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        if (! hasArgument (args, 0))
            throw String (ErrorTexts::sampleRateExpected);

        const auto sampleRate = (double) args.arguments[0];
        const auto range = getLimitedRange (args, 1, b.size);

        if (auto detector = getPitchDetectorSlot().load())
            return detector (b.buffer, range.offset, range.numSamples, sampleRate);

        // With no detector installed the answer is 0, not an error.
        return 0.0;
    }

    // Returns the filtered signal as a new buffer of the same length and leaves this one
    // unchanged. Without a window length the result is undefined.
    static var applyMedianFilter (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        if (! hasArgument (args, 0))
            return var::undefined();

        // Beyond twice the buffer every window is more than half padding and every median
        // is 0, so a longer window only costs time.
        const auto windowLength = jmin ((int) args.arguments[0], 2 * b.size + 1);

        Ptr result (new VariantBuffer (b.size));

        if (b.size > 0)
        {
            AudioSampleBuffer input (1, b.size);
            input.copyFrom (0, 0, b.buffer, 0, 0, b.size);

            auto filter = orvo::MedianFilter::create (windowLength);
            filter->setNumSamples (b.size);
            filter->reset();
            filter->process (input.getReadPointer (0), result->buffer.getWritePointer (0));
        }

        return makeBufferVar (result.get());
    }

    // Splits the signal and returns an array: tonal part, noise part, the transient part if the
    // settings ask for it, and finally an array of noise grains. The grains are therefore at index
    // 2 or 3, depending on the settings.
    static var decompose (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        const auto sampleRate = hasArgument (args, 0) ? (double) args.arguments[0] : defaultDecomposeSampleRate;
        const auto settings = hasArgument (args, 1) ? orvo::SpectralDecomposer::Settings::fromVar (args.arguments[1])
                                                    : orvo::SpectralDecomposer::Settings();

        // The input is cleared as well as copied, so it is in a defined state even when there are
        // no samples to copy.
        AudioSampleBuffer input (1, b.size);
        input.clear();

        if (b.size > 0)
            input.copyFrom (0, 0, b.buffer, 0, 0, b.size);

        orvo::SpectralDecomposer decomposer (sampleRate, settings);
        decomposer.process (input);

        // The decomposer lives only until this method returns, so each part is copied into a
        // buffer with memory of its own.
        auto copyPart = [&] (int component)
        {
            Ptr part (new VariantBuffer (b.size));

            if (b.size > 0)
                part->buffer.copyFrom (0, 0, decomposer.getComponent (component), 0, 0, b.size);

            return makeBufferVar (part.get());
        };

        Array<var> result;
        result.add (copyPart (orvo::SpectralDecomposer::Tonal));
        result.add (copyPart (orvo::SpectralDecomposer::Noise));

        if (settings.calculateTransients)
            result.add (copyPart (orvo::SpectralDecomposer::Transient));

        Array<var> grains;

        for (auto& grain : decomposer.getNoiseGrains())
        {
            // A grain without samples still gets an empty buffer, which keeps the positions in the
            // array equal to those in the decomposer.
            Ptr copy (new VariantBuffer (grain.getNumSamples()));

            if (grain.getNumSamples() > 0 && grain.getNumChannels() > 0)
                copy->buffer.copyFrom (0, 0, grain, 0, 0, grain.getNumSamples());

            grains.add (makeBufferVar (copy.get()));
        }

        result.add (grains);
        return result;
    }

    // Returns an index counted from the start of the buffer, not from the range, or -1 for an
    // empty range.
    static var indexOfPeak (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        const auto range = getLimitedRange (args, 0, b.size);
        const auto* samples = b.getReadableSamples();

        if (range.numSamples == 0)
            return -1;

        // In a silent buffer all samples are equal, so the first of the range is the peak.
        if (samples == nullptr)
            return range.offset;

        auto peakIndex = range.offset;
        auto peak = std::abs (samples[peakIndex]);

        for (int i = range.offset + 1; i < range.offset + range.numSamples; ++i)
        {
            // The strict comparison keeps the first of several equal peaks: 0.2, -0.9, 0.9 gives
            // index 1.
            if (std::abs (samples[i]) > peak)
            {
                peak = std::abs (samples[i]);
                peakIndex = i;
            }
        }

        return peakIndex;
    }

    static var toBase64 (VariantBuffer& b, const var::NativeFunctionArgs&)
    {
        // The block starts zeroed, so a silent buffer, for which no samples are copied, is still
        // encoded at its full length.
        MemoryBlock data ((size_t) b.size * sizeof (float), true);

        if (const auto* samples = b.getReadableSamples())
            for (int i = 0; i < b.size; ++i)
                writeLittleEndianFloat (samples[i], static_cast<char*> (data.getData()) + i * (int) sizeof (float));

        return base64Prefix + data.toBase64Encoding();
    }

    // Replaces the samples with those of a text from toBase64(). Text with another prefix or that
    // cannot be decoded returns false, and a missing argument or too much data throws; in these
    // cases the buffer keeps its samples.
    static var fromBase64 (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        if (! hasArgument (args, 0))
            throw String (ErrorTexts::expectedString);

        const auto string = args.arguments[0].toString();

        if (! string.startsWith (base64Prefix))
            return false;

        MemoryBlock data;

        if (! orvo::Base64Helpers::decodeMemoryBlock (string.substring (String (base64Prefix).length()), data))
            return false;

        if (data.getSize() > (size_t) maxBase64Bytes)
            throw String (ErrorTexts::tooBig);

        // Bytes that do not fill a whole float are dropped: 10 bytes give 2 samples.
        const auto numSamples = (int) (data.getSize() / sizeof (float));

        if (numSamples == 0)
        {
            b.releaseStorage();
            return true;
        }

        // At an equal length the samples are overwritten in place, so buffers that share the
        // memory see the new ones. At another length this buffer takes fresh memory and lets go of
        // its source, whose samples stay as they were.
        if (b.buffer.getNumChannels() != 1 || b.buffer.getNumSamples() != numSamples)
        {
            b.allocateSamples (numSamples);
            b.referencedBuffer = nullptr;
        }

        auto* samples = b.buffer.getWritePointer (0);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = readLittleEndianFloat (static_cast<const char*> (data.getData()) + i * (int) sizeof (float));

        return true;
    }

    // The level is read through the JUCE buffer, which itself takes account of the clear flag, so
    // no pointer check is needed here. An empty range gives 0.
    static var getMagnitude (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        const auto range = getLimitedRange (args, 0, b.size);
        return range.numSamples > 0 ? b.buffer.getMagnitude (0, range.offset, range.numSamples) : 0.0f;
    }

    static var getRMSLevel (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        const auto range = getLimitedRange (args, 0, b.size);
        return range.numSamples > 0 ? b.buffer.getRMSLevel (0, range.offset, range.numSamples) : 0.0f;
    }

    // Returns a copy without the given numbers of samples at the start and the end. Unlike
    // getSlice(), it shares no memory with this buffer.
    static var trim (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        // The start may take all but one sample and the end gets at most what is left. For 10
        // samples, 3 and 2 leave 5 samples from index 3, while 20 and 5 become 9 and 1 and leave
        // none.
        const auto trimStart = jmin (jmax (0, b.size - 1), getRangeArgument (args, 0, 0));
        const auto trimEnd = jmin (b.size - trimStart, getRangeArgument (args, 1, 0));
        const auto newSize = b.size - trimStart - trimEnd;

        Ptr result (new VariantBuffer (newSize));

        if (newSize > 0)
            result->buffer.copyFrom (0, 0, b.buffer, 0, trimStart, newSize);

        return makeBufferVar (result.get());
    }

    static var getPeakRange (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        const auto range = getLimitedRange (args, 0, b.size);
        // The default range is 0 to 0, which is the answer for a silent buffer and for an empty
        // range.
        Range<float> peaks;

        if (const auto* samples = b.getReadableSamples(); samples != nullptr && range.numSamples > 0)
            peaks = FloatVectorOperations::findMinAndMax (samples + range.offset, range.numSamples);

        return Array<var> { peaks.getStart(), peaks.getEnd() };
    }

    // Finds the first index at or after the argument where a negative sample is directly followed
    // by a positive one, or -1. With -0.2 at index 3 and 0.1 at index 4 it returns 3. A pair that
    // contains an exact 0 does not count.
    static var getNextZeroCrossing (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        const auto* samples = b.getReadableSamples();

        if (! hasArgument (args, 0) || samples == nullptr)
            return -1;

        // The loop stops one short of the end because it reads the following sample as well.
        for (int i = jmax (0, (int) args.arguments[0]); i < b.size - 1; ++i)
            if (samples[i] < 0.0f && samples[i + 1] > 0.0f)
                return i;

        return -1;
    }

    // Returns a view, not a copy: writing to the slice changes this buffer, and the reverse.
    static var getSlice (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        // Here the offset is kept and the count gives way, the opposite of getLimitedRange(). With
        // 100 samples, offset 80 and count 50 give the 20 samples from 80.
        const auto offset = jmin (b.size, getRangeArgument (args, 0, 0));
        const auto numSamples = jmin (b.size - offset, getRangeArgument (args, 1, b.size - offset));
        return makeBufferVar (new VariantBuffer (&b, offset, numSamples));
    }

    // The ratio is the number of input samples per output sample: 1000 samples at a ratio of 2
    // become 500, at 0.5 they become 2000. Names must match the table exactly, including case.
    static var resample (VariantBuffer& b, const var::NativeFunctionArgs& args)
    {
        const auto ratio = jlimit (minResampleRatio, maxResampleRatio, hasArgument (args, 0) ? (double) args.arguments[0] : 1.0);
        const auto name = hasArgument (args, 1) ? args.arguments[1].toString() : String (defaultInterpolation);
        const auto wrap = hasArgument (args, 2) && (bool) args.arguments[2];

        const InterpolatorEntry* entry = nullptr;

        for (auto& candidate : interpolators)
            if (name == candidate.name)
                entry = &candidate;

        if (entry == nullptr)
        {
            auto message = ErrorTexts::unsupportedInterpolation + name + ErrorTexts::availableInterpolations;

            for (auto& candidate : interpolators)
                message << candidate.name << ", ";

            throw message;
        }

        const auto numOutput = roundToInt (b.size / ratio);
        // New buffers start as zeros, so a silent source needs no interpolation to give the right
        // result.
        Ptr result (new VariantBuffer (numOutput));

        if (const auto* samples = b.getReadableSamples(); samples != nullptr && numOutput > 0)
            entry->function (ratio, samples, b.size, result->buffer.getWritePointer (0), numOutput, wrap);

        return makeBufferVar (result.get());
    }
};

//==============================================================================
VariantBuffer::VariantBuffer (int numSamples)
{
    // A count of 0 or less leaves the buffer without memory.
    if (numSamples > 0)
        allocateSamples (numSamples);

    registerMethods();
}

// The samples stay the caller's property and must outlive this buffer and the views taken from it.
VariantBuffer::VariantBuffer (float* externalData, int numSamples)
{
    referToData (externalData, numSamples);
    registerMethods();
}

VariantBuffer::VariantBuffer (VariantBuffer* other, int offset, int numSamples)
{
    referTo (other, offset, numSamples);
    registerMethods();
}

VariantBuffer::~VariantBuffer()
{
    // Weak references have to read null before the members they would lead to are destroyed.
    masterReference.clear();
}

bool VariantBuffer::isBuffer (const var& value) noexcept
{
    return getBuffer (value) != nullptr;
}

// Gives null for values that are no object and for objects of other classes. The pointer is
// borrowed: the var must stay alive while it is used.
VariantBuffer* VariantBuffer::getBuffer (const var& value) noexcept
{
    return dynamic_cast<VariantBuffer*> (value.getObject());
}

//==============================================================================
void VariantBuffer::referTo (VariantBuffer* other, int offset, int numSamples)
{
    if (other == nullptr)
        return;

    // Pointing into a buffer that (through its referrals) points into this one would free
    // the very samples it then reads, and the two would keep each other alive for ever.
    for (auto* b = other; b != nullptr; b = b->referencedBuffer.get())
    {
        if (b == this)
            return;
    }

    // Offset and count are fitted to the source, and a count of -1 means all that remains. From
    // 100 samples, offset 30 with -1 or with 90 gives 70 samples; other negative counts give none.
    const auto start = jlimit (0, other->size, offset);
    const auto remaining = other->size - start;
    const auto count = numSamples == -1 ? remaining : jlimit (0, remaining, numSamples);

    // Holds the source until referencedBuffer takes it over in the last step.
    Ptr keepAlive (other);
    // The two buffers will share memory but have a clear flag each. If the source stayed flagged,
    // samples written through this buffer would still read as zeros there.
    other->buffer.setNotClear();

    if (count > 0)
    {
        // The storage is shared in addition to the reference to the source, because the source may
        // later move to other memory, as fromBase64() does, while this view still points into the
        // old block. For external data there is no storage to share, and this is null.
        auto sharedStorage = other->storage;
        pointAt (other->buffer.getWritePointer (0) + start, count);
        // Assigned after the view has moved, since this may free the block the view pointed into
        // before.
        storage = sharedStorage;
    }
    else
    {
        releaseStorage();
    }

    referencedBuffer = keepAlive;
}

// Points at memory that belongs to the caller and is never freed here. Null data or a count of 0
// or less empties the buffer.
void VariantBuffer::referToData (float* data, int numSamples)
{
    referencedBuffer = nullptr;

    if (data == nullptr || numSamples <= 0)
    {
        releaseStorage();
    }
    else
    {
        pointAt (data, numSamples);
        storage = nullptr;
    }
}

// The copy has memory of its own even when this buffer is a view. It is made by the constructor
// because the registered methods are bound to one object; copied properties would go on acting on
// the original.
DynamicObject::Ptr VariantBuffer::clone()
{
    Ptr copy (new VariantBuffer (size));

    if (size > 0)
        copy->buffer.copyFrom (0, 0, buffer, 0, 0, size);

    return DynamicObject::Ptr (copy.get());
}

void VariantBuffer::allocateSamples (int numSamples)
{
    // The new block is complete before the old one is released, so the view never points at freed
    // memory. Callers pass a positive count.
    ReferenceCountedObjectPtr<SampleStorage> newStorage (new SampleStorage (numSamples));
    pointAt (newStorage->samples.get(), numSamples);
    storage = newStorage;
    buffer.clear();
}

// Moves the view and its length together but leaves the storage to the caller, who has to set it
// afterwards.
void VariantBuffer::pointAt (float* data, int numSamples)
{
    float* channels[] = { data };
    // JUCE copies the channel pointers, so the local array may go out of scope. The call also
    // resets the clear flag, which is why the clear() in allocateSamples() really writes zeros.
    buffer.setDataToReferTo (channels, 1, numSamples);
    size = numSamples;
}

void VariantBuffer::releaseStorage()
{
    // An empty AudioSampleBuffer has no channels, so channel 0 must not be asked for while size is
    // 0. The view is dropped before the memory it points to.
    buffer = AudioSampleBuffer();
    size = 0;
    storage = nullptr;
}

// Gives the samples for writing, or null when the buffer is empty. Fetching the write pointer
// drops the clear flag, so flagged memory is first filled with the zeros it stands for; a partial
// write would otherwise expose old content.
float* VariantBuffer::getWritableSamples() noexcept
{
    if (size <= 0)
        return nullptr;

    // A buffer flagged clear reads as zeros whatever its memory holds.
    if (buffer.hasBeenCleared())
        FloatVectorOperations::clear (buffer.getWritePointer (0), size);

    return buffer.getWritePointer (0);
}

// Null has two meanings, an empty buffer or a silent one. Callers that need to tell them apart
// look at size.
const float* VariantBuffer::getReadableSamples() const noexcept
{
    if (size <= 0 || buffer.hasBeenCleared())
        return nullptr;

    return buffer.getReadPointer (0);
}

//==============================================================================
float& VariantBuffer::operator[] (int index)
{
    if (! isPositiveAndBelow (index, size))
        throw getDescription() + ErrorTexts::invalidIndex + String (index);

    // The caller may write through the reference, so the flag has to be resolved even for a plain
    // read.
    return getWritableSamples()[index];
}

var VariantBuffer::getSample (int index) const
{
    if (! isPositiveAndBelow (index, size))
        throw getDescription() + ErrorTexts::invalidGetIndex + String (index);

    const auto* samples = getReadableSamples();
    return samples != nullptr ? (double) samples[index] : 0.0;
}

void VariantBuffer::setSample (int index, float value)
{
    if (! isPositiveAndBelow (index, size))
        throw getDescription() + ErrorTexts::invalidSetIndex + String (index);

    getWritableSamples()[index] = sanitised (value);
}

String VariantBuffer::getDescription() const
{
    String description;
    description << "Buffer (size: " << size << ")";

    if (size > 0)
    {
        description << ", Max: " << String (buffer.getMagnitude (0, 0, size), 3)
                    << ", RMS: " << String (buffer.getRMSLevel (0, 0, size), 3);
    }

    return description;
}

//==============================================================================
void VariantBuffer::checkOtherSize (const VariantBuffer& other, const char* message) const
{
    // A longer buffer is accepted; the operators then use its first size samples.
    if (other.size < size)
        throw message + String (size);
}

// Despite its form, this operator changes the left buffer and returns it, as do the arithmetic
// operators below: a + b leaves the sum in a. A silent right side adds nothing and is skipped.
VariantBuffer& VariantBuffer::operator+ (const VariantBuffer& other)
{
    checkOtherSize (other, ErrorTexts::secondBufferTooSmall);

    if (auto* samples = getWritableSamples())
        if (const auto* source = other.getReadableSamples())
            FloatVectorOperations::add (samples, source, size);

    return *this;
}

VariantBuffer& VariantBuffer::operator+ (float value)
{
    if (auto* samples = getWritableSamples())
        FloatVectorOperations::add (samples, sanitised (value), size);

    return *this;
}

VariantBuffer& VariantBuffer::operator- (const VariantBuffer& other)
{
    checkOtherSize (other, ErrorTexts::secondBufferTooSmall);

    if (auto* samples = getWritableSamples())
        if (const auto* source = other.getReadableSamples())
            FloatVectorOperations::subtract (samples, source, size);

    return *this;
}

VariantBuffer& VariantBuffer::operator- (float value)
{
    // Sanitised before the sign is changed; the addition does the rest.
    return *this + (-sanitised (value));
}

VariantBuffer& VariantBuffer::operator* (const VariantBuffer& other)
{
    checkOtherSize (other, ErrorTexts::secondBufferTooSmall);

    if (auto* samples = getWritableSamples())
    {
        // A silent factor cannot be skipped as in an addition: the product is zero, so the samples
        // must be cleared.
        if (const auto* source = other.getReadableSamples())
            FloatVectorOperations::multiply (samples, source, size);
        else
            FloatVectorOperations::clear (samples, size);
    }

    return *this;
}

VariantBuffer& VariantBuffer::operator* (float value)
{
    if (size > 0)
        buffer.applyGain (sanitised (value));

    return *this;
}

// Copies the start of the other buffer over the whole of this one. Sharing is not involved: later
// changes to either do not reach the other unless they already used the same memory.
VariantBuffer& VariantBuffer::operator<< (const VariantBuffer& other)
{
    checkOtherSize (other, ErrorTexts::secondBufferTooSmall);

    if (auto* samples = getWritableSamples())
    {
        if (const auto* source = other.getReadableSamples())
            FloatVectorOperations::copy (samples, source, size);
        else
            FloatVectorOperations::clear (samples, size);

        // The copied samples are sanitised in one pass here, where setSample() does it for a
        // single value.
        orvo::FloatSanitizers::sanitizeArray (samples, size);
    }

    return *this;
}

VariantBuffer& VariantBuffer::operator<< (float value)
{
    if (auto* samples = getWritableSamples())
        FloatVectorOperations::fill (samples, sanitised (value), size);

    return *this;
}

// The reverse of operator<<: writes into the start of the right buffer, which may be longer and
// keeps its samples beyond this length.
VariantBuffer& VariantBuffer::operator>> (VariantBuffer& other)
{
    if (other.size < size)
        throw ErrorTexts::destinationTooSmall + String (size);

    if (auto* destination = other.getWritableSamples(); destination != nullptr && size > 0)
    {
        if (const auto* samples = getReadableSamples())
            FloatVectorOperations::copy (destination, samples, size);
        else
            FloatVectorOperations::clear (destination, size);

        orvo::FloatSanitizers::sanitizeArray (destination, size);
    }

    return *this;
}

VariantBuffer& operator>> (float value, VariantBuffer& target)
{
    // Every sample is overwritten, so the write pointer can be taken directly without first
    // resolving the clear flag.
    if (target.size > 0)
        FloatVectorOperations::fill (target.buffer.getWritePointer (0), value, target.size);

    return target;
}

// Stores a + b here, replacing what was there. Both must have the same length and fit: with 10
// samples each and 12 here, indices 10 and 11 keep their values.
void VariantBuffer::addSum (const VariantBuffer& a, const VariantBuffer& b)
{
    if (a.size != b.size || size < a.size)
        throw String (ErrorTexts::wrongSizesForAddSum);

    if (auto* samples = getWritableSamples())
    {
        const auto* first = a.getReadableSamples();
        const auto* second = b.getReadableSamples();

        // With one silent side the sum is the other side, and with two it is zero, so the old
        // samples are overwritten in each case.
        if (first != nullptr && second != nullptr)
            FloatVectorOperations::add (samples, first, second, a.size);
        else if (first != nullptr || second != nullptr)
            FloatVectorOperations::copy (samples, first != nullptr ? first : second, a.size);
        else
            FloatVectorOperations::clear (samples, a.size);
    }
}

// Adds the products to the samples already here, where addSum() replaces them. If either factor is
// silent the products are zero and nothing needs doing.
void VariantBuffer::addMultiplied (const VariantBuffer& a, const VariantBuffer& b)
{
    if (a.size != b.size || size < a.size)
        throw String (ErrorTexts::wrongSizesForAddSum);

    auto* samples = getWritableSamples();
    const auto* first = a.getReadableSamples();
    const auto* second = b.getReadableSamples();

    if (samples != nullptr && first != nullptr && second != nullptr)
        FloatVectorOperations::addWithMultiply (samples, first, second, a.size);
}

//==============================================================================
void VariantBuffer::writeAsJSON (OutputStream& output, int, bool, int)
{
    // The text holds the length but no samples, such as buffer[512]; to keep the samples, use the
    // binary form or toBase64().
    output << "buffer[" << size << "]";
}

// Writes the kind byte, the count and then one 32-bit float per sample. Two samples take 1 + 2 + 8
// = 11 bytes, as JUCE's compressed form of 2 needs two bytes.
void VariantBuffer::writeToStream (OutputStream& output)
{
    output.writeByte ((char) variantBufferKind);
    output.writeCompressedInt (size);

    const auto* samples = getReadableSamples();

    // A silent buffer writes its zeros out, because the reader expects as many floats as the count
    // says.
    for (int i = 0; i < size; ++i)
        output.writeFloat (samples != nullptr ? samples[i] : 0.0f);
}

// Reads what follows the kind byte, which readVarFromStream() has already consumed to find this
// reader.
var VariantBuffer::readFromStream (InputStream& input)
{
    auto numSamples = jmax (0, input.readCompressedInt());

    // A damaged count must not allocate more than the stream can still deliver.
    const auto remaining = input.getNumBytesRemaining();

    // A stream of unknown length reports a negative number, and the count is then used as read.
    // Otherwise a count of 1000 with 40 bytes left is cut to 10 samples.
    if (remaining >= 0)
        numSamples = (int) jmin ((int64) numSamples, remaining / (int64) sizeof (float));

    Ptr result (new VariantBuffer (numSamples));

    if (numSamples > 0)
    {
        auto* samples = result->buffer.getWritePointer (0);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = input.readFloat();
    }

    return makeBufferVar (result.get());
}

//==============================================================================
void VariantBuffer::setPitchDetector (PitchDetector newDetector) noexcept
{
    // The detector applies to the buffers of the whole process. Storing null removes it, after
    // which detectPitch() answers 0.
    getPitchDetectorSlot().store (newDetector);
}

VariantBuffer::PitchDetector VariantBuffer::getPitchDetector() noexcept
{
    return getPitchDetectorSlot().load();
}

// Each channel is judged by itself, and one NaN silences all of it, while the other channel keeps
// its samples. Null channels are skipped; infinities are left in place.
void VariantBuffer::clearChannelsHoldingNaN (float* left, float* right, int numSamples) noexcept
{
    for (auto* channel : { left, right })
    {
        if (channel == nullptr)
            continue;

        for (int i = 0; i < numSamples; ++i)
        {
            if (std::isnan (channel[i]))
            {
                FloatVectorOperations::clear (channel, numSamples);
                break;
            }
        }
    }
}

//==============================================================================
void VariantBuffer::registerMethods()
{
    using Method = var (*) (VariantBuffer&, const var::NativeFunctionArgs&);

    const std::pair<const Identifier*, Method> methods[] = {
        { &MethodIds::normalise, Methods::normalise },
        { &MethodIds::toCharString, Methods::toCharString },
        { &MethodIds::detectPitch, Methods::detectPitch },
        { &MethodIds::applyMedianFilter, Methods::applyMedianFilter },
        { &MethodIds::decompose, Methods::decompose },
        { &MethodIds::indexOfPeak, Methods::indexOfPeak },
        { &MethodIds::toBase64, Methods::toBase64 },
        { &MethodIds::fromBase64, Methods::fromBase64 },
        { &MethodIds::getMagnitude, Methods::getMagnitude },
        { &MethodIds::getRMSLevel, Methods::getRMSLevel },
        { &MethodIds::trim, Methods::trim },
        { &MethodIds::getPeakRange, Methods::getPeakRange },
        { &MethodIds::getNextZeroCrossing, Methods::getNextZeroCrossing },
        { &MethodIds::getSlice, Methods::getSlice },
        { &MethodIds::resample, Methods::resample },
    };

    for (auto& [id, method] : methods)
    {
        // The function is stored in the object's own properties, so it captures a plain this. A
        // counted pointer would make the object hold itself and never be freed. The method is
        // captured by a new name because C++17 does not allow a structured binding to be captured
        // directly.
        setMethod (*id, [this, method = method] (const var::NativeFunctionArgs& args)
        {
            return method (*this, args);
        });
    }
}

//==============================================================================
VariantBuffer::Factory::Factory (int numPreallocatedBuffers)
{
    // The slots start empty; they are meant to become views, which need no sample memory of their
    // own.
    for (int i = 0; i < numPreallocatedBuffers; ++i)
        preallocatedBuffers.add (new VariantBuffer (0));

    setMethod (MethodIds::create, create);
    setMethod (MethodIds::referTo, referTo);
}

VariantBuffer::Factory::~Factory() = default;

var VariantBuffer::Factory::create (const var::NativeFunctionArgs& args)
{
    // With any number of arguments other than one, the new buffer is empty.
    const auto numSamples = args.numArguments == 1 ? (int) args.arguments[0] : 0;
    return makeBufferVar (new VariantBuffer (numSamples));
}

// Turns a free slot into a view of the given buffer. The function is static, so it finds its
// factory through the object the script called it on.
var VariantBuffer::Factory::referTo (const var::NativeFunctionArgs& args)
{
    auto* factory = dynamic_cast<Factory*> (args.thisObject.getObject());

    if (factory == nullptr)
        throw String (ErrorTexts::wrongFactory);

    auto* source = getBuffer (getArgument (args, 0));

    if (source == nullptr)
        throw String (ErrorTexts::notABuffer);

    for (auto* slot : factory->preallocatedBuffers)
    {
        // Only the factory holds a free slot.
        if (slot->getReferenceCount() == 1)
        {
            // Without further arguments the view covers the whole source.
            const auto offset = args.numArguments >= 2 ? (int) args.arguments[1] : 0;
            const auto numSamples = args.numArguments >= 3 ? (int) args.arguments[2] : -1;

            // A slot that only the factory holds cannot be part of the source's chain of
            // referrals, since a buffer referring to it would hold a second reference.
            slot->referTo (source, offset, numSamples);
            // The var's reference marks the slot as taken until the script lets go of it.
            return makeBufferVar (slot);
        }
    }

    // Every slot is in use: with 4 slots, a fifth view held at the same time ends here.
    throw String (ErrorTexts::stackSizeReached);
}

} // namespace juce
