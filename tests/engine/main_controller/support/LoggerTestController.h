#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <memory>

namespace orvo::testing
{

/** A debug-logger environment with a clock the test moves, a fixed creation time, a temporary
    application-data folder and fixed machine values, so that a log's bytes are known.
*/
class LoggerTestEnvironment  : public DebugLogger::Environment
{
public:
    explicit LoggerTestEnvironment (const juce::File& folder, double& clock)
        : appDataFolder (folder), clockMs (clock)
    {
    }

    double getMillisecondCounterHiRes() const override  { return clockMs; }
    juce::Time getCurrentTime() const override          { return juce::Time (2026, 11, 17, 10, 30, 5, 0, true); }
    juce::File getApplicationDataFolder() const override { return appDataFolder; }

    SystemValues getSystemValues() const override
    {
        SystemValues v;
        v.companyName = "Test Company";
        v.productName = "Test Product";
        v.version = "1.2.3";
        v.device = "Test Device";
        v.userName = "tester";
        v.cpuVendor = "TestVendor";
        v.numCpus = 8;
        v.cpuSpeedMHz = 3000;
        v.memorySizeMB = 16384;
        v.pageSize = 4096;
        v.operatingSystem = "Linux 64bit";
        return v;
    }

private:
    juce::File appDataFolder;
    double& clockMs;
};

/** A main controller with a real, prepared main synth chain ("Master Chain") whose debug
    logger writes into a temporary folder with the test environment.
*/
class LoggerTestController  : public TestMainController
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;

    LoggerTestController()
        : mainChain (std::make_unique<ModulatorSynthChain> (this, "Master Chain", 256))
    {
        mainChain->prepareToPlay (sampleRate, blockSize);
        getDebugLogger().setEnvironment (std::make_unique<LoggerTestEnvironment> (folder.getFile(), clockMs));
    }

    ~LoggerTestController() override
    {
        getDebugLogger().stopLogging();
        mainChain = nullptr;
        folder.getFile().deleteRecursively();
    }

    ModulatorSynthChain* getMainSynthChain() override              { return mainChain.get(); }
    const ModulatorSynthChain* getMainSynthChain() const override  { return mainChain.get(); }

    /** The time the logger reads, in milliseconds. */
    double clockMs = 1000.0;

    juce::TemporaryFile folder;

private:
    std::unique_ptr<ModulatorSynthChain> mainChain;
};

} // namespace orvo::testing
