/*
 * Drives a generated effect from a test: its controls are collected by label, signals are rendered
 * through it block by block, and the result is compared with a model's. FaustControls stores
 * pointers to the control values, so a set made in renderFaust's callback is in place when the
 * following compute runs. The noise is repeatable from its seed, which lets a model and the effect
 * be given the same input.
 */
#pragma once

#include "lattix/faust/FaustDsp.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace orvo::testing
{

/** The controls of a generated class by their labels, for setting them from a test. */
struct FaustControls  : public ::faust::UI
{
    // The object calls back into the add functions below while this runs. The pointers it hands
    // over are kept, so d must outlive this collector.
    explicit FaustControls (::faust::dsp& d) { d.buildUserInterface (this); }

    // Writes the value unclamped, which lets tests pass settings beyond a control's range.
    void set (const juce::String& label, float value)
    {
        auto it = zones.find (label);
        // Stops before the end iterator is dereferenced. It leaves only this function: the calling
        // test is marked failed but carries on.
        ASSERT_NE (it, zones.end()) << label;
        *it->second = value;
    }

    void openTabBox (const char*) override {}
    void openHorizontalBox (const char*) override {}
    void openVerticalBox (const char*) override {}
    void closeBox() override {}
    void addButton (const char* l, float* z) override { add (l, z); }
    void addCheckButton (const char* l, float* z) override { add (l, z); }
    void addVerticalSlider (const char* l, float* z, float, float, float, float) override { add (l, z); }
    void addHorizontalSlider (const char* l, float* z, float, float, float, float) override { add (l, z); }
    void addNumEntry (const char* l, float* z, float, float, float, float) override { add (l, z); }
    void addHorizontalBargraph (const char* l, float* z, float, float) override { add (l, z); }
    void addVerticalBargraph (const char* l, float* z, float, float) override { add (l, z); }
    void addSoundfile (const char*, const char*, ::faust::Soundfile**) override {}

    // With a repeated label, labels keeps both entries while zones keeps the last pointer, so set
    // reaches only that one.
    void add (const char* label, float* zone) { labels.add (label); zones[juce::String (label)] = zone; }

    juce::StringArray labels;
    std::map<juce::String, float*> zones;
};

/** Runs a class over whole signals in blocks of the given size; the callback may change controls before each block. */
template <typename Callback>
std::vector<std::vector<float>> renderFaust (::faust::dsp& d, const std::vector<std::vector<float>>& in, int blockSize, Callback&& beforeBlock)
{
    // The first channel sets the length, so in must not be empty and its other channels must be at
    // least as long.
    const auto length = (int) in[0].size();
    std::vector<std::vector<float>> out ((size_t) d.getNumOutputs(), std::vector<float> ((size_t) length));

    for (int pos = 0; pos < length; pos += blockSize)
    {
        beforeBlock (pos);
        // The last block may be shorter: 5000 samples in blocks of 13 end with one of 8.
        const auto n = std::min (blockSize, length - pos);
        std::vector<float*> ins, outs;

        // compute takes non-const pointers, hence the cast; the caller's input is handed over
        // directly, not copied.
        for (auto& c : in)
            ins.push_back (const_cast<float*> (c.data()) + pos);

        for (auto& c : out)
            outs.push_back (c.data() + pos);

        d.compute (n, ins.data(), outs.data());
    }

    return out;
}

inline std::vector<std::vector<float>> renderFaust (::faust::dsp& d, const std::vector<std::vector<float>>& in, int blockSize)
{
    return renderFaust (d, in, blockSize, [] (int) {});
}

/** A noise signal with loud and quiet sections. */
inline std::vector<float> noiseBursts (int length, int seed, float scale)
{
    juce::Random rnd (seed);
    std::vector<float> v ((size_t) length);

    // Samples 0 to 2999 are at full scale, 3000 to 5999 at a twentieth of it, and so on
    // alternately.
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = (rnd.nextFloat() * 2.0f - 1.0f) * scale * (((i / 3000) % 2) == 0 ? 1.0f : 0.05f);

    return v;
}

/** Sample for sample within a relative and an absolute tolerance, from the given sample on. */
inline void expectClose (const std::vector<float>& actual, const std::vector<float>& expected, float relative, float absolute,
                         const juce::String& what, size_t from = 0)
{
    ASSERT_EQ (actual.size(), expected.size());

    // Ends at the first sample out of tolerance, so a diverging signal gives one message. The
    // absolute part leaves room where the expected value is 0 and the relative part vanishes.
    for (size_t i = from; i < actual.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], relative * std::abs (expected[i]) + absolute) << what << " sample " << i;
}

} // namespace orvo::testing
