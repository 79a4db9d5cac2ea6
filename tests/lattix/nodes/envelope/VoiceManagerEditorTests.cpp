#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/envelope/VoiceManagerEditor.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

// A named namespace: the area's test sources are compiled together.
namespace voice_manager_editor_tests
{
struct CountingResetter  : public kurn::Types::VoiceResetter
{
    void onVoiceReset (bool allVoices, int voiceIndex) override    { lastAll = allVoices; lastVoice = voiceIndex; ++calls; }
    int getNumActiveVoices() const override                         { return numActive; }
    bool shouldResetVoices() const override                         { return true; }

    int numActive = 0, calls = 0, lastVoice = 99;
    bool lastAll = false;
};
} // namespace voice_manager_editor_tests

using namespace voice_manager_editor_tests;

TEST (VoiceManagerEditor, ShowsTheResettersVoiceCountOrTheHintAndPanicEndsEveryVoice)
{
    NodeLibrary::registerFactories();

    for (auto path : { "envelope.voice_manager", "envelope.silent_killer" })
    {
        SCOPED_TRACE (path);
        nettest::TestNetworkHolder holder (true);
        auto* network = holder.getOrCreate ("net");
        auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (true, nettest::makeNode (path, "v"), true));
        ASSERT_NE (node, nullptr);

        std::unique_ptr<envelope::voice_manager_base::editor> e (dynamic_cast<envelope::voice_manager_base::editor*> (node->makeExtraComponent()));
        ASSERT_NE (e, nullptr) << "the editor table makes the editor for the path";
        EXPECT_EQ (e->getWidth(), envelope::voice_manager_base::editor::defaultWidth);
        EXPECT_EQ (e->getHeight(), envelope::voice_manager_base::editor::defaultHeight);
        EXPECT_EQ (e->getText(), "    Add a LattixVoiceKillerEnvelope.") << "a node not yet prepared has no resetter";

        VoiceIndexHandler handler (true);
        CountingResetter resetter;
        handler.setVoiceResetter (&resetter);
        static_cast<envelope::voice_manager_base*> (node->getEditedObjectPtr())->prepare ({ 44100.0, 512, 2, &handler });

        struct Case { int numActive; const char* text; };

        for (auto c : { Case { 0, "0 active voices" }, Case { 1, "1 active voice" }, Case { 7, "7 active voices" } })
        {
            resetter.numActive = c.numActive;
            e->update();
            EXPECT_EQ (e->getText(), c.text);
        }

        // active voices make the background brighter
        EXPECT_FLOAT_EQ (e->getBackgroundAlpha (false, false), 0.6f);
        EXPECT_FLOAT_EQ (e->getBackgroundAlpha (true, true), 0.8f);
        resetter.numActive = 0;
        e->update();
        EXPECT_FLOAT_EQ (e->getBackgroundAlpha (false, false), 0.4f);
        EXPECT_FLOAT_EQ (e->getBackgroundAlpha (true, false), 0.5f);

        e->panicButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (resetter.calls, 1);
        EXPECT_TRUE (resetter.lastAll);
        EXPECT_EQ (resetter.lastVoice, -1);

        // the paint: white at 0.4 opacity over black inside, nothing in the corner
        juce::Image image (juce::Image::ARGB, e->getWidth(), e->getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            e->paintEntireComponent (g, false);
        }

        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::black);
        EXPECT_NEAR (image.getPixelAt (e->getWidth() / 2, 4).getBrightness(), 0.4f, 0.02f);

        handler.setVoiceResetter (nullptr);
        e->update();
        EXPECT_EQ (e->getText(), "    Add a LattixVoiceKillerEnvelope.");
    }
}
