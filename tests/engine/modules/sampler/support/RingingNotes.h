#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace orvo::testing
{

/** Renders the instrument on a thread of its own as a host does, in blocks of 256 samples:
    the keys from firstKey on in turn, one struck at the start of every cycle of blocks and
    released at its offBlock. Counts the blocks that sounded and notes any sample that is not
    finite or lies beyond +-4, which only garbage read from freed or rewritten buffers gives.
*/
class RingingNotes
{
public:
    struct Pattern
    {
        int firstKey = 60, numKeys = 2, cycle = 8, offBlock = 7;
        bool pauseBetweenBlocks = true;     // a millisecond, as a device's callback leaves
    };

    /** The instrument must be prepared for blocks of 256 samples. */
    RingingNotes (juce::AudioProcessor& instrumentToPlay, Pattern notePattern)
        : instrument (instrumentToPlay), pattern (notePattern)
    {
        thread = std::thread ([this] { run(); });
    }

    ~RingingNotes()                             { stop(); }

    void stop()
    {
        shouldStop = true;

        if (thread.joinable())
            thread.join();
    }

    int getNumSoundingBlocks() const noexcept   { return numSoundingBlocks.load(); }
    bool stayedInRange() const noexcept         { return inRange.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; ! shouldStop.load(); ++block)
        {
            midi.clear();
            const auto key = pattern.firstKey + (block / pattern.cycle) % pattern.numKeys;

            if (block % pattern.cycle == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
            else if (block % pattern.cycle == pattern.offBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);

            instrument.processBlock (buffer, midi);

            if (buffer.getMagnitude (0, blockSize) > 0.0f)
                ++numSoundingBlocks;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (! (std::abs (buffer.getSample (ch, i)) <= 4.0f))
                        inRange = false;

            if (pattern.pauseBetweenBlocks)
                juce::Thread::sleep (1);
        }
    }

    static constexpr int blockSize = 256;

    juce::AudioProcessor& instrument;
    const Pattern pattern;
    std::atomic<bool> shouldStop { false }, inRange { true };
    std::atomic<int> numSoundingBlocks { 0 };
    std::thread thread;
};

} // namespace orvo::testing
