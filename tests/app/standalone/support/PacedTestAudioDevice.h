#pragma once

#include "ThreadedTestAudioDevice.h"

#include <chrono>
#include <vector>

namespace orvo::testing
{

/** A device that calls its callback at the pace of a real device (a 512-sample block every
    11.6 ms at 44.1 kHz) and keeps how long each callback took, so that a test can find the
    blocks that held the audio thread up.
*/
class PacedTestAudioDevice  : public ThreadedTestAudioDevice
{
public:
    /** The callbacks whose durations are kept; later ones are timed but not kept. */
    static constexpr size_t maxTimedCallbacks = 1 << 16;

    PacedTestAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName)
        : ThreadedTestAudioDevice (deviceName, deviceTypeName),
          callbackMs (maxTimedCallbacks, 0.0f)
    {
    }

    ~PacedTestAudioDevice() override     { close(); }

    /** How long the callback took, in milliseconds (0 for one not delivered or not kept). */
    double getCallbackMs (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, juce::jmin (getNumCallbacks(), (int) maxTimedCallbacks))
                ? (double) callbackMs[(size_t) index] : 0.0;
    }

private:
    void deliverCallbacks() override
    {
        using Clock = std::chrono::steady_clock;

        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        auto next = Clock::now();

        while (shouldKeepRunning())
        {
            const auto start = Clock::now();
            deliverBlock (buffer);
            const auto took = std::chrono::duration<float, std::milli> (Clock::now() - start).count();

            if (const auto index = (size_t) getNumCallbacks(); index < maxTimedCallbacks)
                callbackMs[index] = took;

            countBlock();

            // A late block is not made up for: the device starts over from now, as a driver
            // that lost its place does.
            next += period;
            const auto now = Clock::now();

            if (next > now)
                std::this_thread::sleep_until (next);
            else
                next = now;
        }
    }

    std::vector<float> callbackMs;
};

/** The device type of one PacedTestAudioDevice, "Paced Device". */
class PacedTestAudioDeviceType  : public SingleTestAudioDeviceType
{
public:
    static constexpr const char* typeName = "Paced Driver";

    PacedTestAudioDeviceType()
        : SingleTestAudioDeviceType (typeName, "Paced Device",
                                     [] (const juce::String& name, const juce::String& type) { return new PacedTestAudioDevice (name, type); })
    {
    }
};

} // namespace orvo::testing
