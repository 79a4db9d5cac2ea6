#include "scripting/objects/WavetableExport.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using namespace wavetable_test_data;

float ramp (int t, int i)    { return (float) t + (float) i / 1000.0f; }

struct WavetableExportFixture
{
    WavetableExportFixture()
    {
        synth = new WavetableSynth (&instrument, "Wavetable", 4);
        instrument.getMainSynthChain()->getHandler()->add (synth, nullptr);
        synth->prepareToPlay (48000.0, 512);
    }

    testing::TestInstrumentProcessor instrument;
    WavetableSynth* synth = nullptr;
};

} // namespace

// The tables follow each other in one buffer; a stereo set gives its second channel as the
// second channel.
TEST (WavetableExport, TheBufferHoldsEveryTableOfTheSoundOneAfterAnother)
{
    struct Case { int amount, tableSize; bool stereo; };
    const Case cases[] = { { 4, 256, false }, { 3, 128, true }, { 1, 2048, false } };

    for (const auto& c : cases)
    {
        WavetableExportFixture f;
        f.synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (c.amount, c.tableSize, 60, 0, 127, ramp, c.stereo) }));

        const auto b = WavetableExport::getWavetableAsBuffer (f.synth, 0);

        ASSERT_EQ (b.getNumChannels(), c.stereo ? 2 : 1) << c.amount;
        ASSERT_EQ (b.getNumSamples(), c.amount * c.tableSize) << c.amount;

        for (int t = 0; t < c.amount; ++t)
            for (int i : { 0, 1, c.tableSize - 1 })
            {
                EXPECT_FLOAT_EQ (b.getSample (0, t * c.tableSize + i), ramp (t, i)) << t << ":" << i;

                if (c.stereo)
                {
                    EXPECT_FLOAT_EQ (b.getSample (1, t * c.tableSize + i), -ramp (t, i)) << t << ":" << i;
                }
            }
    }
}

TEST (WavetableExport, AnIndexWithoutAWavetableSoundGivesAnEmptyBuffer)
{
    WavetableExportFixture f;
    f.synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (2, 256, 60, 0, 127, ramp) }));

    WavetableExportFixture empty;

    struct Case { WavetableSynth* synth; int index; const char* what; };
    const Case cases[] = {
        { f.synth, 1, "an index past the sounds" },
        { f.synth, -1, "a negative index" },
        { empty.synth, 0, "a synth without wavetables" },
        { nullptr, 0, "no synth" },
    };

    for (const auto& c : cases)
    {
        const auto b = WavetableExport::getWavetableAsBuffer (c.synth, c.index);
        EXPECT_EQ (b.getNumChannels(), 0) << c.what;
        EXPECT_EQ (b.getNumSamples(), 0) << c.what;
    }
}

} // namespace orvo
