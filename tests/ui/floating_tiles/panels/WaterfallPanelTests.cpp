/*
 * Checks the waterfall display of a wavetable synthesiser, from the panel that loads it through a
 * JSON layout down to the paths it draws. On each tick the component asks its data source for a
 * sound and a position, rebuilds its paths when the sound changes and marks the table being
 * played. The tests drive this by calling timerCallback() directly and by swapping the data source
 * or the synth's sounds. Further tests cover tiny sizes, non-finite samples, malformed files,
 * removal of the synth and sounds replaced from another thread. The last groups build the
 * component without a panel and record the look-and-feel calls it makes.
 */
#include "ui/floating_tiles/panels/WaterfallComponent.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "tests/engine/modules/synths/wavetable/WavetableTestData.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"

#include <atomic>
#include <thread>

namespace orvo::testing
{
namespace
{
using namespace wavetable_test_data;

/** A wavetable synthesiser with a sound of four sine tables of rising level. */
struct WaterfallFixture  : public PanelFixture
{
    // Adds the synth to the processor's main chain and prepares it before loading the tables. The
    // chain's handler takes the synth, so the fixture keeps a plain pointer and never deletes it.
    WaterfallFixture()
    {
        synth = new WavetableSynth (&processor, "Wavetable", 4);
        processor.getMainSynthChain()->getHandler()->add (synth, nullptr);
        synth->prepareToPlay (48000.0, 512);
        loadTables ([] (int t, int i) { return scaledSine (4, 256, t, i); });
    }

    // Replaces the synth's sounds with a single set of four tables of 256 samples, where f gives
    // the sample for a table and a position. With one set, the synth has a sound at index 0 only.
    void loadTables (const TableFunction& f)
    {
        synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (4, 256, 60, 0, 127, f) }));
    }

    // Loads the panel through the tile, as a stored layout would, and finds the synth by its id
    // "Wavetable". Returns nullptr if the panel or its content has another type. The tile owns
    // both, so the pointers last until the next setContent() or until the content is replaced.
    WaterfallComponent* loadPanel()
    {
        tile.setContent (objectWith (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable"})"));
        panel = dynamic_cast<WaterfallComponent::Panel*> (tile.getContent());
        return panel != nullptr ? dynamic_cast<WaterfallComponent*> (panel->getContent()) : nullptr;
    }

    // Tests that remove the synth set this to nullptr, so that nothing uses the pointer after its
    // deletion.
    WavetableSynth* synth = nullptr;
    WaterfallComponent::Panel* panel = nullptr;
};

using WaterfallPanel = WaterfallFixture;

/** The number of pixels that differ from the colour. */
int countPixelsOtherThan (const juce::Image& image, juce::Colour c)
{
    int n = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y) != c ? 1 : 0;

    return n;
}
} // namespace

TEST_F (WaterfallPanel, ShowsOneFittedPathPerDisplayedTableOfTheSynthsSound)
{
    auto* waterfall = loadPanel();
    ASSERT_NE (waterfall, nullptr);
    ASSERT_NE (synth->getWavetableSound (0), nullptr);
    EXPECT_EQ (waterfall->getSound(), synth->getWavetableSound (0));

    waterfall->setSize (300, 200);
    // The number of paths follows the display setting and not the four tables of the sound; paths
    // between tables are blended.
    ASSERT_EQ (waterfall->getNumPaths(), waterfall->numDisplayTables);

    // The half pixel is a tolerance for rounding in the fit.
    const auto area = waterfall->getLocalBounds().toFloat().reduced (waterfall->margin).expanded (0.5f);
    juce::Rectangle<float> stack;

    for (int i = 0; i < waterfall->getNumPaths(); ++i)
    {
        const auto b = waterfall->getPath (i).getBounds();
        EXPECT_TRUE (area.contains (b)) << i;
        // Starts from the first path's bounds, because a union with the default rectangle would
        // pull in the origin.
        stack = i == 0 ? b : stack.getUnion (b);
    }

    // Besides staying inside the area, the stack as a whole has to fill it in both directions.
    EXPECT_NEAR (stack.getWidth(), area.getWidth(), 2.0f);
    EXPECT_NEAR (stack.getHeight(), area.getHeight(), 2.0f);

    // The panel's colours: an opaque dark background, the played table in white.
    EXPECT_TRUE (waterfall->isOpaque());
    EXPECT_EQ (paintToImage (*waterfall).getPixelAt (1, 1).getARGB(), 0xff222222u);
}

TEST_F (WaterfallPanel, SilentTablesGiveNoPathsAndTheEmptyNotice)
{
    // The silent tables replace the fixture's sines before the panel is loaded, so it never sees
    // the others.
    loadTables ([] (int, int) { return 0.0f; });
    auto* waterfall = loadPanel();
    ASSERT_NE (waterfall, nullptr);
    waterfall->setSize (300, 200);

    EXPECT_EQ (waterfall->getNumPaths(), 0);

    // Only the notice's text differs from the background.
    const auto image = paintToImage (*waterfall);
    // The shape of the text depends on the font, so a rough minimum of 20 pixels stands for
    // "something is written". The top 60 rows have to stay plain, which also rules out a leftover
    // path there.
    EXPECT_GT (countPixelsOtherThan (image, juce::Colour (0xff222222)), 20);
    EXPECT_EQ (countPixelsOtherThan (image.getClippedImage ({ 0, 0, 300, 60 }), juce::Colour (0xff222222)), 0);
}

TEST_F (WaterfallPanel, EachTickFollowsThePlayedTableAndANewSound)
{
    auto* waterfall = loadPanel();
    ASSERT_NE (waterfall, nullptr);
    waterfall->setSize (300, 200);

    float position = 1.0f;
    WavetableSound::Ptr sound = waterfall->getSound();
    // The lambda captures position and sound by reference, so the assignments below decide what
    // the next tick reads.
    waterfall->setDataSource ([&] { return WaterfallComponent::DisplayData { position, sound }; });

    waterfall->timerCallback();
    // Position 1 is the last path and position 0 the first, whatever the number of paths.
    EXPECT_EQ (waterfall->getCurrentIndex(), waterfall->getNumPaths() - 1);

    position = 0.0f;
    waterfall->timerCallback();
    EXPECT_EQ (waterfall->getCurrentIndex(), 0);

    // A source without a sound makes the tick drop the old sound and its paths together, so no
    // outline of a missing sound remains.
    sound = nullptr;
    waterfall->timerCallback();
    EXPECT_EQ (waterfall->getSound(), nullptr);
    EXPECT_EQ (waterfall->getNumPaths(), 0);
}

TEST_F (WaterfallPanel, TheDataSourceAnswersNothingOnceTheSynthIsGone)
{
    auto source = WaterfallComponent::Panel::createDataSource (synth, 0);
    EXPECT_EQ (source().sound.get(), synth->getWavetableSound (0));

    // The removal is asynchronous: the callback takes the synth out of its chain later, and the
    // deletion follows while the message loop runs.
    processor.removeProcessorAsync (synth, [this] (Processor* p)
    {
        processor.getMainSynthChain()->getHandler()->remove (p, false);
        return SafeFunctionCall::OK;
    });
    synth = nullptr;
    runMessageLoopFor (50);

    // The source was made while the synth existed and is called after its deletion, so it may not
    // rely on a plain pointer. It answers with no sound and position 0.
    const auto data = source();
    EXPECT_EQ (data.sound, nullptr);
    EXPECT_EQ (data.position, 0.0f);
}

TEST_F (WaterfallPanel, DeletingTheSynthEmptiesThePanel)
{
    ASSERT_NE (loadPanel(), nullptr);

    processor.removeProcessorAsync (synth, [this] (Processor* p)
    {
        processor.getMainSynthChain()->getHandler()->remove (p, false);
        return SafeFunctionCall::OK;
    });
    synth = nullptr;

    // The panel itself outlives the synth and drops just its content, which is why the condition
    // can keep reading it. The wait is bounded, so a panel that never reacts fails the test
    // instead of hanging it.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return panel->getContent() == nullptr; }, 2000));
    EXPECT_EQ (panel->getCurrentProcessor(), nullptr);
}

TEST_F (WaterfallPanel, OnlyAudioFilesAreTakenAndTheyBecomeTheSynthsAudioFile)
{
    auto* waterfall = loadPanel();
    ASSERT_NE (waterfall, nullptr);

    juce::TemporaryFile wav (".wav");
    {
        juce::WavAudioFormat format;
        // release() hands the output stream to the writer, which deletes it. The writer is
        // destroyed at the end of this scope, which completes the header, so the file is a
        // finished WAV before it is dropped.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wav.getFile().createOutputStream().release(),
                                                                                 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> b (1, 480);
        b.clear();
        writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    struct Case { juce::String file; bool enabled; bool taken; };
    const Case cases[] = {
        { "/tmp/notes.txt", true, false },
        { wav.getFile().getFullPathName(), false, false },
        { wav.getFile().getFullPathName(), true, true },
    };

    // The same WAV file is refused while the component is disabled and taken once it is enabled,
    // so both the file type and the enabled state count.
    for (const auto& c : cases)
    {
        waterfall->setEnabled (c.enabled);
        EXPECT_EQ (waterfall->isInterestedInFileDrag ({ c.file }), c.taken) << c.file;
    }

    waterfall->setEnabled (true);
    // filesDropped() is called without asking isInterestedInFileDrag() first, so it has to ignore
    // a wrong type by itself.
    waterfall->filesDropped ({ "/tmp/notes.txt" }, 0, 0);
    EXPECT_TRUE (synth->getAudioFile().toBase64String().isEmpty());

    waterfall->filesDropped ({ wav.getFile().getFullPathName() }, 0, 0);
    EXPECT_TRUE (synth->getAudioFile().toBase64String().isNotEmpty());
    // The synth's audio file refers to the dropped file by name.
    EXPECT_TRUE (synth->getAudioFile().toBase64String().contains (wav.getFile().getFileNameWithoutExtension()));
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (WaterfallPanel, AnIndexWithoutASoundShowsTheEmptyNotice)
{
    // The index comes from the layout; the synth may have fewer sets, or none at all.
    struct Case { int index; bool clearSounds; };
    // The order matters: clearing the sounds is not undone, so the two cases that need the loaded
    // sound come first. That sound has index 0, so 5 and 1 are both out of range; after the
    // clearing even 0 is.
    const Case cases[] = { { 5, false }, { 1, false }, { 0, true }, { 3, true } };

    for (const auto& c : cases)
    {
        // A tree without any sets removes all sounds from the synth.
        if (c.clearSounds)
            synth->loadWavetableFromValueTree (juce::ValueTree ("wavetableData"));

        tile.setContent (objectWith (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": )"
                                     + juce::String (c.index) + "}"));
        panel = dynamic_cast<WaterfallComponent::Panel*> (tile.getContent());
        ASSERT_NE (panel, nullptr) << c.index;
        auto* waterfall = dynamic_cast<WaterfallComponent*> (panel->getContent());
        ASSERT_NE (waterfall, nullptr) << c.index;

        waterfall->setSize (200, 100);
        // The tick asks the source again, so the missing sound has to be handled there as well as
        // while loading.
        waterfall->timerCallback();
        EXPECT_EQ (waterfall->getSound(), nullptr) << c.index;
        EXPECT_EQ (waterfall->getNumPaths(), 0) << c.index;

        // The source on its own gives the same answer, without a component around it.
        const auto source = WaterfallComponent::Panel::createDataSource (synth, c.index);
        EXPECT_EQ (source().sound, nullptr) << c.index;
    }
}

TEST_F (WaterfallPanel, AMalformedAudioFileDroppedOnItIsReadWithoutHarm)
{
    auto* waterfall = loadPanel();
    ASSERT_NE (waterfall, nullptr);

    juce::TemporaryFile broken (".wav");
    // Begins like a WAV file, but the size field after "RIFF" claims about 2.1 billion bytes and
    // no valid format chunk follows. A reader that trusted the size would run far past the end.
    ASSERT_TRUE (broken.getFile().replaceWithText ("RIFF\x7f\x7f\x7f\x7fWAVEfmt garbage that is no audio"));

    juce::TemporaryFile empty (".aiff");
    ASSERT_TRUE (empty.getFile().create());

    for (const auto* file : { &broken, &empty })
    {
        // A broken or empty file is still accepted for dragging, so the problem shows up only when
        // the drop reads it.
        ASSERT_TRUE (waterfall->isInterestedInFileDrag ({ file->getFile().getFullPathName() }));
        waterfall->filesDropped ({ file->getFile().getFullPathName() }, 0, 0);
        // Lets work that the drop has queued run before the next file arrives.
        runMessageLoopFor (20);
    }

    // The display goes on from whatever the synth holds now.
    waterfall->setSize (200, 100);
    waterfall->timerCallback();
    const auto image = paintToImage (*waterfall);
    // Getting this far is the main check; the width only shows that a full picture was made.
    EXPECT_EQ (image.getWidth(), 200);
}

} // namespace orvo::testing

namespace orvo::testing
{
namespace
{
using WaterfallPanelConcurrency = WaterfallFixture;
}

TEST_F (WaterfallPanelConcurrency, TheWaterfallTicksWhileTheLoadingThreadReplacesTheSounds)
{
    auto* waterfall = loadPanel();
    ASSERT_NE (waterfall, nullptr);
    waterfall->setSize (120, 60);

    // Shared between the two threads, hence atomic.
    std::atomic<bool> done { false };

    std::thread loader ([&]
    {
        // A sound of one set, none at all, a sound of two sets: the list grows and shrinks.
        for (int round = 0; round < 60; ++round)
        {
            // Rounds 1, 4, 7 and so on remove all sounds, and the others load two sets. The last
            // round is 59, and 59 % 3 = 2, so the loader ends with two sets present.
            if (round % 3 == 1)
                synth->loadWavetableFromValueTree (juce::ValueTree ("wavetableData"));
            else
                synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (2, 64, 60, 0, 63, [] (int t, int i) { return scaledSine (2, 64, t, i); }),
                                                                    makeSet (2, 64, 72, 64, 127, [] (int t, int i) { return scaledSine (2, 64, t, i); }) }));
        }

        done = true;
    });

    // Index 1 exists only while two sets are loaded, so this source meets both a valid and a
    // missing sound during the loop.
    const auto source = WaterfallComponent::Panel::createDataSource (synth, 1);

    // Ticks without pause until the loader is finished, so that reads and replacements overlap as
    // often as possible.
    while (! done)
    {
        waterfall->timerCallback();
        juce::ignoreUnused (source());
    }

    // Joining comes before the final tick: from here on the list no longer changes, so the
    // component and the synth can be compared.
    loader.join();
    waterfall->timerCallback();
    EXPECT_EQ (waterfall->getSound(), synth->getWavetableSoundForDisplay (0).get());
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (WaterfallPanel, SizesSmallerThanItsMarginPaintWithFinitePaths)
{
    auto* waterfall = loadPanel();
    ASSERT_NE (waterfall, nullptr);

    // Subtracting the margins from these sizes can leave a zero or negative width or height.
    // Scaling into such an area must not yield infinite or NaN coordinates.
    for (const auto& [w, h] : { std::pair { 0, 0 }, { 1, 1 }, { 10, 10 }, { 11, 3 }, { 200, 0 } })
    {
        waterfall->setSize (w, h);
        waterfall->timerCallback();
        // The image has a size of its own, because a component of 0 by 0 could not supply one.
        juce::Image image (juce::Image::ARGB, 8, 8, true);
        juce::Graphics g (image);
        waterfall->paintEntireComponent (g, true);

        for (int i = 0; i < waterfall->getNumPaths(); ++i)
            EXPECT_TRUE (waterfall->getPath (i).getBounds().isFinite()) << w << "x" << h;
    }

    // A normal size brings the paths back, so a degenerate one leaves no lasting state behind.
    waterfall->setSize (200, 100);
    EXPECT_GT (waterfall->getNumPaths(), 0);
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (WaterfallPanel, TablesHoldingNotANumberPaintWithoutHarm)
{
    // A wavetable rendered from a broken source may carry NaN or infinite samples.
    const TableFunction broken[] = {
        [] (int t, int i) { return i == 17 ? std::numeric_limits<float>::quiet_NaN() : scaledSine (4, 256, t, i); },
        [] (int t, int i) { return t == 2 ? std::numeric_limits<float>::infinity() : scaledSine (4, 256, t, i); },
        [] (int, int) { return std::numeric_limits<float>::quiet_NaN(); },
    };

    // The three sources are a single NaN in each table, one table that is infinite throughout, and
    // nothing but NaN. A minimum or maximum taken over such samples may itself be unusable as a
    // scale.
    for (const auto& f : broken)
    {
        loadTables (f);
        // Loaded again for each source, since setContent() replaces the previous component.
        auto* waterfall = loadPanel();
        ASSERT_NE (waterfall, nullptr);
        waterfall->setSize (200, 100);
        waterfall->timerCallback();

        const auto image = paintToImage (*waterfall);
        // The corner lies in the margin, so any other colour there would mean that a bad
        // coordinate spread beyond the paths.
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff222222));
    }
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (WaterfallPanelConcurrency, WavetableDisplaysDrawWhileVoicesPlayAndTheLoadingThreadReplacesTheSets)
{
    // The audio thread publishes the set its newest voice plays; the displays copy from it
    // while the loading thread releases the sets it replaced.
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> numLoads { 0 };

    // Plays blocks as fast as it can. Rounds 0, 4 and 8 start notes 60, 64 and 68, and round 12 is
    // back at 60; two rounds after each start all notes are released. New voices therefore keep
    // picking up whichever set is current.
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer block (2, 256);
        int round = 0;

        while (running.load())
        {
            juce::MidiBuffer midi;

            if (round % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + round % 12, 0.8f), 0);
            else if (round % 4 == 2)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

            ++round;
            block.clear();
            processor.processBlock (block, midi);
        }
    });

    // Alternates between tables of 64 and 256 samples, so a display that combined the length of
    // one set with the data of another would read out of bounds.
    std::thread loader ([&]
    {
        for (int round = 0; round < 40 && running.load(); ++round)
        {
            const auto length = round % 2 == 0 ? 64 : 256;
            synth->loadWavetableFromValueTree (makeWavetable ({ makeSet (2, length, 60, 0, 127, [length] (int t, int i) { return scaledSine (2, length, t, i); }) }));
            ++numLoads;
            // Spreads the 40 loads over at least 80 milliseconds, so that displays are built and
            // painted in between.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    const char* layouts[] = {
        R"({"Type": "Waveform", "ProcessorId": "Wavetable"})",
        R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable"})",
    };

    // A limit of 20 seconds keeps a stalled loader from holding the test for ever; the count at
    // the end then fails.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 20000.0;

    while (numLoads.load() < 40 && juce::Time::getMillisecondCounterHiRes() < deadline)
    {
        for (const auto* json : layouts)
        {
            // Each pass replaces the panel, so displays are created and destroyed during the loads
            // as well as painted.
            tile.setContent (objectWith (json));

            if (auto* content = tile.getContent())
            {
                content->asComponent()->setSize (120, 60);

                if (auto* c = dynamic_cast<PanelWithProcessorConnection*> (content)->getContent())
                    juce::ignoreUnused (paintToImage (*c));
            }

            runMessageLoopFor (3);
        }
    }

    // Stops the audio loop, and also the loader if the deadline has passed. Both threads use
    // locals of this test by reference, so both have to be joined before it returns.
    running.store (false);
    loader.join();
    audio.join();
    EXPECT_EQ (numLoads.load(), 40);
}

} // namespace orvo::testing

//==============================================================================
namespace orvo::testing
{
namespace
{
/** Records each path call with the component's flags at the time. */
struct PathRecorder  : public juce::LookAndFeel_V4,
                       public WaterfallComponent::LookAndFeelMethods
{
    // Counts the call and still draws the default background, so paints that include the
    // background remain complete.
    void drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wc, bool isEmpty) override
    {
        ++backgrounds;
        WaterfallComponent::LookAndFeelMethods::drawWavetableBackground (g, wc, isEmpty);
    }

    // Draws nothing. The flags are read from the component during the call, because they describe
    // the path being drawn at that moment.
    void drawWavetablePath (juce::Graphics&, WaterfallComponent& wc, const juce::Path&, int tableIndex,
                            bool, int, int) override
    {
        calls.add ({ tableIndex, wc.isPrerendering(), wc.isHighlighted(), wc.isNeighbour() });
    }

    struct Call { int index; bool prerendering, highlighted, neighbour; };
    // Grows over several paints, so tests clear it before the paint they want to examine.
    juce::Array<Call> calls;
    int backgrounds = 0;
};

/** The y of each point a path draws to (its three starting points left out). */
juce::Array<float> lineYs (const juce::Path& p)
{
    // Collects line elements only: the sub-path starts are not samples and would shift the
    // indexes.
    juce::Array<float> ys;

    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo)
            ys.add (it.y1);

    return ys;
}
} // namespace

TEST_F (WaterfallPanel, PathsBetweenTablesBlendTheTwoNeighbours)
{
    WaterfallComponent wc (&processor, synth->getWavetableSound (0));
    // Without isometric factor and displacement the paths are not moved against each other, so
    // differences in y come from the samples alone.
    wc.isometricFactor = 0.0f;
    wc.setDisplacement ({ 0.0f, 0.0f });
    // Set before the size, because setSize() builds the paths from these fields.
    wc.numDisplayTables = 16;
    wc.setSize (266, 210);
    ASSERT_EQ (wc.getNumPaths(), 16);

    // Four tables under sixteen paths: path 4k shows table k, path 1 a quarter of the way to table 1.
    const auto t0 = lineYs (wc.getPath (0)), t1 = lineYs (wc.getPath (4)), blend = lineYs (wc.getPath (1));
    ASSERT_EQ (t0.size(), blend.size());

    // A quarter of the way through one sine period is its peak, where tables of different level
    // are furthest apart.
    const auto peak = t0.size() / 4;
    EXPECT_NE (t0[peak], t1[peak]);
    // Sixteen paths over four tables make four steps per table, so path 1 has a weight of 0.25 for
    // table 1.
    EXPECT_NEAR (blend[peak], t0[peak] + 0.25f * (t1[peak] - t0[peak]), 0.05f);

    // The step between points is the down-sampling factor.
    wc.downsamplingFactor = 4.0f;
    // The fields are plain variables, so changing one has no effect on the paths until they are
    // rebuilt. Half as many points result, as the step was 2 before.
    wc.rebuildPaths();
    EXPECT_NEAR ((float) lineYs (wc.getPath (0)).size(), (float) t0.size() / 2.0f, 2.0f);
}

TEST_F (WaterfallPanel, TheStoredPropertiesRestoreClampedAndStoreInTheirOrder)
{
    tile.setContent (objectWith (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "DownsamplingFactor": 100,
        "Displacement": [2, -3], "LineThickness": [4, 0.5], "NumDisplayTables": 8, "Margin": 7, "GainGamma": 2,
        "IsometricFactor": 0.25, "AlphaData": { "NeighbourGlow": 0.5, "SmoothRange": [0.8, 0.2], "PeakGain": 3 }})"));
    panel = dynamic_cast<WaterfallComponent::Panel*> (tile.getContent());
    ASSERT_NE (panel, nullptr);
    auto* wc = panel->getWaterfall();
    ASSERT_NE (wc, nullptr);

    // The layout asks for 100; the value is limited to 8.
    EXPECT_FLOAT_EQ (wc->downsamplingFactor, 8.0f);
    EXPECT_EQ (wc->getDisplacement(), juce::Point<float> (2.0f, -3.0f));
    EXPECT_EQ (wc->lineThickness, juce::Point<float> (4.0f, 0.5f));
    EXPECT_EQ (wc->numDisplayTables, 8);
    EXPECT_FLOAT_EQ (wc->margin, 7.0f);
    EXPECT_FLOAT_EQ (wc->gainGamma, 2.0f);
    EXPECT_FLOAT_EQ (wc->isometricFactor, 0.25f);
    EXPECT_FLOAT_EQ (wc->alphaData.neighbourGlow, 0.5f);
    // The layout gives [0.8, 0.2]; the ends are put in order, so the smaller one becomes the
    // minimum.
    EXPECT_FLOAT_EQ (wc->alphaData.smoothMin, 0.2f);
    EXPECT_FLOAT_EQ (wc->alphaData.smoothMax, 0.8f);
    EXPECT_FLOAT_EQ (wc->alphaData.peakGain, 3.0f);
    EXPECT_FLOAT_EQ (wc->alphaData.decay3D, 0.9f) << "keys left out keep their defaults";

    const auto stored = panel->storeToObject();
    const auto keys = keysOf (stored).joinIntoString (",");
    EXPECT_TRUE (keys.endsWith ("Displacement,LineThickness,IsometricFactor,AlphaData,NumDisplayTables,DownsamplingFactor,GainGamma,Margin")) << keys;
    // Storing writes the limited value, not the 100 that was read.
    EXPECT_EQ ((double) stored["DownsamplingFactor"], 8.0);
    EXPECT_EQ (juce::JSON::toString (stored["Displacement"], true), "[2.0, -3.0]");
    EXPECT_EQ ((double) stored["AlphaData"]["NeighbourGlow"], 0.5);

    // The panel's defaults differ from the component's own.
    panel->restoreFromObject (objectWith (R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable"})"));
    wc = panel->getWaterfall();
    ASSERT_NE (wc, nullptr);
    EXPECT_EQ (wc->numDisplayTables, 32);
    EXPECT_EQ (wc->getDisplacement(), juce::Point<float> (0.5f, -1.0f));
    EXPECT_FLOAT_EQ (wc->alphaData.peakGain, 1.0f);
    EXPECT_FLOAT_EQ (wc->isometricFactor, 0.0f);
}

TEST_F (WaterfallPanel, TheAlphaDataReadsOnlyWhatItsKeysCanHold)
{
    struct Case { const char* json; float smoothMin, smoothMax; int numHighlights; bool prerender; };
    // A range needs two numbers: one with a single entry or with a text is ignored as a whole and
    // leaves 0..1. The count 1e300 does not fit an int and is limited to 512.
    const Case cases[] = {
        { R"({"SmoothRange": [0.9, 0.1]})", 0.1f, 0.9f, 0, true },
        { R"({"SmoothRange": [0.5]})", 0.0f, 1.0f, 0, true },
        { R"({"SmoothRange": ["a", 1]})", 0.0f, 1.0f, 0, true },
        { R"({"NumHighlights": 4, "PrerenderBackground": false})", 0.0f, 1.0f, 4, false },
        { R"({"NumHighlights": 1e300})", 0.0f, 1.0f, 512, true },
    };

    for (const auto& c : cases)
    {
        // A new object for each case, so that values left at their defaults cannot come from the
        // case before.
        WaterfallComponent::AlphaData a;
        a.fromJSON (juce::JSON::parse (c.json));
        EXPECT_FLOAT_EQ (a.smoothMin, c.smoothMin) << c.json;
        EXPECT_FLOAT_EQ (a.smoothMax, c.smoothMax) << c.json;
        EXPECT_EQ (a.numHighlights, c.numHighlights) << c.json;
        EXPECT_EQ (a.prerenderBackground, c.prerender) << c.json;
    }

    WaterfallComponent::AlphaData a;
    a.highlightColour = juce::Colour (0x80ff0000);
    WaterfallComponent::AlphaData b;
    b.fromJSON (a.toJSON());
    EXPECT_EQ (b.highlightColour, a.highlightColour);
    // The colour is stored as a number. 0x80ff0000 is above the largest signed 32-bit value, so
    // either integer type is accepted.
    EXPECT_TRUE (a.toJSON()["HighlightColour"].isInt64() || a.toJSON()["HighlightColour"].isInt());
}

TEST_F (WaterfallPanel, TheGlowFallsWithTheDistanceFromThePlayedTable)
{
    WaterfallComponent::AlphaData a;
    EXPECT_EQ (a.getGlow (3, 3, 16), 0.0f) << "no glow without neighbour glow";

    a.neighbourGlow = 0.5f;
    EXPECT_EQ (a.getGlow (3, 3, 16), 1.0f);
    EXPECT_GT (a.getGlow (4, 3, 16), a.getGlow (8, 3, 16));
    // One step out of 16 gives x = 1 - 1/16 = 0.9375. The smooth step x * x * (3 - 2 * x) is about
    // 0.989, and half of that, about 0.494, is the glow.
    EXPECT_NEAR (a.getGlow (4, 3, 16), 0.5f * (1.0f - 1.0f / 16.0f) * (1.0f - 1.0f / 16.0f) * (3.0f - 2.0f * (1.0f - 1.0f / 16.0f)), 1e-5f);

    a.smoothMin = 0.9f;
    // Table 8 is five steps away: 1 - 5/16 = 0.6875, which is below the minimum of 0.9, so the
    // glow is exactly zero.
    EXPECT_EQ (a.getGlow (8, 3, 16), 0.0f) << "beyond the smooth range";
}

TEST_F (WaterfallPanel, WithoutNeighbourGlowOnlyThePlayedTableIsDrawnOverThePrerenderedStack)
{
    WaterfallComponent wc (&processor, synth->getWavetableSound (0));
    PathRecorder recorder;
    // Set before the size, because setSize() already renders the background image, and those calls
    // are to be recorded too.
    wc.setLookAndFeel (&recorder);
    wc.numDisplayTables = 16;
    wc.setSize (300, 200);

    ASSERT_TRUE (wc.getBackgroundImage().isValid());
    EXPECT_EQ (wc.getBackgroundImage().getWidth(), 600) << "rendered at twice the size";
    // One call for each of the 16 paths, made while the image was rendered and before any paint.
    EXPECT_EQ (recorder.calls.size(), 16);
    EXPECT_TRUE (recorder.calls.getFirst().prerendering);

    float position = 0.5f;
    WavetableSound::Ptr sound = wc.getSound();
    wc.setDataSource ([&] { return WaterfallComponent::DisplayData { position, sound }; });
    wc.timerCallback();

    recorder.calls.clear();
    recorder.backgrounds = 0;
    juce::ignoreUnused (paintToImage (wc));
    // The stack comes from the image, so a paint adds just the played table and does not ask for
    // the background again.
    ASSERT_EQ (recorder.calls.size(), 1);
    EXPECT_EQ (recorder.calls[0].index, wc.getCurrentIndex());
    EXPECT_EQ (recorder.backgrounds, 0);

    // With glow the neighbours around it are drawn too, flagged as neighbours.
    wc.alphaData.neighbourGlow = 1.0f;
    recorder.calls.clear();
    juce::ignoreUnused (paintToImage (wc));
    EXPECT_GT (recorder.calls.size(), 3);

    int neighbours = 0;

    for (const auto& c : recorder.calls)
        neighbours += c.neighbour ? 1 : 0;

    // Every recorded path is a neighbour except the played one.
    EXPECT_EQ (neighbours, recorder.calls.size() - 1);
    // The recorder is declared after the component and destroyed before it, so the component must
    // let go of it first.
    wc.setLookAndFeel (nullptr);
}

TEST_F (WaterfallPanel, EveryNthDrawnPathIsHighlightedWhenAHighlightColourIsSet)
{
    WaterfallComponent wc (&processor, synth->getWavetableSound (0));
    PathRecorder recorder;
    wc.setLookAndFeel (&recorder);
    wc.numDisplayTables = 16;
    // Without the prerendered image each paint draws all paths through the recorder, so a single
    // paint shows every highlight.
    wc.alphaData.prerenderBackground = false;
    wc.alphaData.numHighlights = 4;
    wc.setSize (300, 200);

    auto countHighlighted = [&]
    {
        recorder.calls.clear();
        juce::ignoreUnused (paintToImage (wc));
        int n = 0;

        for (const auto& c : recorder.calls)
            n += c.highlighted ? 1 : 0;

        return n;
    };

    EXPECT_EQ (countHighlighted(), 0) << "a transparent highlight colour marks nothing";

    wc.alphaData.highlightColour = juce::Colours::red;
    // Sixteen paths with four highlights give a step of 4, so four paths are marked.
    EXPECT_EQ (countHighlighted(), 4);
    EXPECT_EQ (wc.getHighlightIndexes().getFirst(), 15) << "drawn back to front";

    // More highlights than paths give a step of 0: none (rather than a division by zero).
    wc.alphaData.numHighlights = 40;
    EXPECT_EQ (countHighlighted(), 0);
    wc.setLookAndFeel (nullptr);
}

TEST_F (WaterfallPanel, TheBackgroundDrawsTheStacksWireframeInTheFrameColour)
{
    WaterfallComponent wc (&processor, synth->getWavetableSound (0));
    wc.alphaData.prerenderBackground = false;
    wc.setColour (WaterfallComponent::frameColour, juce::Colours::red);
    // With both line colours transparent, any red in the picture has to come from the frame.
    wc.setColour (WaterfallComponent::lineColour, juce::Colours::transparentBlack);
    wc.setColour (WaterfallComponent::inactiveColour, juce::Colours::transparentBlack);
    wc.setSize (300, 200);
    ASSERT_GT (wc.getNumPaths(), 1);

    const auto image = paintToImage (wc);
    const auto& first = wc.getPathRecord (0);
    // The middle of the edge that joins the starts of the first path's top and bottom lines, away
    // from the corners where lines meet.
    const auto edge = juce::Line<float> (first.top.getStart(), first.bottom.getStart()).getPointAlongLineProportionally (0.5f);

    auto reddest = 0;

    // Anti-aliasing may spread a thin line over two columns, so the strongest red of three
    // neighbouring columns counts.
    for (int dx = -1; dx <= 1; ++dx)
        reddest = juce::jmax (reddest, (int) image.getPixelAt (juce::roundToInt (edge.x) + dx, juce::roundToInt (edge.y)).getRed());

    EXPECT_GT (reddest, 0x60);
    // 0x22 is the red part of the background colour, so the centre shows plain background.
    EXPECT_EQ (image.getPixelAt (150, 100).getRed(), 0x22) << "nothing inside the frame";
}

} // namespace orvo::testing

namespace orvo::testing
{
TEST_F (WaterfallPanel, AStoredDecayAboveOneFadesTheBackTablesOutInsteadOfWrappingTheirAlpha)
{
    ASSERT_NE (loadPanel(), nullptr);

    // Restores the panel with the given decay and returns its picture. The content is fetched
    // again after the restore, since it may be a new component.
    auto paintWithDecay = [&] (double decay)
    {
        panel->restoreFromObject (objectWith ("{\"ProcessorId\": \"Wavetable\", \"NumDisplayTables\": 16, \"AlphaData\": {\"Decay3D\": "
                                              + juce::String (decay) + "}}"));
        auto* wc = dynamic_cast<WaterfallComponent*> (panel->getContent());
        EXPECT_NE (wc, nullptr);
        wc->setColour (WaterfallComponent::inactiveColour, juce::Colours::white.withAlpha (0.5f));
        wc->setSize (300, 200);
        // Setting an unchanged size does not lay the component out again, so the explicit rebuild
        // makes sure the new colour is used.
        wc->rebuildPaths();
        return paintToImage (*wc);
    };

    const auto fullDecay = paintWithDecay (1.0);
    // The comparison below would pass on empty pictures, so the reference has to contain lines.
    ASSERT_GT (countPixelsOtherThan (fullDecay, juce::Colour (0xff222222)), 0);

    // White lines on a dark ground: a stronger fade can only darken a pixel.
    for (const auto decay : { 3.0, 1.0e6 })
    {
        const auto image = paintWithDecay (decay);
        int brighter = 0;

        // Compares each pixel with the picture for decay 1, allowing 2 levels for rounding. An
        // alpha that went below zero and wrapped round would make back tables bright again and
        // show up here.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                brighter += image.getPixelAt (x, y).getRed() > fullDecay.getPixelAt (x, y).getRed() + 2 ? 1 : 0;

        EXPECT_EQ (brighter, 0) << decay;
    }
}
} // namespace orvo::testing
