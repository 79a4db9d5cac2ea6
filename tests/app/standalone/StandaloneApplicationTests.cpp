#include "app/embedded/FrontendProcessorFactory.h"
#include "app/frontend/FrontendProcessor.h"
#include "app/frontend/EmbeddedResources.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/pools/PoolCollection.h"
#include "app/standalone/FrontendStandaloneApplication.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/app/standalone/support/StallingTestAudioDevice.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ProcessOfItsOwn.h"
#include "tests/support/TimerThreadWakeUps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace orvo
{
namespace
{
/** Lets the application object be built as JUCE's own main() would build it. */
juce::JUCEApplicationBase* createApplication()
{
    return new FrontendStandaloneApplication();
}

/** A blank window is one colour from corner to corner. */
bool hasMoreThanOneColour (const juce::Image& image)
{
    if (! image.isValid())
        return false;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto first = pixels.getPixelColour (0, 0);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y) != first)
                return true;

    return false;
}

/** Lies over a whole window, drawing nothing: every repaint of any part of the window paints
    it, so it counts the window's paints.
*/
struct PaintCounter  : public juce::Component
{
    PaintCounter()
    {
        setInterceptsMouseClicks (false, false);
        setAlwaysOnTop (true);
    }

    void paint (juce::Graphics&) override    { ++numPaints; }

    int numPaints = 0;
};
} // namespace

// These run before the test that quits the application: they need the message loop.
TEST (StandaloneWindowOnScreen, AtRestTheWindowIsNotPainted)
{
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "an earlier test stopped the message loop";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendStandaloneApplication::MainWindow window ("At rest");
    ASSERT_NE (window.getPeer(), nullptr);

    auto& content = window.getContent();
    PaintCounter counter;
    content.addAndMakeVisible (counter);
    counter.setBounds (content.getLocalBounds());

    // Showing the window paints it.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&counter] { return counter.numPaints > 0; }, 3000));
    testing::runMessageLoopFor (1000);

    counter.numPaints = 0;
    testing::runMessageLoopFor (1000);
    EXPECT_EQ (counter.numPaints, 0);

    // It still paints what changes.
    content.getHolder().getCurrentProcessor()->getKeyboardState().noteOn (1, 60, 1.0f);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&counter] { return counter.numPaints > 0; }, 1000));
    content.getHolder().getCurrentProcessor()->getKeyboardState().noteOff (1, 60, 0.0f);

    content.removeChildComponent (&counter);
}

TEST (StandaloneContent, AtRestNoTimerOfTheInstrumentOrItsEditorRuns)
{
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "an earlier test stopped the message loop";

    testing::ScopedSettingsFolder settingsFolder;
    StandaloneContentComponent content;
    testing::runMessageLoopFor (1000);

    // JUCE's timer thread sleeps about ten times a second by itself, and for each round of
    // timer callbacks up to three times more: a margin of three allows no round at all
    // beside a late one of the settling. Each 30 ms timer that polled before added about a
    // hundred.
    const auto sleeps = testing::countTimerThreadSleepsWhileRunningFor (1000);
    ASSERT_GE (sleeps, 0);
    RecordProperty ("timerThreadSleeps", (int) sleeps);
    EXPECT_LE (sleeps, testing::timerThreadOwnWakeUpsPerSecond + 3);
}

// Runs once per process: after the quit request JUCE's message loop stays stopped.
TEST (StandaloneApplicationOnScreen, StartsWithoutAudioDeviceShowsTheEditorAndQuitsOnceTheAudioHasShutDown)
{
    testing::ScopedSettingsFolder settingsFolder;
    juce::JUCEApplicationBase::createInstance = &createApplication;

    std::unique_ptr<juce::JUCEApplicationBase> base (juce::JUCEApplicationBase::createInstance());
    auto& app = dynamic_cast<FrontendStandaloneApplication&> (*base);
    app.initialise ({});

    auto* window = app.getMainWindow();
    ASSERT_NE (window, nullptr);

    // The window and what it holds draw with the interface's look, not JUCE's.
    EXPECT_NE (dynamic_cast<GlobalOrvoLookAndFeel*> (&window->getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<GlobalOrvoLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    auto& content = window->getContent();
    auto& holder = content.getHolder();
    auto* editor = content.getEditor();
    ASSERT_NE (editor, nullptr);

    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (holder.getCurrentProcessor()->getNumActiveEditors(), 1);

    // The editor's own size (the interface's height), enlarged by the scale factor.
    const auto area = editor->getLocalBounds() * holder.getScaleFactor();
    EXPECT_EQ (content.getWidth(), area.getWidth());
    EXPECT_EQ (content.getHeight(), area.getHeight());

    testing::runMessageLoopFor (300);

    // A screenshot of the whole window, as the user sees it.
    const auto snapshot = window->createComponentSnapshot (window->getLocalBounds());
    EXPECT_FALSE (snapshot.getBounds().isEmpty());
    EXPECT_TRUE (hasMoreThanOneColour (snapshot));

    // A stand-in audio thread: the quit must wait until it has faded the voices out.
    auto* instrument = holder.getCurrentProcessor();
    instrument->prepareToPlay (44100.0, 512);

    std::atomic<bool> audioShouldStop { false };
    std::thread audioThread ([instrument, &audioShouldStop]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        while (! audioShouldStop.load())
        {
            instrument->processBlock (buffer, midi);
            juce::Thread::sleep (2);
        }
    });

    auto& killState = instrument->getKillStateHandler();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&killState] { return killState.isAudioRunning(); }));

    app.systemRequestedQuit();
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    EXPECT_TRUE (testing::runMessageLoopUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }, 3000));
    EXPECT_FALSE (killState.isAudioRunning());

    audioShouldStop.store (true);
    audioThread.join();

    app.shutdown();
    base = nullptr;
    juce::JUCEApplicationBase::createInstance = nullptr;

    EXPECT_EQ (dynamic_cast<GlobalOrvoLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "JUCE's own default is back once the application is gone";
}

TEST (StandaloneApplicationOnScreen, ClosingTheWindowQuitsInBoundedTimeWhenTheDeviceStopsCallingBack)
{
    struct Case
    {
        const char* what;
        bool deviceClosed;
    };

    const Case cases[] =
    {
        { "the driver stalls after its first callback",  false },
        { "the device is closed after its first callback", true }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        testing::expectToPassInAProcessOfItsOwn ([&c]
        {
            testing::ScopedSettingsFolder settingsFolder;
            juce::JUCEApplicationBase::createInstance = &createApplication;

            std::unique_ptr<juce::JUCEApplicationBase> base (juce::JUCEApplicationBase::createInstance());
            auto& app = dynamic_cast<FrontendStandaloneApplication&> (*base);
            app.initialise ({});

            auto* window = app.getMainWindow();
            ASSERT_NE (window, nullptr);

            auto& holder = window->getContent().getHolder();
            auto* manager = holder.getDeviceManager();
            auto& killState = holder.getCurrentProcessor()->getKillStateHandler();

            manager->addAudioDeviceType (std::make_unique<testing::StallingTestAudioDeviceType> (1));
            manager->setCurrentAudioDeviceType (testing::StallingTestAudioDeviceType::typeName, true);
            ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);

            ASSERT_TRUE (testing::runMessageLoopUntil ([&killState] { return killState.isAudioRunning(); }, 3000));
            testing::runMessageLoopFor (100);
            EXPECT_EQ (killState.getNumAudioSteps(), 1u);

            if (c.deviceClosed)
                manager->closeAudioDevice();

            const auto closed = juce::Time::getMillisecondCounter();
            app.systemRequestedQuit();
            EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
            EXPECT_EQ (killState.getState(), KillStateHandler::ShutdownRequested);

            testing::runMessageLoopFor (200);
            app.systemRequestedQuit();
            EXPECT_EQ (killState.getState(), KillStateHandler::ShutdownRequested);
            EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
            EXPECT_TRUE (window->isOnDesktop());

            EXPECT_TRUE (testing::runMessageLoopUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); },
                                                       5 * KillStateHandler::shutdownStallTimeoutMs));
            EXPECT_LT ((int) (juce::Time::getMillisecondCounter() - closed), 3 * KillStateHandler::shutdownStallTimeoutMs);
            EXPECT_EQ (killState.getState(), KillStateHandler::ShutDown);

            app.shutdown();
            base = nullptr;
            juce::JUCEApplicationBase::createInstance = nullptr;
        });
    }
}

TEST (StandaloneProcessor, TakingTheHolderDownWithARunningDeviceStoresTheDeviceSettings)
{
    testing::ScopedSettingsFolder settingsFolder;
    const auto settingsFile = AudioProcessorDriver::getDeviceSettingsFile();

    {
        StandaloneProcessor holder;
        auto* manager = holder.getDeviceManager();

        manager->addAudioDeviceType (std::make_unique<testing::SettingsTestAudioDeviceType>());
        manager->setCurrentAudioDeviceType (testing::SettingsTestAudioDeviceType::typeName, true);

        ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);
        ASSERT_TRUE (manager->getCurrentAudioDevice()->isPlaying());
        EXPECT_EQ (holder.getPlayer()->getCurrentProcessor(), holder.getCurrentProcessor());
    }

    const auto stored = juce::XmlDocument::parse (settingsFile);
    ASSERT_NE (stored, nullptr);
    EXPECT_TRUE (stored->hasTagName ("DEVICESETUP"));
    EXPECT_EQ (stored->getStringAttribute ("deviceType"), testing::SettingsTestAudioDeviceType::typeName);
}

TEST (StandaloneProcessor, BuildsTheInstrumentWithThePluginsPoolsAndFactoryPresets)
{
    testing::ScopedSettingsFolder settingsFolder;
    const auto presetFolder = FrontendHandler::getPresetFolder();

    StandaloneProcessor holder;
    const auto standalonePresets = presetFolder.findChildFiles (juce::File::findFiles, true);
    EXPECT_FALSE (standalonePresets.isEmpty()) << "no factory preset was written";

    auto plugin = createFrontendProcessor();

    auto& standalonePools = dynamic_cast<FrontendHandler&> (holder.getCurrentProcessor()->getSampleManager().getFileHandler()).getPoolCollection();
    auto& pluginPools = dynamic_cast<FrontendHandler&> (plugin->getSampleManager().getFileHandler()).getPoolCollection();

    for (int type = 0; type < EmbeddedResources::numPools; ++type)
    {
        const auto t = (FileHandlerBase::SubDirectories) type;
        auto* standalonePool = standalonePools.getPoolBase (t);
        auto* pluginPool = pluginPools.getPoolBase (t);

        ASSERT_NE (standalonePool, nullptr);
        EXPECT_EQ (standalonePool->getNumLoadedFiles(), pluginPool->getNumLoadedFiles()) << standalonePool->getId().toString();

        for (int i = 0; i < pluginPool->getNumLoadedFiles(); ++i)
            EXPECT_EQ (standalonePool->getReferenceForLoadedFile (i).getReferenceString(),
                       pluginPool->getReferenceForLoadedFile (i).getReferenceString());
    }

    EXPECT_EQ (presetFolder.findChildFiles (juce::File::findFiles, true), standalonePresets);
    EXPECT_EQ (holder.getCurrentProcessor()->getMainSynthChain()->getHandler()->getNumProcessors(),
               plugin->getMainSynthChain()->getHandler()->getNumProcessors());
}

TEST (StandaloneContent, TheEditorIsEnlargedByTheGlobalScaleFactorAndFollowsItsChanges)
{
    testing::ScopedSettingsFolder settingsFolder;

    juce::XmlElement settings (GlobalSettingManager::rootTag);
    settings.setAttribute (GlobalSettingManager::scaleFactorAttribute, 1.5);
    const auto settingsFile = GlobalSettingManager::getGlobalSettingsFile();
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.writeTo (settingsFile));

    StandaloneContentComponent content;
    const auto area = content.getEditor()->getLocalBounds();

    EXPECT_EQ (content.getWidth(), juce::roundToInt (area.getWidth() * 1.5));
    EXPECT_EQ (content.getHeight(), juce::roundToInt (area.getHeight() * 1.5));

    content.getHolder().getCurrentProcessor()->setGlobalScaleFactor (2.0, juce::sendNotificationSync);

    EXPECT_EQ (content.getWidth(), area.getWidth() * 2);
    EXPECT_EQ (content.getHeight(), area.getHeight() * 2);
}

TEST (StandaloneExecutableOnScreen, RunsAndExitsWithZeroOnAnInterrupt)
{
    // The program keeps its settings in a home folder of its own.
    const juce::TemporaryFile home;
    ASSERT_TRUE (home.getFile().createDirectory());

    std::vector<std::string> environment { "HOME=" + home.getFile().getFullPathName().toStdString() };

    for (auto** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "HOME=", 5) != 0)
            environment.emplace_back (*e);

    std::vector<char*> envp;

    for (auto& e : environment)
        envp.push_back (e.data());

    envp.push_back (nullptr);

    std::string program (ORVO_STANDALONE_EXECUTABLE);
    char* argv[] = { program.data(), nullptr };

    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    const auto waitForExit = [pid] (int timeoutMs, int& status)
    {
        for (int waited = 0; waited < timeoutMs; waited += 20)
        {
            if (waitpid (pid, &status, WNOHANG) == pid)
                return true;

            juce::Thread::sleep (20);
        }

        return false;
    };

    int status = 0;
    EXPECT_FALSE (waitForExit (2000, status)) << "the program ended on its own";

    kill (pid, SIGINT);
    const bool exited = waitForExit (10000, status);

    if (! exited)
    {
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
    }

    ASSERT_TRUE (exited);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);

    home.getFile().deleteRecursively();
}

} // namespace orvo

namespace orvo
{
namespace
{
juce::AudioProcessorParameter* findParameter (StandaloneProcessor& holder, const juce::String& name)
{
    for (auto* p : holder.getCurrentProcessor()->getParameters())
        if (p->getName (64) == name)
            return p;

    return nullptr;
}
} // namespace

TEST (StandaloneProcessor, AKnobChangedBeforeQuittingHasItsValueAtTheNextStart)
{
    testing::ScopedSettingsFolder settingsFolder;
    float changed = 0.0f;

    {
        StandaloneProcessor holder;
        auto* attack = findParameter (holder, "Attack");
        ASSERT_NE (attack, nullptr);

        changed = attack->getValue() < 0.5f ? 0.8f : 0.2f;
        attack->setValueNotifyingHost (changed);
        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return std::abs (attack->getValue() - changed) < 0.01f; }, 5000));
    }

    ASSERT_TRUE (StandaloneProcessor::getStateFile().existsAsFile());

    StandaloneProcessor restarted;
    auto* attack = findParameter (restarted, "Attack");
    ASSERT_NE (attack, nullptr);

    testing::runMessageLoopUntil ([&] { return std::abs (attack->getValue() - changed) < 0.01f; }, 5000);
    EXPECT_NEAR (attack->getValue(), changed, 0.01f);
}

TEST (StandaloneProcessor, AStateFileThatIsNoStateChangesNothing)
{
    testing::ScopedSettingsFolder settingsFolder;
    const auto file = StandaloneProcessor::getStateFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("no state at all"));

    StandaloneProcessor holder;
    auto* attack = findParameter (holder, "Attack");
    ASSERT_NE (attack, nullptr);

    auto plugin = createFrontendProcessor();
    EXPECT_NEAR (attack->getValue(), plugin->getParameters()[attack->getParameterIndex()]->getValue(), 1.0e-6f);
}
} // namespace orvo

namespace orvo
{
TEST (StandaloneContent, ANoticeShowsWhileNoAudioDeviceIsOpen)
{
    testing::ScopedSettingsFolder settingsFolder;
    StandaloneContentComponent content;
    auto* manager = content.getHolder().getDeviceManager();
    ASSERT_NE (manager, nullptr);

    // Whatever device the machine has: the notice says so exactly while none is open.
    auto& notice = content.getDeviceNotice();
    EXPECT_EQ (notice.isVisible(), manager->getCurrentAudioDevice() == nullptr);
    EXPECT_EQ (notice.getText(), juce::String (StandaloneContentComponent::noDeviceText));
    EXPECT_TRUE (content.getSettingsButton().isVisible());
    EXPECT_TRUE (content.getLocalBounds().contains (content.getSettingsButton().getBounds()));

    manager->closeAudioDevice();
    manager->sendChangeMessage();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return notice.isVisible(); }));

    // Painted over the status strip, in the warning colour.
    const auto image = content.createComponentSnapshot (notice.getBounds(), true, 1.0f);
    int reddish = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getRed() > 150 && p.getGreen() < 140)
                ++reddish;

    EXPECT_GT (reddish, 20);

    manager->addAudioDeviceType (std::make_unique<testing::SettingsTestAudioDeviceType>());
    manager->setCurrentAudioDeviceType (testing::SettingsTestAudioDeviceType::typeName, true);
    ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! notice.isVisible(); }));
}

} // namespace orvo
