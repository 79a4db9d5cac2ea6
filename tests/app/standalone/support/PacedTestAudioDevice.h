#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace orvo::testing
{

/** An audio device without hardware that calls its callback from a thread of its own at the
    pace of a real device (a 512-sample block every 11.6 ms at 44.1 kHz) and keeps how long each
    callback took, so that a test can find the blocks that held the audio thread up.
*/
class PacedTestAudioDevice  : public juce::AudioIODevice
{
public:
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 44100.0;

    /** The callbacks whose durations are kept; later ones are timed but not kept. */
    static constexpr size_t maxTimedCallbacks = 1 << 16;

    PacedTestAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName)
        : juce::AudioIODevice (deviceName, deviceTypeName),
          callbackMs (maxTimedCallbacks, 0.0f)
    {
    }

    ~PacedTestAudioDevice() override     { close(); }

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

    /** The callbacks delivered so far. */
    int getNumCallbacks() const noexcept                    { return numCallbacks.load(); }

    /** How long the callback took, in milliseconds (0 for one not delivered or not kept). */
    double getCallbackMs (int index) const noexcept
    {
        return juce::isPositiveAndBelow (index, juce::jmin (getNumCallbacks(), (int) maxTimedCallbacks))
                ? (double) callbackMs[(size_t) index] : 0.0;
    }

private:
    void deliverCallbacks()
    {
        using Clock = std::chrono::steady_clock;

        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        auto next = Clock::now();

        while (! shouldStop.load())
        {
            buffer.clear();

            const auto start = Clock::now();
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), 2, blockSize, {});
            const auto took = std::chrono::duration<float, std::milli> (Clock::now() - start).count();

            const auto index = numCallbacks.load();

            if ((size_t) index < maxTimedCallbacks)
                callbackMs[(size_t) index] = took;

            numCallbacks.store (index + 1);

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

    juce::AudioIODeviceCallback* callback = nullptr;
    std::vector<float> callbackMs;
    std::thread audioThread;
    std::atomic<bool> shouldStop { false };
    std::atomic<int> numCallbacks { 0 };
    bool opened = false;
};

/** The device type of one PacedTestAudioDevice, "Paced Device"; it keeps the last device it
    made for the test to read.
*/
class PacedTestAudioDeviceType  : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Paced Driver";

    PacedTestAudioDeviceType()  : juce::AudioIODeviceType (typeName) {}

    void scanForDevices() override                                      {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Paced Device");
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

        return new PacedTestAudioDevice (outputName, typeName);
    }
};

} // namespace orvo::testing
