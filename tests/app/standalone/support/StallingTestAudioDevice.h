#pragma once

#include "ThreadedTestAudioDevice.h"

#include <chrono>

namespace orvo::testing
{

/** A device that calls its callback for a given number of blocks and then no more, while it
    stays open and playing: a driver that stalls, or a device unplugged under it.
*/
class StallingTestAudioDevice  : public ThreadedTestAudioDevice
{
public:
    StallingTestAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName, int callbacksToDeliver)
        : ThreadedTestAudioDevice (deviceName, deviceTypeName), numCallbacksToDeliver (callbacksToDeliver)
    {
    }

    ~StallingTestAudioDevice() override     { close(); }

private:
    void deliverCallbacks() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        while (shouldKeepRunning())
        {
            if (getNumCallbacks() < numCallbacksToDeliver)
            {
                deliverBlock (buffer);
                countBlock();
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    const int numCallbacksToDeliver;
};

/** The device type of one StallingTestAudioDevice, "Stalling Device". */
class StallingTestAudioDeviceType  : public SingleTestAudioDeviceType
{
public:
    static constexpr const char* typeName = "Stalling Driver";

    explicit StallingTestAudioDeviceType (int callbacksToDeliver)
        : SingleTestAudioDeviceType (typeName, "Stalling Device",
                                     [callbacksToDeliver] (const juce::String& name, const juce::String& type)
                                     { return new StallingTestAudioDevice (name, type, callbacksToDeliver); })
    {
    }
};

} // namespace orvo::testing
