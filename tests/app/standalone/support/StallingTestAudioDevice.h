#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <thread>
#include <utility>

namespace orvo::testing
{

/** An audio device without hardware that calls its callback from a thread of its own for a
    given number of blocks and then no more, while it stays open and playing: a driver that
    stalls, or a device unplugged under it.
*/
class StallingTestAudioDevice  : public juce::AudioIODevice
{
public:
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 44100.0;

    StallingTestAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName, int callbacksToDeliver)
        : juce::AudioIODevice (deviceName, deviceTypeName), numCallbacksToDeliver (callbacksToDeliver)
    {
    }

    ~StallingTestAudioDevice() override     { close(); }

    juce::StringArray getOutputChannelNames() override      { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override       { return {}; }
    juce::Array<double> getAvailableSampleRates() override  { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override     { return { blockSize }; }
    int getDefaultBufferSize() override                     { return blockSize; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        opened = true;
        return {};
    }

    void close() override                   { stop(); opened = false; }
    bool isOpen() override                  { return opened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb == nullptr || callback != nullptr)
            return;

        callback = cb;
        callback->audioDeviceAboutToStart (this);
        shouldStop.store (false);
        audioThread = std::thread ([this] { deliverCallbacks(); });
    }

    void stop() override
    {
        if (callback == nullptr)
            return;

        shouldStop.store (true);
        audioThread.join();
        std::exchange (callback, nullptr)->audioDeviceStopped();
    }

    bool isPlaying() override                               { return callback != nullptr; }
    juce::String getLastError() override                    { return {}; }
    int getCurrentBufferSizeSamples() override              { return blockSize; }
    double getCurrentSampleRate() override                  { return sampleRate; }
    int getCurrentBitDepth() override                       { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override  { return {}; }
    int getOutputLatencyInSamples() override                { return 0; }
    int getInputLatencyInSamples() override                 { return 0; }

    /** The blocks delivered so far. */
    int getNumCallbacks() const noexcept                    { return numCallbacks.load(); }

private:
    void deliverCallbacks()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);

        while (! shouldStop.load())
        {
            if (numCallbacks.load() < numCallbacksToDeliver)
            {
                buffer.clear();
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), 2, blockSize, {});
                ++numCallbacks;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }

    const int numCallbacksToDeliver;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::thread audioThread;
    std::atomic<bool> shouldStop { false };
    std::atomic<int> numCallbacks { 0 };
    bool opened = false;
};

/** The device type of one StallingTestAudioDevice, "Stalling Device". */
class StallingTestAudioDeviceType  : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Stalling Driver";

    explicit StallingTestAudioDeviceType (int callbacksToDeliver)
        : juce::AudioIODeviceType (typeName), numCallbacksToDeliver (callbacksToDeliver)
    {
    }

    void scanForDevices() override                                      {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Stalling Device");
    }

    int getDefaultDeviceIndex (bool) const override                     { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d != nullptr ? getDeviceNames (asInput).indexOf (d->getName()) : -1;
    }

    bool hasSeparateInputsAndOutputs() const override                   { return false; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (! getDeviceNames (false).contains (outputName))
            return nullptr;

        return new StallingTestAudioDevice (outputName, typeName, numCallbacksToDeliver);
    }

private:
    const int numCallbacksToDeliver;
};

} // namespace orvo::testing
