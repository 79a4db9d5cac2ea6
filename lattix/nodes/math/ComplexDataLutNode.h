#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

#include <atomic>
#include <cmath>

namespace lattix::math
{

/** Shapes the signal through a drawn transfer curve: each sample is a normalised position into
    the curve and becomes the linearly interpolated curve value. N = 0 reads a slider pack
    (one point per slider, "pack"), N = 512 a table's 512-point lookup ("table"). The first
    input of a block is shown on the data object as the read position (in sliders for "pack",
    normalised for "table").

    Audio-thread code neither allocates nor waits: the data lock is tried once, and while an
    editor holds it (it may be resizing the curve) the block passes unchanged, as it does while
    a pack's storage no longer is the one the node was handed (its generation changed).
*/
template <int N>
struct complex_data_lut
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;
    static constexpr int numTables = N == 0 ? 0 : 1;
    static constexpr int numSliderPacks = N == 0 ? 1 : 0;

    static juce::Identifier getStaticId()       { return N == 0 ? "pack" : "table"; }

    static juce::String getDescription()
    {
        return N == 0 ? "Processes the signal with the slider pack as LUT function"
                      : "Processes the signal with the table as LUT function";
    }

    /** A view of one channel of the curve. */
    struct Curve
    {
        Curve() = default;
        Curve (float* d, int n) noexcept : values (d), size (n) {}

        const float* values = nullptr;
        int size = 0;
    };

    void prepare (PrepareSpecs) noexcept {}
    void reset() noexcept {}
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}
    bool handleModulation (double&) noexcept    { return false; }

    /** Called by the data slot under the data's write lock. */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* data, int)
    {
        const auto wanted = N == 0 ? kurn::ExternalData::DataType::SliderPack : kurn::ExternalData::DataType::Table;
        externalData = t == wanted && data != nullptr ? kurn::ExternalData (data) : kurn::ExternalData();

        if (externalData.isEmpty() || externalData.numSamples <= 0 || externalData.numChannels <= 0
            || (externalData.obj == nullptr && externalData.data == nullptr))
            curve = {};
        else
            externalData.referBlockTo (curve, 0);

        // last: the render finds the record under the lock of the object it reads here
        handedObject.store (externalData.obj);
    }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels < 1 || d.numSamples < 1)
            return;

        processChannels (d.channels, d.numChannels, d.numSamples);
    }

    void processMonoFrame (float& x) noexcept
    {
        float* c[] = { &x };
        processChannels (c, 1, 1);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        float* c[] = { &l, &r };
        processChannels (c, 2, 1);
    }

    void createParameters (parameter::data::List&) {}

    int getNumValues() const noexcept           { return curve.size; }

    /** The curve at the position x: L x x truncated, both neighbours clamped to the last point,
        interpolated with the fraction (negative between -1/L and 0).
    */
    static float lookUp (const float* v, int numValues, float x) noexcept
    {
        const auto L = N == 0 ? numValues : N;
        const auto g = (float) L * x;

        // a position beyond the integers (or not a number) reads an end of the curve
        const auto i = std::isfinite (g) ? (int) juce::jlimit (-1.0e9f, 1.0e9f, g) : 0;
        const auto last = juce::jmin (numValues, L) < 2 ? 0 : juce::jmin (numValues, L) - 1;
        const auto i0 = juce::jlimit (0, last, i), i1 = juce::jlimit (0, last, i + 1);
        const auto fraction = std::isfinite (g) ? g - (float) i : 0.0f;
        return v[i0] + (v[i1] - v[i0]) * fraction;
    }

private:
    void processChannels (float** channels, int numChannels, int numSamples) noexcept
    {
        // A refresh of the object in use rewrites the record on another thread under the
        // object's write lock, while the render goes on: the record is read only under its
        // read lock.
        auto* obj = handedObject.load();

        if (obj == nullptr)
            return;

        auto& lock = obj->getDataLock();
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

        // another thread is changing the curve: it may be replacing its storage
        if (! sl.isHeld() && lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
            return;

        if (curve.size == 0)
            return;

        // A pack frees its old storage before its slot hands the node the new one, and a new
        // buffer of another length may have the old one's address: the storage generation
        // tells whether the curve is still the pack's.
        if constexpr (N == 0)
            if (! externalData.refersToCurrentStorage())
                return;

        const auto n = curve.size;
        const auto x0 = channels[0][0];
        const auto shown = N == 0 ? juce::jlimit (0.0f, (float) (n - 1), (float) n * x0) : juce::jlimit (0.0f, 1.0f, x0);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* s = channels[c];

            for (int i = 0; i < numSamples; ++i)
                s[i] = lookUp (curve.values, n, s[i]);
        }

        externalData.setDisplayedValue ((double) shown);
    }

    kurn::ExternalData externalData;
    Curve curve;
    // the object of the record, which a new object only replaces while no render runs
    std::atomic<orvo::ComplexDataUIBase*> handedObject { nullptr };
};

} // namespace lattix::math
