/*
 * Checks the sample display: its prompt, file name, loop markers, range area, file drops,
 * unloading and playback position. Buffers are synthesised in memory, and mouse and drag handlers
 * are called directly with made-up arguments. Range changes travel both ways, from a released area
 * edge into the buffer and from the buffer back to the area. Where the result depends on painting,
 * a snapshot is taken before anything is read.
 */
#include "ui/data_editors/LatoFonts.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    /** Keeps the texts the display asks its thumbnail's look-and-feel to draw. */
    struct TextRecorder  : public MultiChannelAudioBufferDisplay::BufferLookAndFeel
    {
        // Takes the place of the drawing, so the text is recorded and not painted. Both lists grow
        // together, so the same index refers to the same call.
        void drawThumbnailText (juce::Graphics&, OrvoAudioThumbnail&, const juce::String& text, juce::Rectangle<float> area) override
        {
            texts.add (text);
            areas.add (area);
        }

        juce::StringArray texts;
        juce::Array<juce::Rectangle<float>> areas;
    };

    // The two channels hold different waves at half level, so the buffer is neither silent nor the
    // same on both sides. Most tests here depend on just the length and the loop; an empty loop
    // range stands for no loop.
    MultiChannelAudioBuffer::Ptr makeLoadedBuffer (int numSamples, juce::Range<int> loop)
    {
        MultiChannelAudioBuffer::Ptr b (new MultiChannelAudioBuffer());
        juce::AudioSampleBuffer audio (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            audio.setSample (0, i, std::sin ((float) i * 0.05f) * 0.5f);
            audio.setSample (1, i, std::cos ((float) i * 0.05f) * 0.5f);
        }

        b->loadBuffer (audio, 44100.0, loop);
        return b;
    }

    // Paints at once and throws the image away; what the callers need are the side effects of
    // painting.
    void paintInto (juce::Component& c)
    {
        c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    // The position is left at the origin, so tests that imitate a drag move the component with
    // setBounds between press and release. The component serves as both the target and the origin
    // of the event.
    juce::MouseEvent makeEvent (juce::Component& c, juce::ModifierKeys mods = {})
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return { source, {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, {}, now, 1, false };
    }
}

TEST (MultiChannelAudioBufferDisplay, AnEmptyDisplayPromptsForAFileWhenThereIsRoom)
{
    TextRecorder recorder;
    MultiChannelAudioBufferDisplay display;
    display.setSpecialLookAndFeel (&recorder);

    // Measured at run time, so the sizes below follow the font instead of fixed pixel counts.
    const auto promptWidth = LatoFonts::getRegular (14.0f).getStringWidth (MultiChannelAudioBufferDisplay::promptText);

    display.setSize (promptWidth + 40, 100);
    paintInto (display);
    ASSERT_EQ (recorder.texts, juce::StringArray (MultiChannelAudioBufferDisplay::promptText));
    // The area is the display reduced by 10 px at each side, promptWidth + 40 - 20, and its 20 px
    // are centred in the height: (100 - 20) / 2 = 40.
    EXPECT_EQ (recorder.areas[0], juce::Rectangle<int> (10, 40, promptWidth + 20, 20).toFloat());

    recorder.texts.clear();
    display.setSize (promptWidth + 29, 100);
    paintInto (display);
    EXPECT_TRUE (recorder.texts.isEmpty()) << "too narrow for the prompt";

    display.setSpecialLookAndFeel (nullptr);
}

TEST (MultiChannelAudioBufferDisplay, OnlyTheFileNameOfTheReferenceIsShown)
{
    struct Case
    {
        const char* reference;
        const char* shown;
    };

    // A leading reference in braces is dropped, and both slashes and backslashes separate folders
    // on any platform. If nothing follows the braces, nothing is shown.
    const Case cases[] = {
        { "{XYZ::SampleMap}C:\\Samples\\Piano\\C3.wav", "C3.wav" },
        { "{PROJECT_FOLDER}loops/drums/beat.aif", "beat.aif" },
        { "/home/user/kick.wav", "kick.wav" },
        { "{INTERNAL}", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MultiChannelAudioBufferDisplay::getFileNameToShow (c.reference), juce::String (c.shown)) << c.reference;
}

TEST (MultiChannelAudioBufferDisplay, TheLoopIsShownOnlyWhenItDiffersFromThePlayableRange)
{
    struct Case
    {
        juce::Range<int> loop;
        bool shown;
        float startX, endX;
    };

    // 1000 samples on 500 pixels.
    const Case cases[] = {
        { {}, false, 0.0f, 0.0f },
        { { 0, 1000 }, false, 0.0f, 0.0f },
        { { 200, 600 }, true, 100.0f, 300.0f },
        { { 400, 5000 }, true, 200.0f, 500.0f },
    };

    // One sample takes half a pixel, so 200 to 600 becomes 100 to 300. A loop end of 5000 is cut
    // to the buffer's 1000 samples, x = 500. A loop over the full range is hidden just like an
    // empty one.
    for (const auto& c : cases)
    {
        auto buffer = makeLoadedBuffer (1000, c.loop);
        MultiChannelAudioBufferDisplay display;
        display.setSize (500, 100);
        display.setAudioBuffer (buffer.get());

        EXPECT_EQ (display.isLoopShown(), c.shown) << c.loop.getStart();

        if (c.shown)
        {
            paintInto (display);
            EXPECT_FLOAT_EQ (display.getLoopStartX(), c.startX);
            EXPECT_FLOAT_EQ (display.getLoopEndX(), c.endX);
        }
    }
}

TEST (MultiChannelAudioBufferDisplay, TheMainAreaFollowsTheBufferAndSetsItsRange)
{
    auto buffer = makeLoadedBuffer (1000, {});
    MultiChannelAudioBufferDisplay display;
    display.setSize (500, 100);
    display.setAudioBuffer (buffer.get());

    auto& main = *display.getSampleArea (0);
    EXPECT_EQ (main.getSampleRange(), juce::Range<int> (0, 1000));
    // The thumbnail measures its length in seconds, samples divided by the sample rate.
    EXPECT_EQ (display.getThumbnail()->getTotalLength(), 1000.0 / 44100.0);

    // Releasing the left edge at 100 px: sample 200.
    const auto e = makeEvent (main.getLeftEdge());
    // The new bounds are set between press and release, and the range is taken from them on
    // release. With 2 samples per pixel, x = 100 becomes sample 200 and the right edge at 500
    // stays at sample 1000.
    main.mouseDown (e);
    main.setBounds (100, 0, 400, 100);
    main.mouseUp (e);
    EXPECT_EQ (buffer->getCurrentRange(), juce::Range<int> (200, 1000));

    // The opposite direction: sample 500 of 1000 lies at x = 250 of 500.
    buffer->setRange ({ 500, 750 });
    EXPECT_EQ (main.getSampleRange(), juce::Range<int> (500, 750)) << "a changed buffer moves the area";
    EXPECT_EQ (main.getBounds().getX(), 250);
}

TEST (MultiChannelAudioBufferDisplay, OnlyASingleExistingAudioFileMayBeDropped)
{
    juce::TemporaryFile pemra (".pemra"), wav (".wav"), text (".txt");

    // The files have to exist, but their content does not matter: a single letter passes as audio,
    // so the name's extension and the file's existence decide.
    for (auto* f : { &pemra, &wav, &text })
        ASSERT_TRUE (f->getFile().replaceWithText ("x"));

    struct Case
    {
        juce::StringArray files;
        bool accepted;
    };

    const Case cases[] = {
        { { pemra.getFile().getFullPathName() }, true },
        { { wav.getFile().getFullPathName() }, true },
        { { pemra.getFile().getFullPathName(), wav.getFile().getFullPathName() }, false },
        { { text.getFile().getFullPathName() }, false },
        { { "relative/file.wav" }, false },
        { { pemra.getFile().getSiblingFile ("missing.wav").getFullPathName() }, false },
    };

    // One display serves all rows, as the question about a drag loads nothing into it.
    MultiChannelAudioBufferDisplay display;

    for (const auto& c : cases)
        EXPECT_EQ (display.isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (", ");
}

TEST (MultiChannelAudioBufferDisplay, ADoubleClickUnloadsAsOneUndoableStep)
{
    // Declared before the buffer, which is given a pointer to it, so it outlives the buffer.
    juce::UndoManager um;
    auto buffer = makeLoadedBuffer (1000, {});
    buffer->setUndoManager (&um);

    MultiChannelAudioBufferDisplay display;
    display.setSize (500, 100);
    display.setAudioBuffer (buffer.get());

    display.mouseDoubleClick (makeEvent (display));
    EXPECT_TRUE (buffer->isEmpty());
    EXPECT_TRUE (um.canUndo());

    um.undo();
    // A buffer loaded from memory has no file to name, so after the undo it reports this
    // placeholder again.
    EXPECT_EQ (buffer->toBase64String(), "{INTERNAL}");

    // Starts from an empty history, so the last check sees just what the following load would add.
    um.clearUndoHistory();
    buffer->fromBase64String ({});
    EXPECT_EQ (buffer->toBase64String(), "");
    EXPECT_FALSE (um.canUndo()) << "loads outside the display stay out of the undo history";
}

TEST (MultiChannelAudioBufferDisplay, ThePlaybackPositionIsTheIndexWithinThePlayableRange)
{
    auto buffer = makeLoadedBuffer (1000, {});
    buffer->setRange ({ 0, 400 });

    MultiChannelAudioBufferDisplay display;
    display.setSize (500, 100);
    display.setAudioBuffer (buffer.get());

    // The index counts against the 400 playable samples, 100 / 400 = 0.25; against the whole
    // buffer it would be 0.1.
    display.sampleIndexChanged (100);
    EXPECT_DOUBLE_EQ (display.getPlaybackPosition(), 0.25);
}
