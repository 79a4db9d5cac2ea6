// A file player's settings, reloads and resets taken in on the audio thread, in the 256-voice
// form: what the setters left, a refresh told on a loader's thread and the re-arm every voice
// owes after it are all taken in where the voices render.
#include "lattix/nodes/core/FilePlayerNode.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

#include <thread>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace file_player_settings_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

TEST (FilePlayerSettingsRealtime, SettingsAndARefreshTakenInOnTheAudioThreadNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    juce::AudioBuffer<float> fileData (2, 2000);

    for (int i = 0; i < fileData.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            fileData.setSample (c, i, 0.3f * std::sin (0.05f * (float) i * (float) (c + 1)));

    orvo::MultiChannelAudioBuffer::Ptr file { new orvo::MultiChannelAudioBuffer() };
    file->loadBuffer (fileData, 44100.0, { 100, 1500 });

    lattix::VoiceIndexHandler handler (true);
    lattix::core::file_player<256> node;
    lattix::parameter::data::List parameters;
    node.createParameters (parameters);
    node.prepare ({ 44100.0, 512, 2, &handler });
    node.setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);

    const auto set = [&] (const char* name, double v)
    {
        for (auto& p : parameters)
            if (p.id == name)
                p.callback.call (v);
    };

    juce::AudioBuffer<float> block (2, 512);
    RenderThread thread;
    RealtimeCounts counts;
    bool heard = false;

    for (int round = 0; round < 3; ++round)
    {
        // a reload told on the loader's thread, and settings for all voices on another
        {
            orvo::SpinReadWriteLock::ScopedWriteLock wl (file->getDataLock());
            node.setExternalData (kurn::ExternalData::DataType::AudioFile, file.get(), 0);
        }

        std::thread setter ([&]
        {
            const lattix::VoiceIndexHandler::ScopedRenderingThread allVoices (&handler);
            set ("FreqRatio", 0.75);
            set ("Gate", 0.0);
            set ("Gate", 1.0);
            set ("PlaybackMode", (double) (round % 2));
        });

        setter.join();

        thread.run ([&]
        {
            RealtimeWatch watch;

            for (int voice : { 3, 7, 255, 3 })
            {
                handler.setVoiceIndex (voice);
                block.clear();
                float* ch[2] = { block.getWritePointer (0), block.getWritePointer (1) };
                lattix::BlockData d { ch, nullptr, 512, 0, 2 };
                node.process (d);
                heard = heard || block.getMagnitude (0, 512) > 0.01f;

                set ("Gate", 1.0);
                node.reset();

                for (int i = 0; i < 64; ++i)
                    node.processStereoFrame (ch[0][i], ch[1][i]);
            }

            counts += watch.getCounts();
        });
    }

    EXPECT_TRUE (heard) << "the voices play after the reloads";
    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    RealtimeWatch::forgetCallSites();
}
} // namespace file_player_settings_guard
