/*
 * Tests the standalone at three levels: its window, content and processor inside the test process,
 * the application object from start to quit, and the built executable as a child process that
 * receives signals. The in-process tests take a scoped settings folder before they build anything,
 * while a child process gets a home folder of its own. Settings and instrument state pass from one
 * run to the next through files, so several tests destroy an object to make it store and then read
 * the file or build a successor. Quitting is final for a process's message loop, which decides
 * where the quitting tests run.
 */
#include "app/embedded/FrontendProcessorFactory.h"
#include "app/frontend/FrontendProcessor.h"
#include "app/frontend/EmbeddedResources.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/pools/PoolCollection.h"
#include "app/standalone/FrontendStandaloneApplication.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/main_controller/services/HostStateIds.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/app/standalone/support/StallingTestAudioDevice.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ProcessOfItsOwn.h"
#include "tests/support/TimerThreadWakeUps.h"
#include "tests/support/XWindowMapState.h"
#include "engine/project/ui/MessageWithIcon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program. It stands outside the namespace so that it names
// the C library's variable and not a new one in orvo.
extern char** environ;

namespace orvo
{
namespace
{
/** Lets the application object be built as JUCE's own main() would build it. */
juce::JUCEApplicationBase* createApplication()
{
    // JUCE's hook returns a raw pointer, and the caller owns it: the tests wrap it in a unique_ptr
    // at once.
    return new FrontendStandaloneApplication();
}

/** A blank window is one colour from corner to corner. */
bool hasMoreThanOneColour (const juce::Image& image)
{
    // An image without pixels counts as blank, and is turned away before pixel (0, 0) is read.
    if (! image.isValid())
        return false;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto first = pixels.getPixelColour (0, 0);

    // Ends at the first pixel that differs from the top left one; only a blank image is read to
    // its end.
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
        // Clicks go through to the components below, so the window behaves as it does without the
        // counter.
        setInterceptsMouseClicks (false, false);
        // Stays above its siblings: JUCE leaves out the painting of a component that opaque
        // siblings cover, and such paints would not be counted.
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
    // A second for the repaints that follow the first showing, so that they do not fall into the
    // measured second.
    testing::runMessageLoopFor (1000);

    // The measured second starts from zero and allows no paint at all, not even a single one.
    counter.numPaints = 0;
    testing::runMessageLoopFor (1000);
    EXPECT_EQ (counter.numPaints, 0);

    // It still paints what changes.
    content.getHolder().getCurrentProcessor()->getKeyboardState().noteOn (1, 60, 1.0f);
    // Also proves the counter itself: without a paint here, the zero above could mean that it
    // never counts.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&counter] { return counter.numPaints > 0; }, 1000));
    content.getHolder().getCurrentProcessor()->getKeyboardState().noteOff (1, 60, 0.0f);

    // Taken out while both are alive; the counter, declared last, is destroyed before the window.
    content.removeChildComponent (&counter);
}

// A window manager may stretch any window that does not say its limits: the editor would sit
// in a corner of a larger window.
TEST (StandaloneWindowOnScreen, TheWindowManagerIsToldThatTheWindowHasOneSize)
{
    testing::ScopedSettingsFolder settingsFolder;
    FrontendStandaloneApplication::MainWindow window ("One size");
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // On X11 the native handle is the window's id carried in a pointer, so it goes back to a
    // number by way of an integer of pointer size.
    const auto handle = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    // Reads the peer's size anew on each call, so the same check serves after the move and the
    // rescaling. An ASSERT in a lambda leaves only the lambda: if the limits cannot be read, this
    // check ends but the test goes on.
    const auto expectLimitsOfItsSize = [&]
    {
        int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
        ASSERT_TRUE (testing::getWindowSizeLimits (handle, minWidth, minHeight, maxWidth, maxHeight));
        // A minimum equal to the maximum, in both directions, leaves the window manager no other
        // size to choose.
        EXPECT_EQ (minWidth, peer->getBounds().getWidth());
        EXPECT_EQ (maxWidth, peer->getBounds().getWidth());
        EXPECT_EQ (minHeight, peer->getBounds().getHeight());
        EXPECT_EQ (maxHeight, peer->getBounds().getHeight());
    };

    // Three times the delay after which the window writes its hints, so the wait follows that
    // constant if it changes.
    const auto settle = 3 * FrontendStandaloneApplication::MainWindow::sizeHintDelayMs;
    testing::runMessageLoopFor (settle);
    expectLimitsOfItsSize();

    // Placed again (JUCE writes the hints anew then), and resized by another scale factor.
    window.setTopLeftPosition (window.getX() + 10, window.getY() + 10);
    testing::runMessageLoopFor (settle);
    expectLimitsOfItsSize();

    window.getContent().getHolder().getCurrentProcessor()->setGlobalScaleFactor (1.25, juce::sendNotificationSync);
    testing::runMessageLoopFor (settle);
    expectLimitsOfItsSize();
}

TEST (StandaloneContent, AtRestNoTimerOfTheInstrumentOrItsEditorRuns)
{
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent()) << "an earlier test stopped the message loop";

    testing::ScopedSettingsFolder settingsFolder;
    StandaloneContentComponent content;
    // Lets the timers that only serve the start run out before the count begins.
    testing::runMessageLoopFor (1000);

    // JUCE's timer thread sleeps about ten times a second by itself, and for each round of
    // timer callbacks up to three times more: a margin of three allows no round at all
    // beside a late one of the settling. Each 30 ms timer that polled before added about a
    // hundred.
    const auto sleeps = testing::countTimerThreadSleepsWhileRunningFor (1000);
    // A negative count would pass the upper limit below, so it is ruled out first.
    ASSERT_GE (sleeps, 0);
    // Puts the number into the test report even when the test passes, so that a slow rise can be
    // seen before the limit is reached.
    RecordProperty ("timerThreadSleeps", (int) sleeps);
    EXPECT_LE (sleeps, testing::timerThreadOwnWakeUpsPerSecond + 3);
}

// Runs once per process: after the quit request JUCE's message loop stays stopped.
TEST (StandaloneApplicationOnScreen, StartsWithoutAudioDeviceShowsTheEditorAndQuitsOnceTheAudioHasShutDown)
{
    testing::ScopedSettingsFolder settingsFolder;
    // JUCE's main() sets this pointer in a real program. Here the test sets it, builds the
    // application through it and clears it at the end.
    juce::JUCEApplicationBase::createInstance = &createApplication;

    std::unique_ptr<juce::JUCEApplicationBase> base (juce::JUCEApplicationBase::createInstance());
    auto& app = dynamic_cast<FrontendStandaloneApplication&> (*base);
    // Called directly, as no JUCE main() runs here; the main window exists once it returns.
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
    // Must come before the first processBlock(); the block size is that of the buffer the thread
    // passes in.
    instrument->prepareToPlay (44100.0, 512);

    std::atomic<bool> audioShouldStop { false };
    std::thread audioThread ([instrument, &audioShouldStop]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        // Calls back every 2 ms or so, well ahead of the 11.6 ms that 512 samples last at 44100
        // Hz, and goes on through the whole quit so that a fade can finish.
        while (! audioShouldStop.load())
        {
            instrument->processBlock (buffer, midi);
            juce::Thread::sleep (2);
        }
    });

    auto& killState = instrument->getKillStateHandler();
    // The quit has to meet running audio; requested earlier, it might find nothing to wait for and
    // the next check would mean little.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&killState] { return killState.isAudioRunning(); }));

    app.systemRequestedQuit();
    // The request returns at once and the stop message comes later, from the message loop that the
    // next line runs.
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    EXPECT_TRUE (testing::runMessageLoopUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }, 3000));
    EXPECT_FALSE (killState.isAudioRunning());

    // The thread uses the instrument, which goes down with the application, so it is joined before
    // shutdown().
    audioShouldStop.store (true);
    audioThread.join();

    app.shutdown();
    // The application must be destroyed before the default look is checked, as that check is about
    // what it leaves behind.
    base = nullptr;
    juce::JUCEApplicationBase::createInstance = nullptr;

    EXPECT_EQ (dynamic_cast<GlobalOrvoLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "JUCE's own default is back once the application is gone";
}

// No callback is left to report that the voices have faded, so the quit can only end by the stall
// timeout. The test holds it to both sides: it must not stop at once, and it must stop within
// three timeouts.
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

        // Each case ends with a stopped message loop, which one process can go through only once.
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

            // With 1 the device calls back a single time, as the count of audio steps below
            // confirms. The type has to be added before it can be chosen by name.
            manager->addAudioDeviceType (std::make_unique<testing::StallingTestAudioDeviceType> (1));
            manager->setCurrentAudioDeviceType (testing::StallingTestAudioDeviceType::typeName, true);
            ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);

            ASSERT_TRUE (testing::runMessageLoopUntil ([&killState] { return killState.isAudioRunning(); }, 3000));
            // Time for a second callback to arrive if the device made one; the count must still be
            // 1 afterwards.
            testing::runMessageLoopFor (100);
            EXPECT_EQ (killState.getNumAudioSteps(), 1u);

            if (c.deviceClosed)
                manager->closeAudioDevice();

            // Taken before the request, so that the measured time includes whatever the request
            // itself takes.
            const auto closed = juce::Time::getMillisecondCounter();
            app.systemRequestedQuit();
            EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
            EXPECT_EQ (killState.getState(), KillStateHandler::ShutdownRequested);

            // A second request while the first is pending, as from a user who clicks again: it
            // must neither finish the quit early nor take the window away.
            testing::runMessageLoopFor (200);
            app.systemRequestedQuit();
            EXPECT_EQ (killState.getState(), KillStateHandler::ShutdownRequested);
            EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
            EXPECT_TRUE (window->isOnDesktop());

            // Waits longer than the limit checked below, so a quit that is merely slow is reported
            // as slow and not as one that never came.
            EXPECT_TRUE (testing::runMessageLoopUntil ([] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); },
                                                       5 * KillStateHandler::shutdownStallTimeoutMs));
            // The counter is unsigned, so the difference is right even if it wraps around between
            // the two readings.
            EXPECT_LT ((int) (juce::Time::getMillisecondCounter() - closed), 3 * KillStateHandler::shutdownStallTimeoutMs);
            EXPECT_EQ (killState.getState(), KillStateHandler::ShutDown);

            app.shutdown();
            base = nullptr;
            juce::JUCEApplicationBase::createInstance = nullptr;
        });
    }
}

// Nothing here asks for the settings to be saved: the end of the inner scope destroys the holder
// while its device is playing, and that alone must write the file.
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
        // Without a running device the test would not reach the case it is about.
        ASSERT_TRUE (manager->getCurrentAudioDevice()->isPlaying());
        EXPECT_EQ (holder.getPlayer()->getCurrentProcessor(), holder.getCurrentProcessor());
    }

    // Parsing gives null for a file that does not exist as well as for one that is not XML, so the
    // next check covers both.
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
    // Listed before the plugin is built, so these presets are the standalone's own work. The
    // comparison further down then shows that the plugin neither added nor removed a file.
    const auto standalonePresets = presetFolder.findChildFiles (juce::File::findFiles, true);
    EXPECT_FALSE (standalonePresets.isEmpty()) << "no factory preset was written";

    auto plugin = createFrontendProcessor();

    auto& standalonePools = dynamic_cast<FrontendHandler&> (holder.getCurrentProcessor()->getSampleManager().getFileHandler()).getPoolCollection();
    auto& pluginPools = dynamic_cast<FrontendHandler&> (plugin->getSampleManager().getFileHandler()).getPoolCollection();

    // The pool types are numbered from 0, so the index turns directly into the type that both
    // collections are asked for.
    for (int type = 0; type < EmbeddedResources::numPools; ++type)
    {
        const auto t = (FileHandlerBase::SubDirectories) type;
        auto* standalonePool = standalonePools.getPoolBase (t);
        auto* pluginPool = pluginPools.getPoolBase (t);

        ASSERT_NE (standalonePool, nullptr);
        EXPECT_EQ (standalonePool->getNumLoadedFiles(), pluginPool->getNumLoadedFiles()) << standalonePool->getId().toString();

        // Compared index by index: the same files in another order would fail as well.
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
    // Written before the content is built, because the first two size checks look at what it made
    // of the stored factor without any change being announced.
    settings.setAttribute (GlobalSettingManager::scaleFactorAttribute, 1.5);
    const auto settingsFile = GlobalSettingManager::getGlobalSettingsFile();
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (settings.writeTo (settingsFile));

    StandaloneContentComponent content;
    // The editor's own bounds leave the scale factor out: 600 units of height give 900 in the
    // content at 1.5 and 1200 at 2.0.
    const auto area = content.getEditor()->getLocalBounds();

    // Rounded because 1.5 times an odd size is no whole number: 601 gives 901.5.
    EXPECT_EQ (content.getWidth(), juce::roundToInt (area.getWidth() * 1.5));
    EXPECT_EQ (content.getHeight(), juce::roundToInt (area.getHeight() * 1.5));

    // The synchronous notification resizes the content before the call returns, so the sizes can
    // be checked without running the message loop.
    content.getHolder().getCurrentProcessor()->setGlobalScaleFactor (2.0, juce::sendNotificationSync);

    EXPECT_EQ (content.getWidth(), area.getWidth() * 2);
    EXPECT_EQ (content.getHeight(), area.getHeight() * 2);
}

namespace
{
/** The standalone program, started as a user would start it, with a home folder of its own
    (where it keeps its settings and state) and optionally another display.
*/
struct StandaloneProgram
{
    // Starts the program at once. A pid of 0 afterwards means that it did not start, which each
    // test checks first.
    explicit StandaloneProgram (const juce::String& display = {})
    {
        if (! home.getFile().createDirectory())
            return;

        std::vector<std::string> environment { "HOME=" + home.getFile().getFullPathName().toStdString() };

        if (display.isNotEmpty())
            environment.push_back ("DISPLAY=" + display.toStdString());

        // Copies the rest of the test's environment. HOME is left out, and DISPLAY too when
        // another was given, since a name listed twice leaves it open which entry the program
        // finds. With no display given, the inherited one stays.
        for (auto** e = environ; *e != nullptr; ++e)
            if (std::strncmp (*e, "HOME=", 5) != 0 && (display.isEmpty() || std::strncmp (*e, "DISPLAY=", 8) != 0))
                environment.emplace_back (*e);

        // Filled only once the list of strings is complete: these pointers lead into the strings,
        // and a push_back that moved them would leave the pointers dangling.
        std::vector<char*> envp;

        for (auto& e : environment)
            envp.push_back (e.data());

        // posix_spawn finds the end of the list by this null entry.
        envp.push_back (nullptr);

        std::string program (ORVO_STANDALONE_EXECUTABLE);
        char* argv[] = { program.data(), nullptr };

        // posix_spawn returns an error number, not -1, and leaves the pid undefined on failure, so
        // it is set back to 0.
        if (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            pid = 0;
    }

    // Ends a program that a failed assertion left running. SIGKILL cannot be caught, so the wait
    // does come back, and the home folder is deleted only when nothing can write to it any more.
    ~StandaloneProgram()
    {
        if (pid != 0 && ! ended)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }

        home.getFile().deleteRecursively();
    }

    // Polls every 20 ms, so 2000 gives up to 100 looks. Returns whether the program has ended, at
    // this call or an earlier one: a child can be reaped only once, so the flag has to remember
    // it.
    bool waitForExit (int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs && ! ended; waited += 20)
        {
            if (waitpid (pid, &status, WNOHANG) == pid)
                ended = true;
            else
                juce::Thread::sleep (20);
        }

        return ended;
    }

    /** The state file the program writes, below its home folder. */
    juce::File findStateFile() const
    {
        // Only the file's name comes from the test's own settings; its place below the other home
        // folder is found by searching. Without a match the result is an empty File, for which
        // existsAsFile() is false.
        const auto found = home.getFile().findChildFiles (juce::File::findFiles, true, StandaloneProcessor::getStateFile().getFileName());
        return found.isEmpty() ? juce::File() : found.getFirst();
    }

    /** True when the program stored a state of the instrument. */
    bool hasStoredAState() const
    {
        juce::MemoryBlock stored;
        const auto file = findStateFile();

        // Content must also read back as a tree of the right type: an empty or half written file
        // does not count as a stored state.
        return file.existsAsFile() && file.loadFileAsData (stored) && stored.getSize() > 0
            && ValueTreeReader::readFromData (stored.getData(), stored.getSize()).hasType (HostStateIds::ControlData);
    }

    // Provides a unique path that does not exist yet; the constructor makes a folder there.
    const juce::TemporaryFile home;
    pid_t pid = 0;
    // Filled by waitpid; the exit macros may be used on it only once ended is true.
    int status = 0;
    // Once the child is reaped its pid may go to another process, so no signal may be sent after
    // this is set.
    bool ended = false;
};

/** An X server of its own, to be ended while a program uses it. */
struct OwnXServer
{
    // Starts the server and blocks until it has named its display. If anything fails, display
    // stays empty, which the test checks.
    OwnXServer()
    {
        int ends[2];

        if (pipe (ends) != 0)
            return;

        // The server inherits the pipe's writing end and is told its number on the command line.
        const auto fd = std::to_string (ends[1]);
        std::string program ("/usr/bin/Xvfb");
        std::string displayFd ("-displayfd"), noTcp ("-nolisten"), tcp ("tcp");
        char* argv[] = { program.data(), displayFd.data(), const_cast<char*> (fd.c_str()), noTcp.data(), tcp.data(), nullptr };

        if (posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid = 0;

        // With the parent's copy closed, the server holds the last writing end: if it dies early,
        // read() returns 0 instead of blocking for ever.
        close (ends[1]);

        // The server writes its display number once it takes connections.
        char number[32] = {};
        size_t got = 0;

        // Reads byte by byte up to the line's end: "99" and a newline leave got at 2 and the
        // display ":99". The last byte of the buffer is never written and stays zero.
        while (pid != 0 && got < sizeof (number) - 1)
        {
            const auto n = read (ends[0], number + got, 1);

            if (n <= 0 || number[got] == '\n')
                break;

            ++got;
        }

        close (ends[0]);

        if (got > 0)
            display = ":" + juce::String (number, got);
    }

    ~OwnXServer()    { end(); }

    // May be called by the test and again by the destructor: the pid of 0 makes the second call do
    // nothing. It returns only when the server is gone.
    void end()
    {
        if (pid == 0)
            return;

        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        pid = 0;
    }

    pid_t pid = 0;
    juce::String display;
};
} // namespace

TEST (StandaloneExecutableOnScreen, RunsAndExitsWithZeroOnAnInterrupt)
{
    StandaloneProgram program;
    ASSERT_NE (program.pid, 0);
    EXPECT_FALSE (program.waitForExit (2000)) << "the program ended on its own";

    // The two seconds before make sure that the signal meets a program that has started, not one
    // still loading.
    kill (program.pid, SIGINT);
    ASSERT_TRUE (program.waitForExit (10000));
    // The exit code has a meaning only after a normal exit; a program killed by the signal itself
    // fails here.
    ASSERT_TRUE (WIFEXITED (program.status));
    EXPECT_EQ (WEXITSTATUS (program.status), 0);
}

// A logout or shutdown sends SIGTERM, a closed terminal SIGHUP: either ends the program through
// the close button's shutdown, which stores the state.
TEST (StandaloneExecutableOnScreen, EndedByTerminationOrHangUpItStoresItsStateAndExitsWithZero)
{
    // A fresh program and home folder for each signal, so the second round cannot find the state
    // that the first one stored.
    for (const auto signalNumber : { SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");

        StandaloneProgram program;
        ASSERT_NE (program.pid, 0);
        EXPECT_FALSE (program.waitForExit (2000)) << "the program ended on its own";
        // Makes the last check conclusive: a state found after the end can only have been written
        // on the way down.
        EXPECT_FALSE (program.findStateFile().existsAsFile()) << "a state before the end";

        kill (program.pid, signalNumber);
        ASSERT_TRUE (program.waitForExit (10000));
        ASSERT_TRUE (WIFEXITED (program.status)) << "ended by signal " << WTERMSIG (program.status);
        EXPECT_EQ (WEXITSTATUS (program.status), 0);
        EXPECT_TRUE (program.hasStoredAState());
    }
}

// A logout sends SIGTERM and, as the terminal closes, SIGHUP close behind it: a signal that
// comes while the program goes down must not end it before its state is stored.
TEST (StandaloneExecutableOnScreen, SignalsDuringItsShutdownDoNotEndItBeforeTheStateIsStored)
{
    StandaloneProgram program;
    ASSERT_NE (program.pid, 0);
    EXPECT_FALSE (program.waitForExit (2000)) << "the program ended on its own";

    kill (program.pid, SIGTERM);

    // Hang-ups until it has ended, so that one falls into every moment of the shutdown.
    for (int i = 0; i < 10000 && ! program.ended; ++i)
    {
        kill (program.pid, SIGHUP);

        // Polls here and not through waitForExit(), whose 20 ms steps would leave gaps between the
        // hang-ups. Setting ended stops the loop before another signal goes to a reaped pid, and
        // tells the destructor that there is nothing to kill.
        if (waitpid (program.pid, &program.status, WNOHANG) == program.pid)
            program.ended = true;
        else
            usleep (1000);
    }

    // Once the state is stored the signals have their old meaning again: how it ends after
    // that does not matter here.
    ASSERT_TRUE (program.ended);
    EXPECT_TRUE (program.hasStoredAState());
}

// After the display has gone no shutdown can run, but the state must not be lost.
TEST (StandaloneExecutableOnScreen, WhenItsDisplayGoesAwayItStoresItsStateBeforeItEnds)
{
    // Declared before the program, so the server is still there when the program's destructor
    // runs, if the test leaves early.
    OwnXServer server;
    ASSERT_TRUE (server.display.isNotEmpty());

    StandaloneProgram program (server.display);
    ASSERT_NE (program.pid, 0);
    EXPECT_FALSE (program.waitForExit (3000)) << "the program ended on its own";

    server.end();
    ASSERT_TRUE (program.waitForExit (10000));
    // Any exit code will do here, but the program must end by itself and not by a signal.
    EXPECT_TRUE (WIFEXITED (program.status)) << "ended by signal " << WTERMSIG (program.status);
    EXPECT_TRUE (program.hasStoredAState());
}

} // namespace orvo

namespace orvo
{
namespace
{
// Returns the first parameter with this name, compared in the form cut to 64 characters, or null
// when there is none.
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

        // Lies at least 0.3 from the present value: 0.49 becomes 0.8, and 0.5 becomes 0.2. The old
        // value can therefore never pass for the new one within the tolerance of 0.01.
        changed = attack->getValue() < 0.5f ? 0.8f : 0.2f;
        attack->setValueNotifyingHost (changed);
        // The change has to arrive in the parameter before the scope ends, because the holder's
        // destruction stores the state.
        ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return std::abs (attack->getValue() - changed) < 0.01f; }, 5000));
    }

    ASSERT_TRUE (StandaloneProcessor::getStateFile().existsAsFile());

    StandaloneProcessor restarted;
    auto* attack = findParameter (restarted, "Attack");
    ASSERT_NE (attack, nullptr);

    // The outcome of the wait is not checked here: the comparison below fails in that case too,
    // and shows the value that was reached.
    testing::runMessageLoopUntil ([&] { return std::abs (attack->getValue() - changed) < 0.01f; }, 5000);
    EXPECT_NEAR (attack->getValue(), changed, 0.01f);
}

// The text must be in place before the holder is built, as the holder reads the file at its start.
// A newly made plugin gives the default value to compare with.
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

TEST (StandaloneProcessor, AStateFileThatCannotBeReadIsKeptAsideAndNotOverwritten)
{
    testing::ScopedSettingsFolder settingsFolder;
    const auto file = StandaloneProcessor::getStateFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // A state the instrument wrote, to cut short as a full disk or a crash would.
    juce::MemoryBlock written;

    {
        StandaloneProcessor holder;
        // This holder writes the state file as well when its scope ends, but each case below
        // replaces that file.
        holder.getCurrentProcessor()->getStateInformation (written);
    }

    // A state this long makes both cuts real ones, with something left and something lost.
    ASSERT_GT (written.getSize(), 64u);

    // 15 is the length of the text without its terminating zero.
    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "text", juce::MemoryBlock ("no state at all", 15) },
        { "cut at half", juce::MemoryBlock (written.getData(), written.getSize() / 2) },
        { "cut one byte short", juce::MemoryBlock (written.getData(), written.getSize() - 1) },
    };

    for (const auto& [name, bytes] : cases)
    {
        SCOPED_TRACE (name);
        // Removes the copy from the case before, so the one found afterwards belongs to this case.
        StandaloneProcessor::getUnreadableStateFile().deleteFile();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        {
            // A whole run in one line: the constructor meets the damaged file and sets it aside,
            // the destructor stores the run's own state.
            StandaloneProcessor holder;
        }

        juce::MemoryBlock keptAside, storedAtTheEnd;
        ASSERT_TRUE (StandaloneProcessor::getUnreadableStateFile().loadFileAsData (keptAside));
        EXPECT_TRUE (keptAside == bytes);

        // The run's own state is stored as usual, and the next start restores it.
        ASSERT_TRUE (file.loadFileAsData (storedAtTheEnd));
        EXPECT_FALSE (storedAtTheEnd == bytes);
    }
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
    // Change messages are delivered by the message loop, so the notice appears only while the next
    // line runs it.
    manager->sendChangeMessage();
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return notice.isVisible(); }));

    // Painted over the status strip, in the warning colour.
    const auto image = content.createComponentSnapshot (notice.getBounds(), true, 1.0f);
    // Counts strong red with little green: (200, 60, 50) counts, a light grey of (180, 180, 180)
    // does not. More than 20 such pixels rule out a few stray ones from smoothed edges.
    int reddish = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getRed() > 150 && p.getGreen() < 140)
                ++reddish;

    EXPECT_GT (reddish, 20);

    // The opposite direction: opening a device must take the notice away again, this time without
    // a change message sent by the test.
    manager->addAudioDeviceType (std::make_unique<testing::SettingsTestAudioDeviceType>());
    manager->setCurrentAudioDeviceType (testing::SettingsTestAudioDeviceType::typeName, true);
    ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! notice.isVisible(); }));
}

} // namespace orvo

namespace orvo
{
// A damaged state is set aside at the start; the user learns it, and where it went, and a copy
// kept from an earlier start stays.
TEST (StandaloneContent, ADamagedStateIsToldToTheUserAndAnEarlierKeptCopyStays)
{
    testing::ScopedSettingsFolder settingsFolder;
    const auto file = StandaloneProcessor::getStateFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    juce::StringArray titles, messages;
    // Takes the place of the user's answer and records what would be shown. It holds references to
    // the two local lists.
    MessageWithIcon::setAnswerProvider ([&] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String& message)
    {
        titles.add (title);
        messages.add (message);
        return juce::var();
    });

    ASSERT_TRUE (file.replaceWithText ("the first damaged state"));
    {
        StandaloneContentComponent content;
        // The message comes through the message loop after the content is built, so the content
        // has to live until it has arrived.
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return titles.size() == 1; }, 2000));
    }

    // Replaces the state that the first content stored at its end, so the second start meets a
    // damaged file again.
    ASSERT_TRUE (file.replaceWithText ("the second damaged state"));
    {
        StandaloneContentComponent content;
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return titles.size() == 2; }, 2000));
    }

    // Taken off before the lists it refers to go out of scope, and so that later tests do not run
    // into it.
    MessageWithIcon::setAnswerProvider (nullptr);

    EXPECT_EQ (StandaloneProcessor::getUnreadableStateFile().loadFileAsString(), "the first damaged state");

    const auto kept = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.unreadable");
    ASSERT_EQ (kept.size(), 2);

    // Limited by the number of messages that came, so the indices are valid even when one is
    // absent; the exact count is asserted after the loop.
    for (int i = 0; i < juce::jmin (2, messages.size()); ++i)
    {
        EXPECT_EQ (titles[i], StandaloneProcessor::unreadableStateTitle);
        EXPECT_TRUE (messages[i].contains (file.getFullPathName())) << messages[i];
    }

    ASSERT_EQ (messages.size(), 2);
    EXPECT_TRUE (messages[0].contains (StandaloneProcessor::getUnreadableStateFile().getFullPathName())) << messages[0];

    // The order in which a folder lists its files is not fixed, so the second copy is whichever
    // one does not have the standard name.
    const auto second = kept[0] == StandaloneProcessor::getUnreadableStateFile() ? kept[1] : kept[0];
    EXPECT_EQ (second.loadFileAsString(), "the second damaged state");
    EXPECT_TRUE (messages[1].contains (second.getFullPathName())) << messages[1];
}
} // namespace orvo
