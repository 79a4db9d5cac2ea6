#include "engine/foundation/complex_data/SliderPackData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

TEST (SliderPackData, ValuesStayInsideTheRangeAndOutsideIndexesChangeNothing)
{
    SliderPackData d;
    d.setRange (0.0, 2.0, 0.5);

    struct Case { int index; float value; float expected; };
    const Case cases[] = { { 0, 1.5f, 1.5f }, { 1, -3.0f, 0.0f }, { 2, 9.0f, 2.0f } };

    for (const auto& c : cases)
    {
        d.setValue (c.index, c.value, juce::dontSendNotification);
        EXPECT_EQ (d.getValue (c.index), c.expected) << c.index;
    }

    d.setValue (16, 0.5f, juce::dontSendNotification);
    d.setValue (-1, 0.5f, juce::dontSendNotification);
    EXPECT_EQ (d.getNumSliders(), 16);
    EXPECT_EQ (d.getValue (16), 1.0f) << "outside the sliders: the value of a new slider";
}

TEST (SliderPackData, ResizingKeepsTheValuesAndTheTextRestoresThemAll)
{
    SliderPackData d;
    d.setValue (2, 0.25f, juce::dontSendNotification);
    d.setNumSliders (40);

    EXPECT_EQ (d.getNumSliders(), 40);
    EXPECT_EQ (d.getValue (2), 0.25f);
    EXPECT_EQ (d.getValue (39), 1.0f) << "new sliders start at 1";

    d.setValue (39, 0.75f, juce::dontSendNotification);

    SliderPackData copy;
    ASSERT_TRUE (copy.fromBase64String (d.toBase64String()));
    EXPECT_EQ (copy.getNumSliders(), 40);
    EXPECT_EQ (copy.getValue (2), 0.25f);
    EXPECT_EQ (copy.getValue (39), 0.75f);
    EXPECT_EQ (copy.toBase64String(), d.toBase64String());

    EXPECT_FALSE (copy.fromBase64String ({})) << "empty text";
    EXPECT_FALSE (copy.fromBase64String (juce::MemoryBlock ("ab", 2).toBase64Encoding())) << "no whole value";
    EXPECT_EQ (copy.getNumSliders(), 40);
    EXPECT_EQ (copy.getValue (39), 0.75f);
}

TEST (SliderPackData, AnEditWithUndoCanBeUndone)
{
    juce::UndoManager um;
    SliderPackData d;
    d.setUndoManager (&um);

    d.setValue (5, 0.5f, juce::dontSendNotification, true);
    EXPECT_EQ (d.getValue (5), 0.5f);

    um.undo();
    EXPECT_EQ (d.getValue (5), 1.0f);

    d.setValue (6, 0.5f, juce::dontSendNotification, false);
    EXPECT_EQ (d.getValue (6), 0.5f);
    EXPECT_FALSE (um.canUndo()) << "an edit without undo is not recorded";
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (SliderPackDataConcurrency, AValueEditedWhileAnotherThreadReadsItIsReadWhole)
{
    SliderPackData d;
    d.setNumSliders (128);
    std::atomic<bool> done { false };

    // An editor moves every slider between two values while a voice reads them.
    std::thread editor ([&]
    {
        for (int round = 0; round < 200; ++round)
            for (int i = 0; i < 128; ++i)
                d.setValue (i, (round % 2) == 0 ? 0.25f : 0.75f, juce::dontSendNotification);

        done = true;
    });

    int numWrong = 0;

    while (! done)
    {
        for (int i = 0; i < 128; ++i)
        {
            const auto v = d.getValue (i);

            if (v != 0.25f && v != 0.75f && v != 1.0f)
                ++numWrong;
        }
    }

    editor.join();
    EXPECT_EQ (numWrong, 0);
}

TEST (SliderPackDataConcurrency, TheNumberOfSlidersIsReadWholeWhileAnotherThreadChangesIt)
{
    // A step sequencer asks for the count on the audio thread while the step count is edited.
    SliderPackData d;
    std::atomic<bool> done { false };

    std::thread editor ([&]
    {
        for (int round = 0; round < 2000; ++round)
        {
            d.setNumSliders ((round % 2) == 0 ? 512 : 3);
            d.fromBase64String (juce::MemoryBlock (std::vector<float> (7, 0.5f).data(), 7 * sizeof (float)).toBase64Encoding());
        }

        done = true;
    });

    int numWrong = 0;

    while (! done)
    {
        const auto n = d.getNumSliders();

        if (n != 16 && n != 512 && n != 3 && n != 7)
            ++numWrong;
    }

    editor.join();
    EXPECT_EQ (numWrong, 0);
    EXPECT_EQ (d.getNumSliders(), 7);
}

} // namespace
} // namespace orvo
