/*
 * Checks which voice's record a polyphonic store treats as current. Without a handler it is the
 * first record, with one it is the reported voice's, and a pinned record overrides both until the
 * pin is cleared with a null pointer. The last test carries this through a whole filter node,
 * comparing its output with a monophonic filter.
 */
#include "lattix/nodes/filters/FilterNodes.h"
#include "lattix/nodes/voices/VoiceData.h"

#include <gtest/gtest.h>

using namespace lattix;

TEST (VoiceDataCurrentRecord, WithoutAVoiceSourceItIsTheFirstRecordAndTheLastIndexIsAllVoices)
{
    VoiceData<int, 256> data;
    data.getAll()[0] = 11;
    data.getAll()[3] = 33;

    EXPECT_EQ (data.getCurrentRecord(), 11);
    EXPECT_EQ (data.getLastVoiceIndex(), -1);
}

TEST (VoiceDataCurrentRecord, APinnedRecordIsUsedWhateverVoiceIsReported)
{
    VoiceIndexHandler handler (true);
    VoiceData<int, 256> data;
    data.prepare (&handler);
    data.getAll()[3] = 33;
    data.getAll()[9] = 99;

    handler.setVoiceIndex (3);
    EXPECT_EQ (data.getCurrentRecord(), 33);
    EXPECT_EQ (data.getLastVoiceIndex(), 3);

    data.setCurrentRecord (&data.getAll()[9]);
    EXPECT_EQ (data.getCurrentRecord(), 99);

    // Null lifts the pin; the handler still reports voice 3, so 33 comes back.
    data.setCurrentRecord (nullptr);
    EXPECT_EQ (data.getCurrentRecord(), 33);
}

TEST (VoiceDataCurrentRecord, APolyphonicFilterProcessesThePinnedVoicesState)
{
    VoiceIndexHandler handler (true);
    handler.setVoiceIndex (0);

    filters::biquad_poly node;
    parameter::data::List list;
    node.createParameters (list);

    for (auto& p : list)
        p.callback.call (p.defaultValue);

    node.prepare ({ 44100.0, 64, 1, &handler });
    auto& voices = node.getFilters().getAll();
    voices[7].setFrequency (200.0);
    // If voice 0 were also at 200 Hz, the final comparison would pass whichever voice ran.
    ASSERT_NE (voices[0].getFrequency(), 200.0);

    filters::biquad reference;
    parameter::data::List refList;
    reference.createParameters (refList);

    for (auto& p : refList)
        p.callback.call (p.defaultValue);

    // Set after the defaults, which would otherwise overwrite the 200 Hz.
    refList.getReference (filters::biquad::Frequency).callback.call (200.0);
    reference.prepare ({ 44100.0, 64, 1, nullptr });

    node.getFilters().setCurrentRecord (&voices[7]);

    // Each filter gets its own copy of the input, as the blocks are processed in place.
    std::vector<float> a (64), b (64);

    for (int i = 0; i < 64; ++i)
        a[(size_t) i] = b[(size_t) i] = std::sin (0.7f * (float) i);

    float* ca[1] = { a.data() };
    float* cb[1] = { b.data() };
    BlockData da { ca, nullptr, 64, 0, 1 };
    BlockData db { cb, nullptr, 64, 0, 1 };
    node.process (da);
    reference.process (db);

    EXPECT_EQ (a, b) << "voice 7's 200 Hz filter ran, not the reported voice 0's";
}
