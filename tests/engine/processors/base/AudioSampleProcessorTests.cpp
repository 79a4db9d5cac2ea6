#include "engine/processors/base/AudioSampleProcessor.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{

/** A 1000-sample stereo WAV file, deleted with the object. */
struct ThousandSampleFile
{
    ThousandSampleFile()
    {
        juce::AudioSampleBuffer audio (2, 1000);
        audio.clear();

        juce::WavAudioFormat wav;
        auto stream = file.getFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::TemporaryFile file { ".wav" };
};

TEST (AudioSampleProcessor, RestoresTheFileAndClampsItsRangesAndSavesThemBack)
{
    const ThousandSampleFile source;
    const auto reference = source.file.getFile().getFullPathName();

    struct Case { const char* name; int min, max, loopStart, loopEnd; juce::Range<int> range, loop; };

    const Case cases[] =
    {
        { "inside",                  100, 900, 200, 300, { 100, 900 }, { 200, 300 } },
        { "max below min",           400, 100, 0, 0,     { 400, 400 }, { 400, 400 } },
        { "loop end below start",    0, 1000, 500, 200,  { 0, 1000 },  { 0, 1000 } },
        { "beyond the file",         -20, 5000, 0, 9000, { 0, 1000 },  { 0, 1000 } },
    };

    for (const auto& c : cases)
    {
        testing::TestMainController mc;
        AudioSampleProcessor p (&mc);

        juce::ValueTree v ("Processor");
        v.setProperty ("FileName", reference, nullptr);
        v.setProperty ("min", c.min, nullptr);
        v.setProperty ("max", c.max, nullptr);
        v.setProperty ("loopStart", c.loopStart, nullptr);
        v.setProperty ("loopEnd", c.loopEnd, nullptr);
        p.restoreFromValueTree (v);

        EXPECT_EQ (p.getFileReference(), reference) << c.name;
        EXPECT_EQ (p.getSampleRateForLoadedFile(), 44100.0) << c.name;
        EXPECT_EQ (p.getBuffer().getCurrentRange(), c.range) << c.name;
        EXPECT_EQ (p.getBuffer().getLoopRange(), c.loop) << c.name;
        EXPECT_EQ (p.getAudioFile (0), &p.getBuffer()) << c.name;
        EXPECT_EQ (p.getAudioFile (1), nullptr) << c.name;

        juce::ValueTree saved ("Processor");
        p.saveToValueTree (saved);
        EXPECT_EQ ((int) saved.getProperty ("min"), c.range.getStart()) << c.name;
        EXPECT_EQ ((int) saved.getProperty ("max"), c.range.getEnd()) << c.name;
        EXPECT_EQ ((int) saved.getProperty ("loopStart"), c.loop.getStart()) << c.name;
        EXPECT_EQ ((int) saved.getProperty ("loopEnd"), c.loop.getEnd()) << c.name;
        EXPECT_EQ (p.getConstrainedValue ("99999"), c.range.getEnd()) << c.name;
    }
}

} // namespace
} // namespace orvo
