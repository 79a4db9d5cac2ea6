/*
 * Checks wavetable post-processing at three depths: the bare in-place functions looked up by type,
 * a single step that maps a position through its range, and a whole sound set run through a list
 * of steps. The formula checks call the functions directly, so their values bypass the range
 * mapping that a step applies. Small hand-made tables keep the expected samples easy to work out.
 */
#include "engine/modules/synths/wavetable/WavetablePostFXProcessor.h"
#include "engine/modules/synths/wavetable/WavetableSound.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace orvo
{
namespace
{

using Step = WavetablePostFXProcessor;

// The table is taken by value because the function writes in place, so the caller's input stays as
// it was. The looked-up pointer is called at once, so the type must be one that has a function:
// Identity and Custom give null.
std::vector<float> runType (int type, std::vector<float> table, float value)
{
    Step::getFunction (type) (table.data(), (int) table.size(), value);
    return table;
}

void expectTable (const std::vector<float>& actual, const std::vector<float>& expected, const char* what)
{
    // A size mismatch ends this helper before the loop can index past the shorter table; the
    // calling test still goes on to its next case.
    ASSERT_EQ (actual.size(), expected.size()) << what;

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1.0e-5f) << what << " at " << i;
}

} // namespace

TEST (WavetablePostFXProcessor, EachTypeChangesTheTableAsItsFormulaSays)
{
    const std::vector<float> abcd { 0.1f, 0.2f, 0.3f, 0.4f };
    const std::vector<float> mixed { 0.9f, -0.8f, 0.3f, -0.2f, 0.6f, -0.6f, 0.0f, 0.45f };

    struct Case { const char* what; int type; std::vector<float> input; float value; std::vector<float> expected; };

    // Normalise halfway uses a gain midway between 1 and 1 / peak: a peak of 0.5 gives 1.5, so 0.5
    // becomes 0.75. Phase at 1 moves by 3 of 4 samples, since a full turn would give the input
    // back. Clip limits at 1 minus the magnitude of the value: -0.5 gives 0.5, while 3 would give
    // -2 and ends at 0.01. Fold at 0 mirrors around 1: 1.5 becomes 2 - 1.5 = 0.5.
    const Case cases[] =
    {
        { "Normalise at 0 changes nothing",      Step::Normalise,     mixed, 0.0f, mixed },
        { "Normalise at 1 brings the peak to 1", Step::Normalise,     { 0.5f, -0.25f }, 1.0f, { 1.0f, -0.5f } },
        { "Normalise halfway",                   Step::Normalise,     { 0.5f, -0.25f }, 0.5f, { 0.75f, -0.375f } },
        { "Normalise keeps a silent table",      Step::Normalise,     { 0.0f, 0.0f }, 1.0f, { 0.0f, 0.0f } },
        { "Phase at 0 changes nothing",          Step::Phase,         abcd, 0.0f, abcd },
        { "Phase halfway rotates by half",       Step::Phase,         abcd, 0.5f, { 0.3f, 0.4f, 0.1f, 0.2f } },
        { "Phase at 1 stops one short",          Step::Phase,         abcd, 1.0f, { 0.4f, 0.1f, 0.2f, 0.3f } },
        { "SampleAndHold at 0 holds each",       Step::SampleAndHold, mixed, 0.0f, mixed },
        { "SampleAndHold of 2 samples",          Step::SampleAndHold, mixed, 2.0f, { 0.9f, 0.9f, 0.3f, 0.3f, 0.6f, 0.6f, 0.0f, 0.0f } },
        { "Clip uses the magnitude",             Step::Clip,          mixed, -0.5f, { 0.5f, -0.5f, 0.3f, -0.2f, 0.5f, -0.5f, 0.0f, 0.45f } },
        { "Clip never below 0.01",               Step::Clip,          { 0.5f, -0.5f }, 3.0f, { 0.01f, -0.01f } },
        { "Fold at 0 folds at 1",                Step::Fold,          { 1.5f, -1.25f, 0.5f }, 0.0f, { 0.5f, -0.75f, 0.5f } },
        { "Fold at 1 negates",                   Step::Fold,          mixed, 1.0f, { -0.9f, 0.8f, -0.3f, 0.2f, -0.6f, 0.6f, 0.0f, -0.45f } },
        { "Tanh at 0 changes nothing",           Step::Tanh,          mixed, 0.0f, mixed },
        { "Tanh at 1",                           Step::Tanh,          { 0.05f }, 1.0f, { std::tanh (0.5f) } },
        { "Sin at 0",                            Step::Sin,           { 0.5f }, 0.0f, { std::sin (0.5f) } },
        { "Bitcrush",                            Step::Bitcrush,      { 0.35f, -0.35f }, 0.39f, { 0.3f, -0.3f } },
        { "Root adds a sine cycle",              Step::Root,          { 0.0f, 0.0f, 0.0f, 0.0f }, 0.5f, { 0.0f, 0.5f, 0.0f, -0.5f } },
        // FM at 0 reads one sample ahead: the sample after the read position weighs 1.
        { "FM1 at 0 reads ahead",                Step::FM1,           abcd, 0.0f, { 0.2f, 0.3f, 0.4f, 0.1f } },
        { "FM4 at 0 reads ahead",                Step::FM4,           abcd, 0.0f, { 0.2f, 0.3f, 0.4f, 0.1f } },
        // Sync at 0 steps by 1 and stays on the last sample.
        { "Sync at 0",                           Step::Sync,          abcd, 0.0f, { 0.2f, 0.3f, 0.4f, 0.4f } },
        // Sync halfway steps by half a sample: between samples both neighbours weigh 0.5.
        { "Sync halfway",                        Step::Sync,          abcd, 0.5f, { 0.2f, 0.15f, 0.3f, 0.25f } },
        // Warp at 0.5 has no sweep: it steps by 1 like Sync at 0.
        { "Warp without sweep",                  Step::Warp,          abcd, 0.5f, { 0.2f, 0.3f, 0.4f, 0.4f } },
    };

    for (const auto& c : cases)
        expectTable (runType (c.type, c.input, c.value), c.expected, c.what);
}

TEST (WavetablePostFXProcessor, IdentityAndCustomHaveNoFunctionAndEveryOtherTypeHasOne)
{
    ASSERT_EQ (Step::getTypeNames().size(), (int) Step::numTypes);
    EXPECT_EQ (Step::getTypeNames()[Step::SampleAndHold], "SampleAndHold");

    // Runs from one below the first type up to numTypes itself, so both out-of-range ends must
    // give null. The comparison relies on the enum order: the types without a function must stay
    // at or below Custom.
    for (int t = -1; t <= Step::numTypes; ++t)
        EXPECT_EQ (Step::getFunction (t) != nullptr, t > Step::Custom && t < Step::numTypes) << t;

    // A step without a function leaves the table as it is.
    Step identity;
    std::vector<float> table { 0.5f, -0.5f };
    identity.process (table.data(), 2, 1.0f);
    expectTable (table, { 0.5f, -0.5f }, "identity");
}

TEST (WavetablePostFXProcessor, TheParameterIsThePositionMappedThroughTheRange)
{
    struct Case { const char* what; Step::Range range; float position; float parameter; };

    // The braces read as start, end, interval, skew and inverted. Skew is an exponent of 1 / skew
    // on the position: 0.5 squared is 0.25, and 0.25 of 100 is 25. With an interval of 0.25, 0.6
    // lies nearer to 0.5 than to 0.75.
    const Case cases[] =
    {
        { "default range",        {},                                  0.25f, 0.25f },
        { "scaled",               { 2.0, 4.0, 0.0, 1.0, false },       0.5f,  3.0f },
        { "inverted",             { 0.0, 1.0, 0.0, 1.0, true },        0.25f, 0.75f },
        { "snapped to the step",  { 0.0, 1.0, 0.25, 1.0, false },      0.6f,  0.5f },
        { "skewed",               { 0.0, 100.0, 0.0, 0.5, false },     0.5f,  25.0f },
    };

    for (const auto& c : cases)
    {
        Step s;
        s.range = c.range;
        EXPECT_NEAR (s.getParameter (c.position), c.parameter, 1.0e-4f) << c.what;
    }
}

TEST (WavetablePostFXProcessor, TablesLongerThanTheStackCopyAreResampledToo)
{
    // Twice the stack limit forces the other copy path. A ramp holds its own index in each sample,
    // so a result shows which source sample it was read from.
    std::vector<float> table ((size_t) Step::maxStackTableSize * 2);

    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (float) i;

    // FM at 0 reads one sample ahead, so sample i must come back as i + 1 and the last one must
    // wrap around to sample 0.
    const auto result = runType (Step::FM2, table, 0.0f);

    EXPECT_FLOAT_EQ (result[0], 1.0f);
    EXPECT_FLOAT_EQ (result[table.size() - 2], (float) (table.size() - 1));
    EXPECT_FLOAT_EQ (result.back(), 0.0f);
}

TEST (WavetablePostFXProcessor, ASetRunsEveryTableThroughTheStepsAtItsPositionAndIsNormalisedAfter)
{
    using namespace wavetable_test_data;

    // Three tables of a constant 0.25: the steps see positions 0, 0.5 and 1.
    WavetableSound set (makeSet (3, 128, 60, 0, 127, [] (int, int) { return 0.25f; }), nullptr);
    ASSERT_TRUE (set.isValid());

    Step root;
    root.type = Step::Root;
    // The function is set beside the type because a step without one does nothing. The range stays
    // at its default, so positions 0, 0.5 and 1 arrive unchanged as the sine's level.
    root.function = Step::getFunction (Step::Root);

    // A range that makes the parameter infinite at position 0 leaves 0, not NaN, behind.
    Step broken;
    broken.type = Step::Tanh;
    broken.function = Step::getFunction (Step::Tanh);
    broken.range = { 0.0, 1.0, 0.0, -1.0, false };

    set.applyPostFX ({ root });

    // The first table stays 0.25; the last has a sine of 1 added and peaks highest.
    const auto peak = 1.25f;
    // One peak serves the whole set, so the tables keep their relative levels. Sample 32 is a
    // quarter of 128, where the added sine is at its top: the middle table reaches 0.25 + 0.5 =
    // 0.75 and the last 0.25 + 1 = 1.25 before the division.
    EXPECT_NEAR (set.getTableData (0, 0)[10], 0.25f / peak, 1.0e-5f);
    EXPECT_NEAR (set.getTableData (0, 2)[32], 1.0f, 1.0e-5f);
    EXPECT_NEAR (set.getTableData (0, 1)[32], 0.75f / peak, 1.0e-5f);
    EXPECT_NEAR (set.getMaxLevel(), 1.0f, 1.0e-5f);

    set.applyPostFX ({ broken });

    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE (std::isfinite (set.getTableData (0, t)[i])) << t << ":" << i;
}

} // namespace orvo
