/*
 * Runs the analyser nodes on known signals and checks two things: the audio passes through bit for
 * bit, and the display buffer receives the same samples. Most tests drive analyse_base directly,
 * in the order bind buffer, prepare, optionally reset, then render; one goes through the node
 * library and a whole network instead. Binding makes the node the buffer's writer, and prepare
 * gives the buffer its sample rate, channels and length. The other tests cover what can disturb
 * this: no buffer, an inactive one, a swapped one, a mono block, a note event and a reset during a
 * read.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/analysis/AnalyserNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/lattix/nodes/fx/support/FxRender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace lattix;
using namespace lattix::analyse;

namespace
{
/** The last n samples of a channel, oldest first. */
std::vector<float> tail (const std::vector<float>& x, int n)
{
    // n must not exceed the length of x, or the range would start before its first sample.
    return { x.end() - n, x.end() };
}

// Copies the channel into a vector, so that == compares length and every sample at once.
std::vector<float> channelOf (const juce::AudioSampleBuffer& b, int c)
{
    return { b.getReadPointer (c), b.getReadPointer (c) + b.getNumSamples() };
}

// Repeats the whole cycle with a fresh node and buffer for each block length, so no write position
// carries over from one length to the next. The comparisons are exact, because samples are copied
// and not computed.
template <typename T>
void checkWritesTheBlocksUnchanged (int expectedChannels, int expectedLength)
{
    for (auto blockLength : { 1, 3, 64, 100, 512, 4096 })
    {
        // a block longer than the buffer keeps only a buffer's length of it
        if (blockLength > expectedLength)
            continue;

        analyse_base<T> node;
        orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
        node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);
        // 4096 is the longest block rendered below, so each block length stays within the prepared
        // size.
        node.prepare ({ 44100.0, 4096, 2, nullptr });
        node.reset();

        ASSERT_EQ (buffer->getPropertyObject()->getClassIndex(), T::classIndex);
        ASSERT_EQ (buffer->getWriteBuffer().getNumChannels(), expectedChannels);
        ASSERT_EQ (buffer->getWriteBuffer().getNumSamples(), expectedLength);
        EXPECT_EQ (buffer->getSamplerate(), 44100.0);

        // a multiple of the buffer's length: the write position ends where it started
        const auto input = fxtest::makeSignal (2, 16384);
        auto output = input;
        fxtest::render (node, output, blockLength);
        EXPECT_EQ (output, input) << "the signal passes unchanged";

        for (int c = 0; c < expectedChannels; ++c)
            EXPECT_EQ (channelOf (buffer->getWriteBuffer(), c), tail (input[(size_t) c], expectedLength)) << "block " << blockLength << " channel " << c;
    }
}
}

TEST (AnalyserNode, EachPassesItsSignalAndWritesItsChannelsIntoTheDisplayBufferAtEveryBlockSize)
{
    checkWritesTheBlocksUnchanged<Helpers::FFT> (1, 8192);              // only channel 0 of a stereo block
    checkWritesTheBlocksUnchanged<Helpers::Oscilloscope> (2, 8192);
    // With 512 samples here, the block length of 4096 is skipped for this kind and runs for the
    // other two.
    checkWritesTheBlocksUnchanged<Helpers::GonioMeter> (2, 512);
}

TEST (AnalyserNode, WithoutADisplayBufferTheSignalPassesAndNothingIsWritten)
{
    analyse_base<Helpers::Oscilloscope> node;
    node.prepare ({ 44100.0, 512, 2, nullptr });
    node.reset();

    const auto input = fxtest::makeSignal (2, 1000);
    auto output = input;
    // 1000 samples in blocks of 512 leave a last block of 488, so a short block is covered as
    // well.
    fxtest::render (node, output, 512);
    EXPECT_EQ (output, input);
    EXPECT_EQ (node.getRingBuffer(), nullptr);
}

TEST (AnalyserNode, AnInactiveBufferIsNotWritten)
{
    analyse_base<Helpers::Oscilloscope> node;
    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);
    node.prepare ({ 44100.0, 512, 2, nullptr });
    // Switched off after prepare, when the buffer already has its size and writer. That leaves the
    // active flag as the reason why it stays at zero.
    buffer->setActive (false);

    auto s = fxtest::makeSignal (2, 512);
    fxtest::render (node, s, 512);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (buffer->getWriteBuffer().getReadPointer (0), 8192), 0.0f);
}

TEST (AnalyserNode, RebindingReleasesTheOldBufferAndPreparesTheNewOneWithTheStoredSpecs)
{
    analyse_base<Helpers::Oscilloscope> node;
    orvo::SimpleRingBuffer::Ptr first (new orvo::SimpleRingBuffer()), second (new orvo::SimpleRingBuffer());

    node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, first.get(), 0);
    node.prepare ({ 48000.0, 512, 2, nullptr });
    EXPECT_EQ (first->getCurrentWriter(), &node);

    // No second prepare follows: the new buffer must get its 48 kHz and two channels from the
    // specs the node kept from the first one.
    node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, second.get(), 0);
    EXPECT_EQ (first->getCurrentWriter(), nullptr);
    EXPECT_EQ (second->getCurrentWriter(), &node);
    EXPECT_EQ (second->getSamplerate(), 48000.0);
    EXPECT_EQ (second->getWriteBuffer().getNumChannels(), 2);

    auto s = fxtest::makeSignal (2, 64);
    fxtest::render (node, s, 64);
    EXPECT_EQ (first->getWriteBuffer().getSample (0, 0), 0.0f) << "the old buffer is left alone";
    // A newly bound buffer is written from index 0, so sample 10 of the block is at index 10.
    // Rendering happens in place, but the signal passes unchanged, so s still holds the input.
    EXPECT_EQ (second->getWriteBuffer().getSample (1, 10), s[1][10]);

    // another kind of data object binds nothing
    node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, nullptr, 0);
    // Binding null gives up the writer role on the previous buffer and leaves the node without
    // one.
    EXPECT_EQ (second->getCurrentWriter(), nullptr);
    EXPECT_EQ (node.getRingBuffer(), nullptr);
}

// The goniometer's buffer has two channels even when the block has one, so the node must not read
// a second channel that the block lacks. 512 samples fill the buffer exactly once, which lets
// channel 0 be compared as a whole.
TEST (AnalyserNode, AOneChannelBlockIsReadOnlyFromItsChannel)
{
    analyse_base<Helpers::GonioMeter> node;
    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);
    node.prepare ({ 44100.0, 512, 1, nullptr });

    auto s = fxtest::makeSignal (1, 512);
    fxtest::render (node, s, 512);
    EXPECT_EQ (channelOf (buffer->getWriteBuffer(), 0), s[0]);
}

TEST (AnalyserNode, EachIsCreatedByItsFactoryPathWithItsOwnDisplayBuffer)
{
    NodeLibrary::registerFactories();

    struct Case { const char* path; const char* description; int classIndex; };

    // The same expectations hold for the polyphonic and the monophonic network.
    for (bool poly : { false, true })
    {
        for (auto c : { Case { "analyse.fft", "A FFT analyser", 3001 },
                        Case { "analyse.oscilloscope", "an oscilloscope with optional MIDI input sync", 3002 },
                        Case { "analyse.goniometer", "A goniometer (stereo correlation display).", 3003 } })
        {
            nettest::TestNetworkHolder holder (poly);
            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
                nettest::makeNode (c.path, "a") })));
            ASSERT_NE (network, nullptr);
            auto* node = dynamic_cast<InterpretedNode*> (network->findNodeById ("a"));
            ASSERT_NE (node, nullptr) << c.path;
            EXPECT_EQ (node->getNodeDescription(), c.description);
            EXPECT_EQ (node->getNumParameters(), 0);
            ASSERT_NE (node->getDataSlot (0), nullptr);
            // No buffer is bound by hand here: the node's data slot must already come with one of
            // the right class index.
            auto* buffer = node->getDataSlot (0)->getDisplayBuffer (0);
            ASSERT_NE (buffer, nullptr);
            EXPECT_EQ (buffer->getPropertyObject()->getClassIndex(), c.classIndex) << c.path;

            // The channel count is set before prepareToPlay, so the nodes are prepared for stereo.
            network->setChannelCount (2);
            network->prepareToPlay (44100.0, 256);
            juce::AudioBuffer<float> audio (2, 256);

            // Each channel has its own constant, so swapped or mixed channels would show.
            for (int i = 0; i < 256; ++i)
            {
                audio.setSample (0, i, 0.5f);
                audio.setSample (1, i, -0.25f);
            }

            network->process (audio, nullptr, 0);
            EXPECT_EQ (audio.getSample (0, 100), 0.5f) << c.path;
            EXPECT_EQ (audio.getSample (1, 100), -0.25f) << c.path;
            // Channel 0 is the one that all three kinds write, as the FFT's buffer has no other.
            // Index 100 lies within the 256 samples of this first block.
            EXPECT_EQ (buffer->getWriteBuffer().getSample (0, 100), 0.5f) << c.path << (poly ? " poly" : " mono");
        }
    }
}

TEST (AnalyserNode, TheOscilloscopeShowsOnePeriodOfAPlayedNote)
{
    analyse_base<Helpers::Oscilloscope> node;
    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);
    node.prepare ({ 44100.0, 512, 2, nullptr });
    node.reset();

    ASSERT_TRUE (analyse_base<Helpers::Oscilloscope>::isProcessingOrvoEvent);
    EXPECT_FALSE (analyse_base<Helpers::FFT>::isProcessingOrvoEvent);

    // Note 69 is 440 Hz, so one period at 44.1 kHz is 44100 / 440 = 100.2, rounded to 100 samples.
    // The node must be prepared before, since the period depends on the sample rate.
    orvo::OrvoEvent noteOn (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
    node.handleOrvoEvent (noteOn);
    EXPECT_EQ (buffer->getDisplayLength(), (int) std::round (44100.0 / 440.0));
}

TEST (AnalyserNode, EachStaticIdIsMadeOnceAndNamesTheNode)
{
    EXPECT_EQ (analyse_base<Helpers::FFT>::getStaticId().toString(), "fft");
    EXPECT_EQ (analyse_base<Helpers::Oscilloscope>::getStaticId().toString(), "oscilloscope");
    EXPECT_EQ (analyse_base<Helpers::GonioMeter>::getStaticId().toString(), "goniometer");
    // Compares addresses, not text: both calls must return the same pooled string.
    EXPECT_EQ (analyse_base<Helpers::FFT>::getStaticId().getCharPointer().getAddress(),
               analyse_base<Helpers::FFT>::getStaticId().getCharPointer().getAddress());
}

TEST (AnalyserNode, AResetZeroesTheDisplayWithoutWaitingForItsReaders)
{
    analyse_base<Helpers::Oscilloscope> node;
    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    node.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);
    node.prepare ({ 44100.0, 512, 2, nullptr });

    auto s = fxtest::makeSignal (2, 512);
    fxtest::render (node, s, 512);
    // Makes sure there is something to clear, or the zeroes checked at the end would prove
    // nothing.
    ASSERT_NE (buffer->getWriteBuffer().getSample (0, 100), 0.0f);

    // Declared outside the block on purpose. The destructor of a future from std::async waits for
    // its task, so inside the block it would wait while the read lock is still held, and a reset
    // that needs the lock would hang the test instead of failing it.
    std::future<void> done;

    {
        // a display reading the buffer holds a read count meanwhile
        const orvo::SpinReadWriteLock::ScopedTryReadLock reader (buffer->getDataLock());
        ASSERT_TRUE (reader.isHeld());

        done = std::async (std::launch::async, [&node] { node.reset(); });
        EXPECT_EQ (done.wait_for (std::chrono::milliseconds (500)), std::future_status::ready) << "the reset waited for the reader";
    }

    // The reader is released by now, so even a reset that did wait for it can finish before the
    // buffer is examined.
    done.wait();
    const auto& w = buffer->getWriteBuffer();
    EXPECT_EQ (w.getMagnitude (0, 0, w.getNumSamples()), 0.0f);
    EXPECT_EQ (w.getMagnitude (1, 0, w.getNumSamples()), 0.0f);
}
