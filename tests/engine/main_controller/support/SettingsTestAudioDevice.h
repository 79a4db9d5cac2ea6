/*
 * Provides a simulated audio driver and a private settings folder, so that device and settings
 * code runs without hardware and without touching the user's files. The device type hands a copy
 * of its spec to each device it creates, and the device then keeps the rate, block size and
 * channels it was opened with. Starting and stopping notify the callback directly on the calling
 * thread. The folder helper swaps the global project info for its lifetime, so code that reads the
 * company name must run inside that scope.
 */
#pragma once

#include "engine/project/files/ProjectInfo.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace orvo::testing
{

/** An audio device without hardware: it opens at once (unless its name says "Broken"), tells
    its callback that it starts, and never renders. Tests and machines without a sound card
    run the device code on it.
*/
class SettingsTestAudioDevice  : public juce::AudioIODevice
{
public:
    // What a device claims to support; a test passes its own lists to imitate other hardware.
    struct Spec
    {
        juce::StringArray outputNames { "Out 1", "Out 2", "Out 3", "Out 4" };
        juce::Array<double> sampleRates { 22050.0, 44100.0, 48000.0 };
        juce::Array<int> bufferSizes { 128, 256, 512 };
        int defaultBufferSize = 512;
    };

    SettingsTestAudioDevice (const juce::String& deviceName, const juce::String& deviceTypeName, Spec s)
        : juce::AudioIODevice (deviceName, deviceTypeName), spec (std::move (s))
    {
    }

    // Closing here tells a callback that is still attached about the stop while the device object
    // is intact.
    ~SettingsTestAudioDevice() override     { close(); }

    juce::StringArray getOutputChannelNames() override   { return spec.outputNames; }
    juce::StringArray getInputChannelNames() override    { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return spec.sampleRates; }
    juce::Array<int> getAvailableBufferSizes() override  { return spec.bufferSizes; }
    int getDefaultBufferSize() override                  { return spec.defaultBufferSize; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        // Fails before any field changes, so the device stays closed. A non-empty string is how
        // JUCE reports a failed open.
        if (getName().contains ("Broken"))
            return "The device cannot be opened";

        activeOutputs = outputs;
        // Drops requested channels the device does not have. With four output names, bits 4 to 67
        // are cleared, so a request for channels 0, 1 and 5 leaves 0 and 1 active.
        activeOutputs.setRange (spec.outputNames.size(), 64, false);
        // Zero or negative values select the defaults. Other values are taken as they are, without
        // a look at the lists in the spec: a request for 96000 Hz is reported back as 96000 Hz.
        sampleRate = rate > 0.0 ? rate : 44100.0;
        bufferSize = size > 0 ? size : spec.defaultBufferSize;
        opened = true;
        return {};
    }

    // Stops first, so the callback hears of the stop while isOpen() still answers true.
    void close() override                                { stop(); opened = false; }
    bool isOpen() override                               { return opened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        // A null callback is ignored, and so is a second start while one is attached; the first
        // callback stays until stop().
        if (cb != nullptr && callback == nullptr)
        {
            // Stored before the notification, so isPlaying() is already true inside
            // audioDeviceAboutToStart().
            callback = cb;
            callback->audioDeviceAboutToStart (this);
        }
    }

    void stop() override
    {
        // Clears the member before notifying, so repeated stops, such as close() followed by the
        // destructor, tell the callback once.
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }

    bool isPlaying() override                            { return callback != nullptr; }
    juce::String getLastError() override                 { return {}; }
    int getCurrentBufferSizeSamples() override           { return bufferSize; }
    double getCurrentSampleRate() override               { return sampleRate; }
    int getCurrentBitDepth() override                    { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override  { return {}; }
    int getOutputLatencyInSamples() override             { return 0; }
    int getInputLatencyInSamples() override              { return 0; }

private:
    Spec spec;
    // Not owned; a non-null pointer is what counts as playing.
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeOutputs;
    double sampleRate = 44100.0;
    int bufferSize = 512;
    bool opened = false;
};

/** A device type with the test devices "Test Device" (default), "Second Device" and
    "Broken Device", which never opens.
*/
class SettingsTestAudioDeviceType  : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Test Driver";

    explicit SettingsTestAudioDeviceType (SettingsTestAudioDevice::Spec s = {})
        : juce::AudioIODeviceType (typeName), spec (std::move (s))
    {
    }

    // The list of names is fixed, so there is nothing to scan.
    void scanForDevices() override                                 {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        if (wantInputNames)
            return {};

        return { "Test Device", "Second Device", "Broken Device" };
    }

    int getDefaultDeviceIndex (bool) const override                { return 0; }
    // Gives -1 for a null device and for any input query, because the list of input names is
    // empty.
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override
    {
        return d != nullptr ? getDeviceNames (asInput).indexOf (d->getName()) : -1;
    }

    bool hasSeparateInputsAndOutputs() const override             { return false; }

    // The input name is ignored. An unknown or empty output name gives null, while "Broken Device"
    // is created normally and fails when it is opened. The caller owns the returned device.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        if (! getDeviceNames (false).contains (outputName))
            return nullptr;

        return new SettingsTestAudioDevice (outputName, typeName, spec);
    }

private:
    SettingsTestAudioDevice::Spec spec;
};

/** Keeps the product's application-data folder of a test apart from the user's: the company
    name points at a fresh folder that is deleted afterwards.
*/
struct ScopedSettingsFolder
{
    ScopedSettingsFolder()
        : previous (ProjectInfoAccess::get())
    {
        auto info = previous;
        // A new Uuid for each scope keeps tests that run at the same time out of each other's
        // folders.
        info.companyName = "OrvoSettingsTest-" + juce::Uuid().toString();
        ProjectInfoAccess::set (info);
        // Only works out the path; the folder itself is not created here.
        companyFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (info.companyName);
    }

    ~ScopedSettingsFolder()
    {
        // Uses the stored path, so the deletion does not depend on the project info in force at
        // that moment.
        companyFolder.deleteRecursively();
        ProjectInfoAccess::set (previous);
    }

    using ProjectInfoAccess = orvo::ProjectInfo;

    // Put back on destruction, so nested scopes must end in the reverse order of their creation.
    orvo::ProjectInfo previous;
    juce::File companyFolder;
};

} // namespace orvo::testing
