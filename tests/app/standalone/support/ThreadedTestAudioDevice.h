/*
 * Feeds silent blocks to a JUCE audio callback from a std::thread, and lists and creates such a
 * device through a small device type. start() keeps the callback and launches the thread, which
 * runs the subclass's loop of deliverBlock() and countBlock() until stop() raises the flag and
 * joins. The callback pointer doubles as the playing state and changes only while no device thread
 * runs, so it needs no lock. The stop flag and the block count are atomic because both threads use
 * them.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace orvo::testing
{

/** An audio device without hardware, two outputs at 44.1 kHz in 512-sample blocks, that calls
    its callback from a thread of its own; subclasses say when the blocks come.

    A subclass stops the thread in its own destructor (by calling close()), since the thread runs
    the subclass's deliverCallbacks().
*/
class ThreadedTestAudioDevice  : public juce::AudioIODevice
{
public:
    static constexpr int blockSize = 512;
    static constexpr double sampleRate = 44100.0;

    ThreadedTestAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName)
        : juce::AudioIODevice (deviceName, deviceTypeName)
    {
    }

    juce::StringArray getOutputChannelNames() override      { return { "Out 1", "Out 2" }; }
    juce::StringArray getInputChannelNames() override       { return {}; }
    juce::Array<double> getAvailableSampleRates() override  { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override     { return { blockSize }; }
    int getDefaultBufferSize() override                     { return blockSize; }

    // The requested channels, rate and block size are ignored, since the device has one fixed
    // format. An empty result tells JUCE that opening succeeded.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        opened = true;
        return {};
    }

    // Stopping comes first so that the thread has ended before the device counts as closed.
    // Closing twice does no harm, as stop() returns at once when nothing plays.
    void close() override                   { stop(); opened = false; }
    bool isOpen() override                  { return opened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        // A second start while playing must not get past here: assigning to a std::thread that is
        // still joinable ends the program.
        if (cb == nullptr || callback != nullptr)
            return;

        callback = cb;
        // Runs on the caller's thread before the device's thread exists, so the callback is
        // prepared before its first block. The flag is lowered before the launch too, or a restart
        // after stop() would leave the loop at once.
        callback->audioDeviceAboutToStart (this);
        shouldStop.store (false);
        audioThread = std::thread ([this] { deliverCallbacks(); });
    }

    void stop() override
    {
        if (callback == nullptr)
            return;

        // The callback stays set until the join returns, because a block may still be in delivery.
        // It is cleared before audioDeviceStopped(), so isPlaying() is already false in there. A
        // thread can't join itself, so stop() must not be called from the audio callback.
        shouldStop.store (true);
        audioThread.join();
        std::exchange (callback, nullptr)->audioDeviceStopped();
    }

    bool isPlaying() override                               { return callback != nullptr; }
    juce::String getLastError() override                    { return {}; }
    int getCurrentBufferSizeSamples() override              { return blockSize; }
    double getCurrentSampleRate() override                  { return sampleRate; }
    int getCurrentBitDepth() override                       { return 32; }
    // Bits 0 and 1 set (binary 11), one for each of the two outputs.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override  { return {}; }
    int getOutputLatencyInSamples() override                { return 0; }
    int getInputLatencyInSamples() override                 { return 0; }

    /** The blocks delivered so far. */
    int getNumCallbacks() const noexcept                    { return numCallbacks.load(); }

protected:
    /** Runs on the device's thread until shouldKeepRunning() answers false. */
    virtual void deliverCallbacks() = 0;

    bool shouldKeepRunning() const noexcept                 { return ! shouldStop.load(); }

    /** Calls the callback with one cleared block; countBlock() counts it once its time is kept. */
    void deliverBlock (juce::AudioBuffer<float>& buffer)
    {
        // The loops reuse one buffer, so without this a callback that writes nothing would get its
        // previous block back.
        buffer.clear();
        callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), 2, blockSize, {});
    }

    // A separate load and store is enough with one writing thread. start() doesn't reset the
    // count, so it runs on across restarts.
    void countBlock() noexcept                              { numCallbacks.store (numCallbacks.load() + 1); }

private:
    juce::AudioIODeviceCallback* callback = nullptr;
    std::thread audioThread;
    std::atomic<bool> shouldStop { false };
    std::atomic<int> numCallbacks { 0 };
    bool opened = false;
};

/** The device type of one test device, named `deviceName`, that `makeDevice` creates. */
class SingleTestAudioDeviceType  : public juce::AudioIODeviceType
{
public:
    using DeviceMaker = std::function<juce::AudioIODevice* (const juce::String& name, const juce::String& type)>;

    SingleTestAudioDeviceType (const juce::String& typeNameToUse, const juce::String& deviceNameToUse, DeviceMaker makeDevice)
        : juce::AudioIODeviceType (typeNameToUse), deviceName (deviceNameToUse), create (std::move (makeDevice))
    {
    }

    void scanForDevices() override                                      {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray (deviceName);
    }

    int getDefaultDeviceIndex (bool) const override                     { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        // The one device gives 0 as an output and -1 as an input, whose name list is empty.
        return d != nullptr ? getDeviceNames (asInput).indexOf (d->getName()) : -1;
    }

    bool hasSeparateInputsAndOutputs() const override                   { return false; }

    // The input name is ignored, and an unknown output name gives null. The caller owns the device
    // returned.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName == deviceName ? create (outputName, getTypeName()) : nullptr;
    }

private:
    const juce::String deviceName;
    const DeviceMaker create;
};

} // namespace orvo::testing
