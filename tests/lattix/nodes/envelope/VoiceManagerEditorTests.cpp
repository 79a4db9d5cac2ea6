/*
 * Exercises the panic button and the voice display of an editor that a voice manager node and a
 * silence killer node share. A click handled on the message thread leaves a request in the node,
 * and the next processed audio turns it into one reset call for all voices on the resetter behind
 * the voice handler. The tests record these calls, run the message loop by hand so that posted
 * clicks arrive, and poll the editor through its timer callback. Later tests repeat this inside
 * whole networks, while no voice plays, and beside a second thread that renders or prepares.
 */
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "lattix/nodes/envelope/SilentKillerNode.h"
#include "lattix/nodes/envelope/VoiceManagerEditor.h"
#include "lattix/nodes/envelope/VoiceManagerNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace voice_manager_editor_tests
{
// Records each reset as a pair of the all-voices flag and the voice index. It reports one active
// voice, so that a panic has something to end; the derived recorders below replace that count with
// one the test can set.
struct CallRecorder  : public kurn::Types::VoiceResetter
{
    void onVoiceReset (bool allVoices, int voiceIndex) override     { calls.add ({ allVoices, voiceIndex }); }
    int getNumActiveVoices() const override                         { return 1; }
    bool shouldResetVoices() const override                         { return true; }

    juce::Array<std::pair<bool, int>> calls;
};
} // namespace voice_manager_editor_tests

using namespace voice_manager_editor_tests;

TEST (VoiceManagerEditor, PanicEndsEveryVoiceFromTheNextAudioCallbackOnly)
{
    // Components and posted clicks need JUCE's message manager. Declared first, this object is
    // destroyed last, after the editor.
    const juce::ScopedJuceInitialiser_GUI gui;

    VoiceIndexHandler handler (true);
    CallRecorder resetter;
    handler.setVoiceResetter (&resetter);

    envelope::voice_manager node;
    // The node reaches the resetter through the handler it gets here. The handler is declared
    // before the node and so outlives it.
    node.prepare ({ 44100.0, 64, 2, &handler });

    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto creator = factory->getCreator ("envelope.voice_manager");
    ASSERT_NE (creator, nullptr);

    // The caller owns the component that the creator returns; the cast below merely looks at it as
    // the editor type.
    std::unique_ptr<juce::Component> c (creator (&node, nullptr));
    auto* editor = dynamic_cast<envelope::voice_manager_editor*> (c.get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 256);
    EXPECT_EQ (editor->getHeight(), 42);
    EXPECT_EQ (editor->getPanicButton().getTooltip(), juce::String ("Send a reset message for all active voices"));
    EXPECT_TRUE (editor->getLocalBounds().contains (editor->getPanicButton().getBounds()));

    editor->getPanicButton().triggerClick();
    // triggerClick posts a message and returns, so the click is handled while this loop runs for
    // up to 20 ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (resetter.calls.isEmpty()) << "the click itself never calls the resetter";

    float left[64] = {}, right[64] = {};
    float* channels[] = { left, right };
    BlockData d { channels, nullptr, 64, 0, 2 };

    // The block takes up the request and calls the resetter from inside process. The index is -1
    // because no single voice is meant.
    node.process (d);
    ASSERT_EQ (resetter.calls.size(), 1);
    EXPECT_TRUE (resetter.calls[0].first) << "every voice";
    EXPECT_EQ (resetter.calls[0].second, -1);

    // Frames and blocks are separate ways into the node, so both run again to show that the first
    // block used the request up.
    float frame = 0.0f;
    node.processMonoFrame (frame);
    node.process (d);
    EXPECT_EQ (resetter.calls.size(), 1) << "one click, one reset";
}

TEST (VoiceManagerEditor, APanicAfterTheNodeHasGoneDoesNothing)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    auto node = std::make_unique<envelope::voice_manager>();
    // The editor outlives its node here. Nothing is compared afterwards: the test passes if
    // handling the click copes with the node being gone.
    envelope::voice_manager_editor editor (node.get());
    node.reset();

    editor.getPanicButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (VoiceManagerEditor, ShowsTheActiveVoicesOrTheHintWithoutAResetter)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    struct CountingResetter  : public CallRecorder
    {
        // Read again at each poll, so a test can change the count between two timer callbacks.
        int getNumActiveVoices() const override     { return count; }
        int count = 0;
    };

    VoiceIndexHandler handler (true);
    CountingResetter resetter;

    envelope::voice_manager node;
    node.prepare ({ 44100.0, 64, 2, &handler });
    envelope::voice_manager_editor editor (&node);
    EXPECT_EQ (editor.getPanicButton().getBounds(), juce::Rectangle<int> (4, 4, 24, 24));

    // Called directly, so the test does not have to wait for a timer. No resetter is connected
    // yet, which selects the hint.
    editor.timerCallback();
    EXPECT_EQ (editor.getText(), juce::String ("    Add a LattixVoiceKillerEnvelope."));

    // The resetter arrives after the editor was built, so the next poll has to find it through the
    // handler.
    handler.setVoiceResetter (&resetter);
    struct Case { int count; const char* text; float idleAlpha; };

    // 1 is the count that takes the singular, and a count of 0 dims the text from 0.6 to 0.4.
    for (const auto c : { Case { 0, "0 active voices", 0.4f }, Case { 1, "1 active voice", 0.6f }, Case { 3, "3 active voices", 0.6f } })
    {
        resetter.count = c.count;
        editor.timerCallback();
        EXPECT_EQ (editor.getText(), juce::String (c.text));
        EXPECT_FLOAT_EQ (editor.getTextAlpha (false, false), c.idleAlpha);
        // The two flags together add 0.2 to the idle value: 0.4 becomes 0.6 and 0.6 becomes 0.8.
        EXPECT_FLOAT_EQ (editor.getTextAlpha (true, true), c.idleAlpha + 0.2f);
    }

    // the text is drawn in white over the dark background, inside the top 32 px only
    juce::Image img (juce::Image::ARGB, 256, 42, true);
    {
        // The graphics object ends with this scope, so the drawing is complete before pixels are
        // read.
        juce::Graphics g (img);
        editor.paint (g);
    }

    // The last poll saw three voices, so the text is painted at the brighter alpha of 0.6. The
    // threshold of 0.4 tells its pixels from the dark background.
    int bright = 0;

    for (int y = 0; y < 32; ++y)
        for (int x = 60; x < 200; ++x)
            bright += img.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;

    EXPECT_GT (bright, 20);
    // The image started out transparent, so an alpha of 0 means that paint left row 38 alone. The
    // bar covers rows 0 to 31, and rows 32 to 41 stay free.
    EXPECT_EQ (img.getPixelAt (128, 38).getAlpha(), 0) << "10 px stay free at the bottom";
}

TEST (VoiceManagerEditor, ThePanicButtonIsTheIconInTheLeftSquare)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    envelope::voice_manager node;
    envelope::voice_manager_editor editor (&node, nullptr);

    auto& button = editor.getPanicButton();
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (4, 4, 24, 24));
    EXPECT_NE (dynamic_cast<orvo::OrvoShapeButton*> (&button), nullptr);
    EXPECT_FALSE (envelope::voice_manager_editor::Icons().createPath ("panic").isEmpty());

    // the icon is drawn in the button's square
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        juce::Graphics g (image);
        // The button paints in its own coordinates, so the icon lands at 0, 0 in the image and not
        // at the button's position of 4, 4. The scan below therefore starts at 0.
        button.paintEntireComponent (g, false);
    }

    int drawn = 0;

    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    // The square has 576 pixels; more than 100 of them with some alpha rule out an empty or barely
    // visible icon.
    EXPECT_GT (drawn, 100);
}

// The silence killer shows the voice manager's editor in either voice count, and its panic
// button ends every voice from the node's next block, as the voice manager's does.
TEST (VoiceManagerEditor, TheSilenceKillerShowsItAndItsPanicEndsEveryVoice)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // The factories have to be registered before a network can create a node from its path.
    NodeLibrary::registerFactories();

    for (const bool poly : { false, true })
    {
        SCOPED_TRACE (poly ? "poly" : "mono");
        nettest::TestNetworkHolder holder (poly);
        auto* network = holder.getOrCreate ("net");
        auto* node = dynamic_cast<WrapperNode*> (network->createFromValueTree (poly, nettest::makeNode ("envelope.silent_killer", "k"), true));
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->isPolyphonic(), poly);

        std::unique_ptr<juce::Component> c (node->makeExtraComponent());
        auto* editor = dynamic_cast<envelope::voice_manager_editor*> (c.get());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 256, 42));
    }

    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto creator = factory->getCreator ("envelope.silent_killer");
    ASSERT_NE (creator, nullptr);

    // Generic, because the two voice counts are different types. Each call has its own handler and
    // resetter, so the resets of one form cannot be counted for the other.
    const auto panicThenProcess = [&] (auto& killer)
    {
        VoiceIndexHandler handler (true);
        CallRecorder resetter;
        handler.setVoiceResetter (&resetter);
        killer.prepare ({ 44100.0, 64, 2, &handler });

        // the node hands its editor its mothernode part
        std::unique_ptr<juce::Component> c (creator (static_cast<mothernode*> (&killer), nullptr));
        auto* editor = dynamic_cast<envelope::voice_manager_editor*> (c.get());

        // GoogleTest's ASSERT macros need a function that returns void, so a wrong editor is
        // reported by a pair that cannot equal the expected one.
        if (editor == nullptr)
            return juce::Array<std::pair<bool, int>> { { false, -100 } };

        editor->getPanicButton().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_TRUE (resetter.calls.isEmpty()) << "the click itself never calls the resetter";

        // a loud block: the silence test alone ends nothing
        float left[64], right[64];
        juce::FloatVectorOperations::fill (left, 0.5f, 64);
        juce::FloatVectorOperations::fill (right, 0.5f, 64);
        float* channels[] = { left, right };
        BlockData d { channels, nullptr, 64, 0, 2 };
        // The first block takes up the request, and the second would record another pair if the
        // request were still there.
        killer.process (d);
        killer.process (d);
        // Returned by value, as the resetter ends with this call.
        return resetter.calls;
    };

    envelope::silent_killer<1> mono;
    envelope::silent_killer<256> poly;
    // One entry is expected, for all voices. A missing reset, a repeated one or one for a single
    // voice each make the arrays differ.
    const juce::Array<std::pair<bool, int>> once { { true, -1 } };
    EXPECT_EQ (panicThenProcess (mono), once);
    EXPECT_EQ (panicThenProcess (poly), once);
}

// The panic of a silence killer in a playing network: at the root or in a frame container,
// in a mono and a polyphonic network, for blocks of 1, 13 and 4096 samples, one click ends
// every voice once with the voice index -1 (not the voice that happened to render).
TEST (VoiceManagerEditor, ThePanicOfASilenceKillerInAPlayingNetworkEndsEveryVoiceOnce)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();

    for (const bool poly : { false, true })
    {
        for (const bool inFrame : { false, true })
        {
            for (const int blockSize : { 1, 13, 4096 })
            {
                SCOPED_TRACE (juce::String (poly ? "poly" : "mono") + (inFrame ? ", frame" : ", root") + ", block " + juce::String (blockSize));

                // A new network for each combination, so no request or recorded call carries over
                // from the one before.
                nettest::TestNetworkHolder holder (poly);
                auto killer = nettest::makeNode ("envelope.silent_killer", "k");
                // The killer sits either directly in the chain, where it gets whole blocks, or
                // inside a frame container that hands it one stereo frame at a time.
                auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
                    inFrame ? nettest::makeNode ("container.frame2_block", "frame", { killer }) : killer })));
                ASSERT_NE (network, nullptr);

                CallRecorder resetter;
                network->getVoiceIndexHandler().setVoiceResetter (&resetter);
                network->setChannelCount (2);
                // Prepared for the largest block in the list; the blocks of 1 and 13 samples run
                // under the same preparation.
                network->prepareToPlay (44100.0, 4096);

                auto* node = dynamic_cast<WrapperNode*> (network->findNodeById ("k"));
                ASSERT_NE (node, nullptr);
                std::unique_ptr<juce::Component> c (node->makeExtraComponent());
                auto* editor = dynamic_cast<envelope::voice_manager_editor*> (c.get());
                ASSERT_NE (editor, nullptr);

                // a loud signal: the silence test ends nothing
                juce::AudioBuffer<float> buffer (2, blockSize);
                const auto render = [&]
                {
                    // The network works on the buffer in place, so it is filled again before each
                    // block to keep the signal loud.
                    for (int ch = 0; ch < 2; ++ch)
                        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, blockSize);

                    // Voice 5 is selected just for the duration of the call, like a voice that
                    // plays. A panic that took over the current index would be recorded with 5
                    // instead of -1.
                    network->getVoiceIndexHandler().setVoiceIndex (5);
                    network->process (buffer, nullptr, 0);
                    network->getVoiceIndexHandler().setVoiceIndex (-1);
                };

                // A block without a click comes first, to show that neither preparing nor
                // rendering causes a reset by itself.
                render();
                EXPECT_TRUE (resetter.calls.isEmpty());

                editor->getPanicButton().triggerClick();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

                // Three blocks follow the one click. In the frame container with 4096 samples each
                // that makes 12288 frames, and still just one of them may take up the request.
                for (int i = 0; i < 3; ++i)
                    render();

                // All calls go into one string, so a failure prints the whole sequence and shows
                // surplus calls as well as wrong indices.
                juce::String calls;

                for (auto [all, voice] : resetter.calls)
                    calls << (all ? "all " : "one ") << voice << "; ";

                EXPECT_EQ (calls, juce::String ("all -1; "));
            }
        }
    }
}

// A click while no voice plays (or with no resetter) has nothing to end: it must not linger
// until the next note renders and end that one.
TEST (VoiceManagerEditor, APanicWhileNoVoicePlaysDoesNotEndTheNextNote)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    struct CountingResetter  : public CallRecorder
    {
        int getNumActiveVoices() const override     { return count; }
        int count = 0;
    };

    for (const bool withResetter : { true, false })
    {
        SCOPED_TRACE (withResetter ? "idle resetter" : "no resetter");

        VoiceIndexHandler handler (true);
        CountingResetter resetter;

        // In the round without a resetter the handler has none at the time of the click. In the
        // other round there is one, but it counts 0 voices.
        if (withResetter)
            handler.setVoiceResetter (&resetter);

        envelope::silent_killer<256> node;
        node.prepare ({ 44100.0, 64, 2, &handler });
        envelope::voice_manager_editor editor (&node);

        editor.getPanicButton().triggerClick();
        // The click has to be handled here, while there is still nothing to end. If it arrived
        // after the changes below, it would be a valid panic for the new voice.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // later a note starts (and a resetter may be connected meanwhile) and its voice renders
        handler.setVoiceResetter (&resetter);
        // From here on one voice counts as active, so a request left over from the click would end
        // it in the block below.
        resetter.count = 1;

        float left[64], right[64];
        juce::FloatVectorOperations::fill (left, 0.5f, 64);
        juce::FloatVectorOperations::fill (right, 0.5f, 64);
        float* channels[] = { left, right };
        BlockData d { channels, nullptr, 64, 0, 2 };
        orvo::OrvoEvent noteOn (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);

        // The voice stays selected for both the note-on and its block, so the node handles them as
        // one playing voice.
        handler.setVoiceIndex (2);
        node.handleOrvoEvent (noteOn);
        node.process (d);
        handler.setVoiceIndex (-1);

        EXPECT_TRUE (resetter.calls.isEmpty()) << "the new note plays on";
    }
}

// The message thread clicks the panic of a silence killer while the audio thread renders its
// voices: every click reaches the resetter at most once, always for every voice.
TEST (VoiceManagerEditorConcurrency, PanicsClickedWhileVoicesRenderEndEveryVoiceAtMostOnceEach)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();

    nettest::TestNetworkHolder holder (true);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("container.frame2_block", "frame", { nettest::makeNode ("envelope.silent_killer", "k") }) })));
    ASSERT_NE (network, nullptr);

    CallRecorder resetter;
    network->getVoiceIndexHandler().setVoiceResetter (&resetter);
    network->setChannelCount (2);
    // The audio thread below renders blocks of this same length.
    network->prepareToPlay (44100.0, 13);

    std::unique_ptr<juce::Component> c (dynamic_cast<WrapperNode*> (network->findNodeById ("k"))->makeExtraComponent());
    auto* editor = dynamic_cast<envelope::voice_manager_editor*> (c.get());
    // The checks that can leave the test early stand before the thread starts: destroying a
    // std::thread that was not joined ends the program.
    ASSERT_NE (editor, nullptr);

    constexpr int numClicks = 200;
    std::atomic<bool> done { false };

    // Stands in for the audio thread. Four voices render in turn, so a request can be taken up
    // while any of the indices 0 to 3 is set, and it must still be passed on as -1.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 13);

        while (! done.load())
        {
            for (int voice = 0; voice < 4; ++voice)
            {
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 13);

                network->getVoiceIndexHandler().setVoiceIndex (voice);
                network->process (buffer, nullptr, 0);
                network->getVoiceIndexHandler().setVoiceIndex (-1);
            }
        }
    });

    for (int i = 0; i < numClicks; ++i)
    {
        editor->getPanicButton().triggerClick();
        // Runs the message loop for about 1 ms per click, so the clicks are handled on this thread
        // while the other one renders.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // let the last request through, then stop
    juce::Thread::sleep (20);
    done.store (true);
    // The recorder's list has no lock, so it is read only after the thread that fills it has
    // ended.
    audio.join();

    // The count is not exact, because a click may come before a block has taken up the previous
    // request. Any number from 1 to 200 passes.
    EXPECT_GE (resetter.calls.size(), 1);
    EXPECT_LE (resetter.calls.size(), numClicks);

    for (auto [all, voice] : resetter.calls)
        EXPECT_TRUE (all && voice == -1);
}

// A host may prepare the network on a thread of its own while the editor of a silence killer
// polls the voice count and takes clicks on the message thread (ThreadSanitizer showed the
// node's handler written and read unguarded).
TEST (VoiceManagerEditorConcurrency, TheEditorPollsWhileAnotherThreadPreparesTheNetwork)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();

    nettest::TestNetworkHolder holder (true);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
        nettest::makeNode ("envelope.silent_killer", "k") })));
    ASSERT_NE (network, nullptr);

    // Its constant count of one voice gives the final poll a known text.
    CallRecorder resetter;
    network->getVoiceIndexHandler().setVoiceResetter (&resetter);
    network->setChannelCount (2);

    std::unique_ptr<juce::Component> c (dynamic_cast<WrapperNode*> (network->findNodeById ("k"))->makeExtraComponent());
    auto* editor = dynamic_cast<envelope::voice_manager_editor*> (c.get());
    ASSERT_NE (editor, nullptr);

    std::atomic<bool> done { false };
    // Stands in for the host. The block size grows from 64 to 113, so each of the fifty
    // preparations differs from the one before.
    std::thread host ([&]
    {
        for (int i = 0; i < 50; ++i)
            network->prepareToPlay (44100.0, 64 + i);

        done.store (true);
    });

    // Polls and clicks go on for as long as the other thread prepares. The text is not compared in
    // here, since its value during a preparation is not fixed.
    while (! done.load())
    {
        editor->timerCallback();
        editor->getPanicButton().triggerClick();
    }

    host.join();
    // No other thread touches the network after the join, so this last poll shows that the editor
    // still reaches the resetter through the node once the preparations are over.
    editor->timerCallback();
    EXPECT_EQ (editor->getText(), juce::String ("1 active voice"));
}
