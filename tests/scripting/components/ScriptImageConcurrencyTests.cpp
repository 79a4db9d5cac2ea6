#include "scripting/components/ScriptImage.h"

#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo::testing
{

// The script thread reloads and re-blends the image while the view asks for it on the
// message thread: every image handed out is whole, the loaded one or its blend. (The
// placeholder reads the size from the property tree, which is guarded like every property.)
TEST (ScriptImageConcurrency, TheViewReadsTheImageWhileTheScriptReplacesIt)
{
    juce::TemporaryFile file (".png");

    {
        juce::Image green (juce::Image::ARGB, 30, 10, true);
        green.clear (green.getBounds(), juce::Colours::green);
        juce::FileOutputStream out (file.getFile());
        juce::PNGImageFormat().writeImageToStream (green, out);
    }

    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("const var I = Content.addImage (\"I\", 0, 0);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* image = dynamic_cast<ScriptingApi::Content::ScriptImage*> (s.script->getContent()->getComponentById ("I"));
    ASSERT_NE (image, nullptr);

    const auto path = file.getFile().getFullPathName();
    image->setImageFile (path);
    image->setScriptObjectPropertyWithChangeMessage ("blendMode", "Multiply", false);
    ASSERT_EQ (image->getImage().getWidth(), 30);

    std::atomic<bool> stop { false };
    std::atomic<int> numReads { 0 };

    std::thread viewer ([&]
    {
        while (! stop.load())
        {
            const auto shown = image->getImage();
            EXPECT_TRUE (shown.isValid());
            EXPECT_EQ (shown.getWidth(), 30);
            ++numReads;
        }
    });

    const char* modes[] = { "Normal", "Multiply", "Screen", "Normal" };

    for (int i = 0; i < 200; ++i)
    {
        image->setImageFile (path);
        image->setScriptObjectPropertyWithChangeMessage ("blendMode", modes[i % 4], false);
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    while (numReads.load() < 50 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    stop.store (true);
    viewer.join();
    EXPECT_GE (numReads.load(), 50);
}

} // namespace orvo::testing
