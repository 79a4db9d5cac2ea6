/*
 * Collects diagnostic entries from the audio, scripting, loading and message threads into a
 * Markdown log, and records short audio dumps as WAV files. Producers append to pending lists
 * under a short lock, which a thread that may render audio tries once, counting a drop instead of
 * waiting. While logging runs, a timer calls flush(), which swaps the pending lists with spare
 * ones, writes them and tells the listeners about errors. For a dump, startRecording() prepares a
 * buffer, recordAudio() fills it on the audio thread, and a polling timer finishes the job through
 * atomic flags. Timing statistics are shared by the whole process.
 */
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/PluginHostHelpers.h"
#include "engine/main_controller/audio/AudioRendererBase.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/ProjectInfo.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cfloat>
#include <cstdio>
#include <limits>

namespace orvo
{

namespace
{
    // Pairs a location's printed name with its time budget; the row number in the table is the
    // location value itself.
    struct LocationInfo
    {
        const char* name;
        // Share of one block's duration that a section may take before it is reported: 0.2 with a
        // 10 ms block allows 2 ms. With 0.0 the limit is 0 ms, so any measurable time exceeds it.
        double budget;
    };

    // Indexed directly by location value, so the rows must stay in the order of the enum in the
    // header.
    constexpr LocationInfo locationTable[] =
    {
        { "Empty", 0.0 },
        { "MainRenderCallback", 0.7 },
        { "SynthChainRendering", 0.5 },
        { "SynthPreVoiceRendering", 0.0 },
        { "SynthPostVoiceRenderingGainMod", 0.0 },
        { "SynthPostVoiceRendering", 0.0 },
        { "SynthRendering", 0.15 },
        { "TimerCallback", 0.04 },
        { "SynthVoiceRendering", 0.2 },
        { "MultiMicSampleRendering", 0.1 },
        { "SampleRendering", 0.1 },
        { "SampleLoaderPreFillVoiceBufferRead", 0.0 },
        { "SampleLoaderPreFillVoiceBufferWrite", 0.0 },
        { "SampleLoaderPostFillVoiceBuffer", 0.0 },
        { "SampleLoaderPostFillVoiceBufferWrapped", 0.0 },
        { "SampleVoiceBufferFill", 0.0 },
        { "SampleVoiceBufferFillPost", 0.0 },
        { "SampleLoaderReadOperation", 0.0 },
        { "MasterEffectRendering", 0.3 },
        { "ConvolutionRendering", 0.1 },
        { "VoiceEffectRendering", 0.1 },
        { "ScriptFXRendering", 0.15 },
        { "ScriptFXRenderingPost", 0.0 },
        { "ModulatorChainVoiceRendering", 0.05 },
        { "ModulatorChainTimeVariantRendering", 0.04 },
        { "DspInstanceRendering", 0.0 },
        { "DspInstanceRenderingPost", 0.0 },
        { "NoteOnCallback", 0.05 },
        { "NoteOffCallback", 0.0 },
        { "ScriptMidiEventCallback", 0.04 },
        { "SampleStart", 0.02 },
        { "DeleteOneSample", 0.0 },
        { "DeleteAllSamples", 0.0 },
        { "AddOneSample", 0.0 },
        { "AddMultipleSamples", 0.0 },
        { "SampleMapLoading", 0.0 },
        { "SampleMapLoadingFromFile", 0.0 },
        { "SamplePreloadThread", 0.0 },
        { "numLocations", 0.0 }
    };

    // The extra row belongs to numLocations itself, which the range checks below accept as an
    // index. This catches a missing or surplus row, but not two rows in the wrong order.
    static_assert (std::size (locationTable) == DebugLogger::numLocations + 1);

    // Indexed by failure type, in enum order. Both Failure and AudioSettingChange print their
    // headings from it.
    const char* const failureNames[] =
    {
        "Empty",
        "SampleRateChange",
        "Assertion",
        "BufferSizeChange",
        "PerformanceWarning",
        "BurstLeft",
        "BurstRight",
        "ClickLeft",
        "ClickRight",
        "AudioThreadWasLocked",
        "Discontinuity",
        "PriorityInversion",
        "SampleLoadingError",
        "StreamingFailure",
        "SoftBypassFailure",
        "numFailureTypes"
    };

    // One more than the number of types, because getFailureName() also accepts numFailureTypes as
    // an index.
    static_assert (std::size (failureNames) == DebugLogger::numFailureTypes + 1);

    const char* const unknownLocationName = "Unknown Location";
    const char* const unknownFailureName = "Unknown failure";

    const char* const companyFolderName = "ORVO";
    const char* const logFolderName = "Logs";
    const char* const logFileName = "Debuglog.txt";
    const char* const dumpFileName = "ORVO_One_Second_Dump.wav";

    const char* const lineFeed = "\n";
    const char* const entryBreak = "\r\n";

    constexpr int headerStreamBufferSize = 16384;
    constexpr int flushStreamBufferSize = 512;
    constexpr int dumpFailureConsoleLevel = 1;
    constexpr int dumpBitDepth = 24;
    constexpr int numDumpChannels = 2;
    constexpr int highestDumpStartKey = 126;

    // How long a dump's start or end waits at most for the message thread to notice it.
    constexpr int dumpPollIntervalMs = 10;

    constexpr int numReservedFailures = 256;
    // Added to the reserve when logging starts, so that failures have room without growing the
    // list on an audio thread.
    constexpr int numExtraFailuresWhileLogging = DebugLogger::maxNumErrors;
    constexpr int numReservedTextMessages = 256;
    constexpr int numReservedPerformanceWarnings = 256;
    constexpr int numReservedAudioSettingChanges = 16;
    constexpr int numReservedEvents = 256;

    // makeGlitch() compares draws from 0 to just below 1 with this, so each draw passes in roughly
    // 0.8 percent of calls.
    constexpr float glitchThreshold = 0.992f;

    // The timing of every location, shared by all loggers of the process. A lost update only
    // affects statistics, so relaxed atomics suffice.
    std::array<std::atomic<double>, DebugLogger::numLocations + 1> totalTimePerLocation {};
    // Divisor for the average. It counts the finished sections of a location over the life of the
    // process, whichever processor ran them.
    std::array<std::atomic<int>, DebugLogger::numLocations + 1> numSectionsPerLocation {};
    // The location whose warning was last accepted, or 0 when none is held. It lets one overrun
    // produce one warning instead of one for each enclosing section.
    std::atomic<int> reportedLocation { 0 };

    /** The general %g form with six significant digits: 44100.0 becomes "44100". */
    juce::String formatGeneral (double value)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%g", value);
        return text;
    }

    // Formats one Markdown line. The two spaces before the line feed are a hard line break,
    // without which a viewer would join consecutive lines into one paragraph.
    juce::String valueLine (const juce::String& label, const juce::String& value)
    {
        return label + ": **" + value + "**  " + lineFeed;
    }

    // Builds the text that opens a new log file. It works only on the values passed in, so the
    // same values and time give the same header.
    juce::String createLogHeader (const DebugLogger::Environment::SystemValues& v, juce::Time timeCreated)
    {
        juce::String s;
        s << "# Debug Log file\n\n" << lineFeed;
        s << valueLine ("Product", v.companyName + " - " + v.productName);
        s << valueLine ("Version", v.version);
        s << "Time created: **" << timeCreated.formatted ("%d.%B %Y - %H:%M:%S") << "**  " << lineFeed << lineFeed;

        s << "## System specification\n\n";
        s << valueLine ("Device", v.device);
        s << valueLine ("User name", v.userName);
        s << valueLine ("CPU vendor", v.cpuVendor);
        s << valueLine ("CPU cores", juce::String (v.numCpus));
        s << valueLine ("CPU speed", juce::String (v.cpuSpeedMHz));
        s << valueLine ("Memory size", juce::String (v.memorySizeMB));
        s << valueLine ("Page size", juce::String (v.pageSize));
        s << valueLine ("OS", v.operatingSystem);

        // Host details are filled in by getSystemValues() only for a plug-in, hence the fixed word
        // for the other case.
        if (v.isPlugin)
        {
            s << valueLine ("Host", v.hostDescription);
            s << valueLine ("Host Path", v.hostPath);
        }
        else
        {
            s << valueLine ("Host", "Standalone");
        }

        s << valueLine ("Process bit architecture", "64 bit");
        s << valueLine ("Sandboxed", v.isSandboxed ? " Yes" : " No");
        s << lineFeed;
        return s;
    }
}

//==============================================================================
juce::String DebugLogger::getLocationName (int location)
{
    // The upper bound is inclusive, which is why the table has a row for numLocations. Negative or
    // larger values fall through to the fallback name instead of reading outside the table.
    if (juce::isPositiveAndNotGreaterThan (location, (int) numLocations))
        return locationTable[location].name;

    return unknownLocationName;
}

double DebugLogger::getLocationBudget (int location) noexcept
{
    if (juce::isPositiveAndNotGreaterThan (location, (int) numLocations))
        return locationTable[location].budget;

    // An unknown location gets no allowance, but the performance check rejects such a location
    // before it asks for a budget.
    return 0.0;
}

// Maps a failure type to its heading, with the same inclusive range check as getLocationName().
juce::String DebugLogger::getFailureName (int type)
{
    if (juce::isPositiveAndNotGreaterThan (type, (int) numFailureTypes))
        return failureNames[type];

    return unknownFailureName;
}

//==============================================================================
DebugLogger::Message::Message (DebugLogger& logger, Processor* p, int l, const juce::Identifier& objectId)
    : index (logger.nextMessageIndex()),
      callbackIndex (logger.callbackIndex.load()),
      time (logger.getMillisecondsSinceStart() * 0.001),
      id (objectId),
      processor (p),
      location (l)
{
}

// The base has no text of its own; each kind of entry overrides this, and flush() calls it through
// the base pointer.
juce::String DebugLogger::Message::toString (int) const
{
    return {};
}

// Time is in seconds since startLogging(), printed with two decimals: an entry made 1234 ms after
// the start shows 1.23.
juce::String DebugLogger::Message::getTimeLine() const
{
    return "- Time: **" + juce::String (time, 2) + "**  " + " / "
         + "CallbackIndex: **" + juce::String (callbackIndex) + "**  " + lineFeed;
}

// Joins the known parts with double colons, for instance `Sampler::gain::SynthRendering`. A
// missing processor or an empty id drops its prefix, so the location name may stand alone.
juce::String DebugLogger::Message::getLocationLine() const
{
    juce::String s ("- Location: `");

    // Asked for when the text is made, which is during the flush and not when the entry was
    // recorded, so the pointer has to be tested here.
    if (auto* p = processor.get())
        s << p->getId() << "::";

    if (! id.isNull() && id.toString().isNotEmpty())
        s << id.toString() << "::";

    s << getLocationName (location) << "`  " << lineFeed;
    return s;
}

DebugLogger::StringMessage::StringMessage (DebugLogger& logger, const juce::String& t)
    : Message (logger, nullptr, Empty, {}),
      text (t)
{
}

juce::String DebugLogger::StringMessage::toString (int) const
{
    return text + "(CI: `" + juce::String (callbackIndex) + "`)  ";
}

DebugLogger::Event::Event (DebugLogger& logger, const OrvoEvent& e)
    : Message (logger, nullptr, MainRenderCallback, {}),
      event (e)
{
    // Events carry no time of their own: their timestamp places them.
    time = 0.0;
}

// Runs on the flushing thread, so the audio thread only has to copy the event and never builds
// this string.
juce::String DebugLogger::Event::toString (int) const
{
    // For notes the first value is shown as a name with middle C as octave 3, so note 60 prints as
    // C3. Other events print the plain number.
    const auto firstValue = (event.isNoteOn() || event.isNoteOff())
                                ? juce::MidiMessage::getMidiNoteName (event.getNoteNumber(), true, true, 3)
                                : juce::String (event.getNoteNumber());

    juce::String s;
    s << "**" << event.getTypeAsString() << "** CI: `" << callbackIndex
      << "` ID: `" << (int) event.getEventId()
      << "` TS: `" << event.getTimeStamp() << "` "
      << "V1: `" << firstValue
      << "`, V2: `" << (int) event.getVelocity()
      << "`, Ch: `" << event.getChannel() << "`  ";
    return s;
}

DebugLogger::ParameterChange::ParameterChange (DebugLogger& logger, Processor* p, const juce::Identifier& componentName,
                                               const juce::var& newValue)
    : Message (logger, p, Empty, componentName),
      value (newValue)
{
}

// Prints neither time nor processor; the callback index is what relates the change to other
// entries.
juce::String DebugLogger::ParameterChange::toString (int) const
{
    return "**Parameter Change** ID: `" + id.toString() + "` value: `" + value.toString() + "`  "
         + "CI: `" + juce::String (callbackIndex) + "`  ";
}

DebugLogger::Failure::Failure (DebugLogger& logger, Processor* p, int l, int failureType, double failureValue,
                               const juce::Identifier& objectId)
    : Message (logger, p, l, objectId),
      type (failureType),
      value (failureValue)
{
}

// Builds a headed block with time and location. Passing -1, as flush() does, leaves the running
// number out of the heading.
juce::String DebugLogger::Failure::toString (int indexToShow) const
{
    if (type == NoFailure)
        return "All OK";

    juce::String s ("### ");

    if (indexToShow != -1)
        s << "#" << indexToShow << ": ";

    s << getFailureName (type) << lineFeed << getTimeLine() << getLocationLine();

    // Zero stands for no extra information, so a failure whose real value is 0 shows no such line.
    if (value != 0.0)
        s << "- AdditionalInfo: **" << juce::String (value, 3) << "**  " << lineFeed;

    s << lineFeed;
    return s;
}

DebugLogger::PerformanceWarning::PerformanceWarning (DebugLogger& logger, Processor* p, int l, int numVoices,
                                                     float peakPercent, float averagePercent, float budgetLimit)
    : Message (logger, p, l, {}),
      voiceAmount (numVoices),
      peak (peakPercent),
      average (averagePercent),
      limit (budgetLimit)
{
}

// The limit is held as a fraction and scaled here, while average and peak arrive as percentages. A
// limit of 0.2 prints as 20.0%, a peak of 28.125 is printed without scaling.
juce::String DebugLogger::PerformanceWarning::toString (int) const
{
    juce::String s ("### PerformanceWarning");
    s << lineFeed << getTimeLine() << getLocationLine();
    s << "- Voice Amount: **" << voiceAmount << "**  " << lineFeed;
    s << "- Limit: `" << juce::String (limit * 100.0f, 1) << "%` Avg: `" << juce::String (average, 2)
      << "%`, Peak: `" << juce::String (peak, 1) << "%`  ";
    return s;
}

DebugLogger::AudioSettingChange::AudioSettingChange (DebugLogger& logger, int changeType, double oldV, double newV)
    : Message (logger, nullptr, MainRenderCallback, {}),
      type (changeType),
      oldValue (oldV),
      newValue (newV)
{
}

// The first callback after startLogging() shows -1 as the old value, because the start resets the
// remembered settings to that.
juce::String DebugLogger::AudioSettingChange::toString (int) const
{
    juce::String s ("### ");
    s << getFailureName (type) << lineFeed << getTimeLine();

    // Only these two types carry an old and a new value; another type would print just heading and
    // time.
    if (type == SampleRateChange || type == BufferSizeChange)
    {
        s << "- Old: **" << formatGeneral (oldValue) << "**  " << lineFeed;
        s << "- New: **" << formatGeneral (newValue) << "**  " << lineFeed << lineFeed;
    }

    return s;
}

//==============================================================================
double DebugLogger::Environment::getMillisecondCounterHiRes() const
{
    // The clock behind all entry times and section timings. A replacement Environment must return
    // milliseconds that do not run backwards, or elapsed times turn negative.
    return juce::Time::getMillisecondCounterHiRes();
}

juce::Time DebugLogger::Environment::getCurrentTime() const
{
    return juce::Time::getCurrentTime();
}

juce::File DebugLogger::Environment::getApplicationDataFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

DebugLogger::Environment::SystemValues DebugLogger::Environment::getSystemValues() const
{
    SystemValues v;

    const auto info = ProjectInfo::get();
    v.companyName = info.companyName;
    v.productName = info.productName;

    // There may be no application object, and then the version stays empty.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        v.version = app->getApplicationVersion();

    v.device = juce::SystemStats::getDeviceDescription();
    v.userName = juce::SystemStats::getLogonName();
    v.cpuVendor = juce::SystemStats::getCpuVendor();
    v.numCpus = juce::SystemStats::getNumCpus();
    v.cpuSpeedMHz = juce::SystemStats::getCpuSpeedInMegahertz();
    v.memorySizeMB = juce::SystemStats::getMemorySizeInMegabytes();
    v.pageSize = juce::SystemStats::getPageSize();
    v.operatingSystem = juce::SystemStats::getOperatingSystemName()
                      + (juce::SystemStats::isOperatingSystem64Bit() ? " 64bit" : " 32bit");

    v.isPlugin = PluginHostHelpers::isRunningAsPlugin();

    // The host is only queried when running as a plug-in; otherwise both fields stay empty and the
    // header does not read them.
    if (v.isPlugin)
    {
        v.hostDescription = juce::PluginHostType().getHostDescription();
        v.hostPath = juce::PluginHostType::getHostPath();
    }

    // No build of this system runs in an application sandbox.
    v.isSandboxed = false;
    return v;
}

//==============================================================================
DebugLogger::DebugLogger (MainController* controller)
    : mc (controller),
      environment (std::make_unique<Environment>())
{
    jassert (mc != nullptr);

    // Reserving up front keeps the audio thread from having to allocate while it appends entries.
    failures.reserve (numReservedFailures);
    textMessages.reserve (numReservedTextMessages);
    performanceWarnings.reserve (numReservedPerformanceWarnings);
    audioSettingChanges.reserve (numReservedAudioSettingChanges);
    eventEntries.reserve (numReservedEvents);
}

// Ends everything that could still call back into this object before its members are destroyed.
DebugLogger::~DebugLogger()
{
    // The renderer goes first: its callback captures this object and writes to the record buffer
    // and a flag, so it must not outlive them.
    dumpRenderer.reset();
    stopTimer();
    recordDumper.stopTimer();
}

// Replaces the source of clock, folder and system values. It must happen before logging starts,
// because startTime is taken from the current clock and a different one would make later times
// meaningless. A null argument keeps the present environment.
void DebugLogger::setEnvironment (std::unique_ptr<Environment> newEnvironment)
{
    jassert (! enabled.load());

    if (newEnvironment != nullptr)
        environment = std::move (newEnvironment);
}

// Relative to the last startLogging(), not to the construction of the logger.
double DebugLogger::getMillisecondsSinceStart() const noexcept
{
    return environment->getMillisecondCounterHiRes() - startTime.load();
}

//==============================================================================
juce::File DebugLogger::getLogFolder() const
{
    return environment->getApplicationDataFolder().getChildFile (companyFolderName).getChildFile (logFolderName);
}

// Picks a name not yet taken, so an earlier log is not overwritten: Debuglog.txt, then Debuglog
// (2).txt, Debuglog (3).txt and so on. Calling it again once the file exists returns the next free
// name, which is why startLogging() keeps the result in logFile.
juce::File DebugLogger::getLogFileName() const
{
    const auto first = getLogFolder().getChildFile (logFileName);

    if (! first.exists())
        return first;

    for (int number = 2;; ++number)
    {
        const auto f = first.getSiblingFile (first.getFileNameWithoutExtension() + " (" + juce::String (number) + ")"
                                             + first.getFileExtension());

        if (! f.exists())
            return f;
    }
}

void DebugLogger::showLogFolder() const
{
    getLogFolder().revealToUser();
}

// Opens a new log file with its header and resets the state of the session. Logging is enabled
// only after that, so the first flush finds a file name and a valid start time.
void DebugLogger::startLogging()
{
    // The folder first: the free name can only be chosen in an existing folder.
    getLogFolder().createDirectory();
    logFile = getLogFileName();

    numErrorsWritten.store (0);
    // These impossible values make the first audio callback differ from the remembered settings,
    // so the log begins with the current sample rate and block size.
    lastSampleRate.store (-1.0);
    lastBlockSize.store (-1);
    startTime.store (environment->getMillisecondCounterHiRes());

    {
        // The stream is closed at the end of this scope, before the flush timer opens the same
        // file to append to it.
        juce::FileOutputStream fos (logFile, headerStreamBufferSize);

        if (fos.openedOk())
            fos.writeText (createLogHeader (environment->getSystemValues(), environment->getCurrentTime()),
                           false, false, nullptr);
    }

    {
        // Growing the list moves its storage, so no other thread may append meanwhile.
        const juce::ScopedLock sl (lock);
        failures.reserve (numReservedFailures + numExtraFailuresWhileLogging);
    }

    enabled.store (true);
    startTimer (flushIntervalMs);
    sendToListeners (&Listener::logStarted);
}

// Clears the flag before the timer stops, so sections and parameter changes that test it stop
// adding entries first.
void DebugLogger::stopLogging()
{
    enabled.store (false);
    stopTimer();
    sendToListeners (&Listener::logStopped);
}

void DebugLogger::toggleLogging()
{
    if (isLogging())
        stopLogging();
    else
        startLogging();
}

// Null and already registered listeners are ignored, so nobody is called twice for one change.
void DebugLogger::addListener (Listener* l)
{
    if (l != nullptr && ! listeners.contains (l))
        listeners.add (l);
}

void DebugLogger::removeListener (Listener* l)
{
    listeners.removeAllInstancesOf (l);
}

// Decides how a thread takes the entry lock: false means it can afford to wait. The message,
// loading and scripting threads are named explicitly, and anything else, including an unknown
// thread, is treated as if audio depended on it.
bool DebugLogger::mayRenderAudio() const noexcept
{
    using KSH = MainController::KillStateHandler;

    switch (mc->getKillStateHandler().getCurrentThread())
    {
        case KSH::MessageThread:
        case KSH::SampleLoadingThread:
        case KSH::ScriptingThread:
            return false;

        case KSH::AudioThread:
        case KSH::AudioExportThread:
        case KSH::UnknownThread:
        case KSH::Free:
        default:
            return true;
    }
}

// Takes the entry lock by waiting or by a single try. After a failed try the object still exists
// but holds nothing, so callers must ask isLocked() before they touch a list.
DebugLogger::ScopedEntryLock::ScopedEntryLock (DebugLogger& logger, bool mustNotWait) noexcept
    : lock (logger.lock)
{
    if (mustNotWait)
    {
        locked = lock.tryEnter();
    }
    else
    {
        lock.enter();
        locked = true;
    }
}

DebugLogger::ScopedEntryLock::~ScopedEntryLock() noexcept
{
    // Leaving a lock that was not entered would corrupt its count, so the result of the try
    // decides.
    if (locked)
        lock.exit();
}

// Calls one parameterless method on each listener still alive; entries whose object is gone yield
// null and are skipped.
void DebugLogger::sendToListeners (void (Listener::*callback)())
{
    // A listener may remove itself while it is told, so the size is read on every step.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            (l->*callback)();
}

//==============================================================================
void DebugLogger::logMessage (const juce::String& text)
{
    // Built before the lock is taken, so copying the text does not lengthen the time others wait.
    // Text uses its own lock, which keeps these writers away from the one the audio thread tries.
    StringMessage m (*this, text);

    const juce::ScopedLock sl (messageLock);

    // Nothing drains the queue while logging is off: only the latest lines wait for the next
    // start, instead of every line since the program started.
    const auto numTooMany = textMessages.pending.size() + 1 - maxWaitingTextMessages;

    // Removes from the front, where the oldest lines are. With the queue exactly full, numTooMany
    // is 1 and one line makes room for the new one.
    if (! enabled.load() && numTooMany > 0)
        textMessages.pending.removeRange (0, numTooMany);

    textMessages.pending.add (std::move (m));
}

void DebugLogger::logMessage (MainController* controller, const juce::String& text)
{
    if (controller != nullptr)
        controller->getDebugLogger().logMessage (text);
}

void DebugLogger::setWarningLevel (int newLevel)
{
    logMessage ("New Warning level selected: " + juce::String (newLevel));
    warningLevel.store (newLevel);
}

// Multiplies the location budgets: a budget of 0.2 becomes 0.6 at level 0, 0.4 at level 1 and
// stays 0.2 at any other level. Lower levels therefore report fewer sections.
double DebugLogger::getScaleFactorForWarningLevel() const noexcept
{
    switch (warningLevel.load())
    {
        case 0:  return 3.0;
        case 1:  return 2.0;
        default: return 1.0;
    }
}

// Keeps the latest trace until a priority inversion needs it; recordPriorityInversionIfLocked()
// then copies it for the flush.
void DebugLogger::setStackBacktrace (const juce::String& backtrace)
{
    const juce::ScopedLock sl (lock);
    lockHolderBacktrace = backtrace;
}

// flush() assigns lastErrorType without a lock, so call this from the thread that flushes.
juce::String DebugLogger::getErrorSummary() const
{
    return "# Errors: " + juce::String (numErrorsWritten.load()) + ", Last Error Type: " + lastErrorType;
}

// Remembers where the message thread stands while it can take the given lock, so that a later
// inversion on that lock can show a likely holder. Other threads return at once, as collecting a
// trace is slow.
void DebugLogger::storeBacktraceOnMessageThread (const juce::CriticalSection& lockToTry) noexcept
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (lockToTry.tryEnter())
    {
        setStackBacktrace (juce::SystemStats::getStackBacktrace());
        lockToTry.exit();
    }
}

//==============================================================================
void DebugLogger::recordAudioSettings (double sampleRate, int blockSize) noexcept
{
    // Counts each call, whether or not the settings changed, and so supplies the callback number
    // printed with the entries.
    callbackIndex.fetch_add (1);

    // The exchange stores the new value and returns the old one in one step. The new settings are
    // remembered even if the entry is dropped below, so the same change is not reported by the
    // next callback.
    const auto oldRate = lastSampleRate.exchange (sampleRate);
    const auto oldBlockSize = lastBlockSize.exchange (blockSize);

    if (oldRate == sampleRate && oldBlockSize == blockSize)
        return;

    const auto mustNotWait = mayRenderAudio();
    // Rate and block size are separate entries, so a callback that changes both counts as two
    // drops when the lock is busy.
    const auto numChanges = (oldRate != sampleRate ? 1 : 0) + (oldBlockSize != blockSize ? 1 : 0);
    const ScopedEntryLock sl (*this, mustNotWait);

    if (! sl.isLocked())
    {
        numDroppedEntries.fetch_add (numChanges);
        return;
    }

    if (oldRate != sampleRate)
        audioSettingChanges.append (AudioSettingChange (*this, SampleRateChange, oldRate, sampleRate), mustNotWait, numDroppedEntries);

    if (oldBlockSize != blockSize)
        audioSettingChanges.append (AudioSettingChange (*this, BufferSizeChange, (double) oldBlockSize, (double) blockSize),
                                    mustNotWait, numDroppedEntries);
}

// Checks whether another thread holds a lock the audio callback is going to need. It never waits:
// if the try succeeds there is nothing to report and the lock is released at once. The lock is
// re-entrant, so one held by the calling thread itself is not reported.
void DebugLogger::recordPriorityInversionIfLocked (const juce::CriticalSection& lockToCheck) noexcept
{
    if (lockToCheck.tryEnter())
    {
        lockToCheck.exit();
        return;
    }

    Failure f (*this, nullptr, MainRenderCallback, PriorityInversion, 0.0);
    f.callbackIndex = callbackIndex.load() - 1;

    // On the audio thread as well: dropped rather than waited for when the flush is busy.
    const juce::ScopedTryLock sl (lock);

    if (! sl.isLocked())
    {
        numDroppedEntries.fetch_add (1);
        return;
    }

    // The back trace goes with the entry: a dropped failure leaves the pending one alone. The
    // flush writes the pending trace with the first inversion it writes, so a later one keeps
    // the trace of the first; replacing it could also free the last reference to it here.
    if (failures.append (f, mayRenderAudio(), numDroppedEntries) && pendingBacktrace.isEmpty())
        pendingBacktrace = lockHolderBacktrace;
}

// Tests a flag that is 1 while its resource is in use. Finding 0 it sets and clears it again, so
// this is only a probe and does not claim the resource for the caller; any other value is reported
// as a PriorityInversion.
void DebugLogger::recordConcurrentAccess (std::atomic<int>& flag, int location, Processor* p,
                                          const juce::Identifier& objectId) noexcept
{
    int expected = 0;

    if (flag.compare_exchange_strong (expected, 1))
    {
        flag.store (0);
        return;
    }

    addFailure (Failure (*this, p, location, PriorityInversion, 0.0, objectId));
}

void DebugLogger::recordEvents (const OrvoEventBuffer& buffer) noexcept
{
    OrvoEventBuffer::ConstIterator it (buffer);

    const auto mustNotWait = mayRenderAudio();
    // Held for the whole buffer, so the events of one block stay together in the list and the lock
    // is tried only once.
    const ScopedEntryLock sl (*this, mustNotWait);

    while (auto* e = it.getNextEventPointer (false, false))
    {
        if (e->isAftertouch())
            continue;

        // Without the lock the loop still runs, so the drop count rises by one for each event that
        // would have been logged.
        if (sl.isLocked())
            eventEntries.append (Event (*this, *e), mustNotWait, numDroppedEntries);
        else
            numDroppedEntries.fetch_add (1);
    }
}

// Reports samples beyond the valid range and returns false if it found some. An empty or null
// buffer counts as valid. One offending sample is a click, two or more are a burst, and the
// channel flag selects the left or right type.
bool DebugLogger::scanAudioBuffer (Processor* p, int location, bool isLeftChannel, const float* samples, int numSamples,
                                   const juce::Identifier& objectId) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return true;

    // The first pass only finds the extremes, so a buffer within range costs one loop; the
    // counting loops run only for a side that exceeds the limit.
    auto minValue = samples[0];
    auto maxValue = samples[0];

    for (int i = 1; i < numSamples; ++i)
    {
        minValue = juce::jmin (minValue, samples[i]);
        maxValue = juce::jmax (maxValue, samples[i]);
    }

    int numInvalid = 0;
    double value = 0.0;

    if (maxValue > maxValidSampleValue)
    {
        for (int i = 0; i < numSamples; ++i)
            numInvalid += samples[i] > maxValidSampleValue ? 1 : 0;

        value = maxValue;
    }

    if (minValue < -maxValidSampleValue)
    {
        for (int i = 0; i < numSamples; ++i)
            numInvalid += samples[i] < -maxValidSampleValue ? 1 : 0;

        // Replaces the maximum if both sides are out of range, while the count covers both: one
        // sample too high and one too low make a burst that shows the lowest value.
        value = minValue;
    }

    if (numInvalid == 0)
        return true;

    const auto type = numInvalid == 1 ? (isLeftChannel ? ClickLeft : ClickRight)
                                      : (isLeftChannel ? BurstLeft : BurstRight);

    addFailure (Failure (*this, p, location, type, value, objectId));
    return false;
}

void DebugLogger::logParameterChange (Processor* p, const juce::Identifier& componentName, const juce::var& newValue)
{
    if (! isLogging())
        return;

    // Made before the lock is taken, since copying the value may allocate.
    ParameterChange change (*this, p, componentName, newValue);

    const auto mustNotWait = mayRenderAudio();
    const ScopedEntryLock sl (*this, mustNotWait);

    if (! sl.isLocked())
    {
        numDroppedEntries.fetch_add (1);
        return;
    }

    // Repeated changes with the same id update the waiting entry in place. A control that moves
    // through 0.1, 0.2 and 0.3 between two flushes leaves one line with 0.3, at the position of
    // the first change.
    for (auto& pending : parameterChanges.pending)
    {
        if (pending.id == componentName)
        {
            pending.callbackIndex = change.callbackIndex;
            pending.time = change.time;
            pending.location = change.location;
            pending.processor = change.processor;
            pending.value = change.value;
            return;
        }
    }

    parameterChanges.append (change, mustNotWait, numDroppedEntries);
}

// Answers from different sources depending on the logger. While logging, an active voice in the
// main chain gives true, and otherwise a SoftBypassFailure is recorded. Without logging the bypass
// state of the playing synth decides, and a missing sampler or playing synth gives true.
bool DebugLogger::checkSoftBypass (ModulatorSynth* sampler, int location) noexcept
{
    if (isLogging())
    {
        if (auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr; chain != nullptr && chain->getNumActiveVoices() > 0)
            return true;

        addFailure (Failure (*this, sampler, location, SoftBypassFailure, 0.0));
        return false;
    }

    auto* playing = sampler != nullptr ? sampler->getPlayingSynth() : nullptr;
    return playing == nullptr || ! playing->isBypassed();
}

// Returns whether the entry was stored. A false result has already been counted as a drop, so
// callers must not count it again.
bool DebugLogger::addFailure (const Failure& f) noexcept
{
    // On the audio thread a failure met by the flush (or another audio thread) is dropped
    // rather than waited for; the scripting, loading and message threads wait their turn.
    const auto mustNotWait = mayRenderAudio();
    const ScopedEntryLock sl (*this, mustNotWait);

    if (! sl.isLocked())
    {
        numDroppedEntries.fetch_add (1);
        return false;
    }

    return failures.append (f, mustNotWait, numDroppedEntries);
}

// Follows the same rules as addFailure(), but its result matters: the performance check frees the
// reported location when the warning was dropped.
bool DebugLogger::addPerformanceWarning (const PerformanceWarning& w) noexcept
{
    const auto mustNotWait = mayRenderAudio();
    const ScopedEntryLock sl (*this, mustNotWait);

    if (! sl.isLocked())
    {
        numDroppedEntries.fetch_add (1);
        return false;
    }

    return performanceWarnings.append (w, mustNotWait, numDroppedEntries);
}

// Deliberately damages a buffer at random, to exercise the handling of bad audio. Most calls
// change nothing; the rest fill the whole buffer with huge values or put one huge value, infinity
// or NaN into the first sample.
void DebugLogger::makeGlitch (float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;

    juce::Random r;

    const auto randomHugeValue = [&r]
    {
        // Maps the draw from 0..1 to -1..1 before scaling, so values of both signs up to the
        // largest float occur.
        return (r.nextFloat() * 2.0f - 1.0f) * FLT_MAX;
    };

    // All four draws are made first and tested in order, so at most one kind of damage is applied
    // per call.
    const auto a = r.nextFloat();
    const auto b = r.nextFloat();
    const auto c = r.nextFloat();
    const auto d = r.nextFloat();

    if (a > glitchThreshold)
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = randomHugeValue();
    }
    else if (b > glitchThreshold)
    {
        samples[0] = randomHugeValue();
    }
    else if (c > glitchThreshold)
    {
        samples[0] = std::numeric_limits<float>::infinity();
    }
    else if (d > glitchThreshold)
    {
        samples[0] = std::numeric_limits<float>::quiet_NaN();
    }
}

//==============================================================================
ORVO_AUDIO_HOT_PATH DebugLogger::ScopedPerformanceCheck::ScopedPerformanceCheck (Processor* p, int l) noexcept
    : location (l)
{
    // Without a processor, or with logging off, no logger is set and the destructor returns
    // straight away, so the clock is not read either.
    if (p != nullptr)
    {
        auto& l2 = p->getMainController()->getDebugLogger();

        if (l2.isLogging())
        {
            logger = &l2;
            processor = p;
            startTime = l2.environment->getMillisecondCounterHiRes();
        }
    }

    // A plain load first: the exchange is a locked instruction, and the check runs for every
    // event of a script processor whether the logger logs or not.
    if (int expected = location; reportedLocation.load (std::memory_order_relaxed) == location)
        reportedLocation.compare_exchange_strong (expected, 0);
}

// Adds the section to the statistics and warns if it took too long. With 512 samples at 48000 Hz a
// block lasts 10.67 ms; a budget of 0.2 at scale 1 allows 2.13 ms, so a section of 3 ms is
// reported with a peak of 28.1 percent.
ORVO_AUDIO_HOT_PATH DebugLogger::ScopedPerformanceCheck::~ScopedPerformanceCheck()
{
    // Logging may have been stopped while the section ran, so the flag is read again.
    if (logger == nullptr || ! logger->isLogging())
        return;

    auto* p = processor;

    if (p == nullptr || ! juce::isPositiveAndNotGreaterThan (location, (int) numLocations))
        return;

    const auto elapsed = logger->environment->getMillisecondCounterHiRes() - startTime;

    // Added before the checks below, so sections within budget count towards the average as well.
    totalTimePerLocation[(size_t) location].fetch_add (elapsed, std::memory_order_relaxed);
    const auto numSections = numSectionsPerLocation[(size_t) location].fetch_add (1, std::memory_order_relaxed) + 1;

    // Before a prepare there is no block to compare with.
    if (p->getSampleRate() <= 0.0 || p->getBlockSize() <= 0)
        return;

    const auto blockMs = (double) p->getBlockSize() * 1000.0 / p->getSampleRate();
    const auto limit = getLocationBudget (location) * logger->getScaleFactorForWarningLevel();

    if (elapsed <= limit * blockMs)
        return;

    int expected = 0;

    // Fails while another warning holds the slot. Inner sections end first, so a slow voice
    // reports itself and the enclosing render callback, late for the same reason, stays quiet. The
    // slot is freed when the reported location is entered again.
    if (! reportedLocation.compare_exchange_strong (expected, location))
        return;

    int numVoices = 0;

    if (auto* chain = p->getMainController()->getMainSynthChain())
        numVoices = chain->getNumActiveVoices();

    const auto total = totalTimePerLocation[(size_t) location].load (std::memory_order_relaxed);
    // Mean section time since the process started, as a percentage of the present block. Earlier
    // sections may have run with other block sizes, so it is a guide rather than an exact load.
    const auto average = (total / (double) numSections) / blockMs * 100.0;

    // A warning dropped on a busy lock leaves the location free to report the next section.
    if (! logger->addPerformanceWarning (PerformanceWarning (*logger, p, location, numVoices,
                                                             (float) (elapsed * 100.0 / blockMs),
                                                             (float) average, (float) limit)))
    {
        // A failed exchange overwrites its expected value, so it is set again. The slot is cleared
        // only if it still holds this location.
        expected = location;
        reportedLocation.compare_exchange_strong (expected, 0);
    }
}

//==============================================================================
void DebugLogger::timerCallback()
{
    flush();
}

// Moves the waiting entries to the log file. The locks cover only the swaps; formatting and file
// access happen afterwards on the spare lists, which producers do not touch. The spare lists must
// be empty when a flush begins, so each one ends by clearing them.
void DebugLogger::flush()
{
    {
        const juce::ScopedLock sl (lock);
        failures.pending.swapWith (failures.spare);
    }

    {
        // A separate lock guards the text lines, so it is taken between the other two swaps rather
        // than nested inside them.
        const juce::ScopedLock sl (messageLock);
        textMessages.pending.swapWith (textMessages.spare);
    }

    {
        const juce::ScopedLock sl (lock);
        eventEntries.pending.swapWith (eventEntries.spare);
        performanceWarnings.pending.swapWith (performanceWarnings.spare);
        audioSettingChanges.pending.swapWith (audioSettingChanges.spare);
        parameterChanges.pending.swapWith (parameterChanges.spare);
    }

    // Entry numbering starts over with each flush.
    messageIndex.store (0);

    // Taken after the lists: a drop counted meanwhile is written with the next flush.
    const auto numDropped = numDroppedEntries.exchange (0);

    // Points into the spare lists, which must not change until writing is done. The order below
    // groups entries by kind, so lines in the file are not sorted by time across kinds.
    juce::Array<const Message*> toWrite;

    for (auto& w : performanceWarnings.spare)   toWrite.add (&w);
    for (auto& e : eventEntries.spare)                toWrite.add (&e);
    for (auto& f : failures.spare)              toWrite.add (&f);
    for (auto& t : textMessages.spare)          toWrite.add (&t);
    for (auto& a : audioSettingChanges.spare)   toWrite.add (&a);
    for (auto& p : parameterChanges.spare)      toWrite.add (&p);

    // With nothing to report the file is not even opened, so an idle logger causes no disk access.
    if (! toWrite.isEmpty() || numDropped > 0)
    {
        // Opening an existing file places the stream at its end, so each flush adds to the log.
        // The file is closed again at the end of this scope.
        juce::FileOutputStream fos (logFile, flushStreamBufferSize);

        if (fos.openedOk())
        {
            for (auto* m : toWrite)
            {
                fos << m->toString (-1) << entryBreak;

                if (! m->hasStackTrace())
                    continue;

                juce::String backtrace;

                {
                    // Taken and cleared in one step, so the trace is printed once and an inversion
                    // recorded meanwhile can leave a new one. The file is written after the lock
                    // is released.
                    const juce::ScopedLock sl (lock);
                    backtrace = pendingBacktrace;
                    pendingBacktrace = {};
                }

                if (backtrace.isNotEmpty())
                    fos << "#### Stack back trace" << entryBreak << entryBreak
                        << "```" << entryBreak << backtrace << "```" << entryBreak << entryBreak;
            }

            if (numDropped > 0)
                fos << "**Dropped entries** Count: `" << numDropped
                    << "` (an audio thread found its list full or the flush busy)  " << entryBreak;
        }
    }

    // Only failures and performance warnings count as errors; events, texts, setting and parameter
    // changes do not.
    const auto numErrors = failures.spare.size() + performanceWarnings.spare.size();

    // A failure takes precedence over a warning, whichever happened later.
    if (! failures.spare.isEmpty())
        lastErrorType = getFailureName (failures.spare.getLast().type);
    else if (! performanceWarnings.spare.isEmpty())
        lastErrorType = getFailureName (PerformanceWarningType);

    // clearQuick() keeps the storage, which goes back to the producers with the next swap, so they
    // can append without allocating.
    failures.spare.clearQuick();
    textMessages.spare.clearQuick();
    eventEntries.spare.clearQuick();
    performanceWarnings.spare.clearQuick();
    audioSettingChanges.spare.clearQuick();
    parameterChanges.spare.clearQuick();

    if (numErrors > 0)
    {
        // Updated before the listeners are told, so a listener that asks for the error summary
        // sees this flush included.
        numErrorsWritten.fetch_add (numErrors);
        sendToListeners (&Listener::errorsWritten);
    }
}

//==============================================================================
void DebugLogger::startRecording (double lengthSeconds, const juce::File& target, bool waitForKey, bool recordEvents)
{
    auto* chain = mc->getMainSynthChain();

    // A request without a prepared synth chain, with no length or during another dump is ignored
    // without a message.
    if (chain == nullptr || chain->getSampleRate() <= 0.0 || lengthSeconds <= 0.0 || isRecording())
        return;

    recordLength = lengthSeconds;
    recordTarget = target;
    // Kept for the file, so a later change of the chain's rate does not alter how this dump is
    // written.
    recordSampleRate = chain->getSampleRate();

    // The buffer is made here rather than on the audio thread, also when the recording waits
    // for a key.
    {
        const juce::ScopedLock sl (lock);
        // Two channels of rate times length: 44100 Hz for 1.5 seconds gives 66150 samples. It is
        // then cleared, so parts that are not filled later remain silent.
        recordBuffer.setSize (numDumpChannels, juce::roundToInt (recordSampleRate * recordLength));
        recordBuffer.clear();
        recordedEvents.clear();
        recordingEvents.store (recordEvents);
    }

    // Before the dump can start: from then on the audio thread's flags need the poll.
    recordDumper.startTimer (dumpPollIntervalMs);

    // An armed dump starts inside recordAudio() with the first key found down; otherwise it starts
    // with the next block.
    if (waitForKey)
        recordArmed.store (true);
    else
        beginRecording();
}

// Called on the starting thread, or on the audio thread when a key triggers an armed dump, so it
// only sets atomics. Listeners learn of the start through the poll.
void DebugLogger::beginRecording() noexcept
{
    // Recording before disarmed, as the end sets pending before it stops: in between, the
    // dump would read as idle and another start could resize the buffer the audio thread
    // copies into without a lock.
    recordPosition.store (0);
    recordArmed.store (false);
    recordStartPending.store (true);
}

// Called for each audio block. It triggers an armed dump, then stores either the incoming events
// or the audio, and hands the finished dump to the poll. A negative position means that no dump is
// running.
void DebugLogger::recordAudio (const juce::MidiBuffer& events, const juce::AudioSampleBuffer& block) noexcept
{
    if (recordArmed.load())
    {
        auto& keyboard = mc->getKeyboardState();

        for (int note = 0; note <= highestDumpStartKey; ++note)
        {
            // Reads the held state on channel 1 instead of looking for a new note, so a key
            // already down starts the dump too. The current block is then the first one recorded.
            if (keyboard.isNoteOn (1, note))
            {
                beginRecording();
                break;
            }
        }
    }

    if (recordPosition.load() < 0)
        return;

    // No lock: until the end is handed over below, nothing else touches the dump.
    const auto position = recordPosition.load();
    const auto length = recordBuffer.getNumSamples();
    // The last block is cut at the end of the buffer. With a length of 44100 and blocks of 512,
    // the 87th block begins at 44032 and only 68 samples are copied.
    const auto numToCopy = juce::jmin (block.getNumSamples(), length - position);

    if (recordingEvents.load())
    {
        for (const auto meta : events)
        {
            // Time stamps count from the start of the dump, not of the block: sample 10 of a block
            // at position 1024 becomes 1034.
            const auto e = OrvoEvent::fromRawMidiData (meta.data, meta.numBytes, (double) (position + meta.samplePosition));

            if (! e.isEmpty())
                recordedEvents.addEvent (e);
        }
    }
    else if (numToCopy > 0)
    {
        for (int c = 0; c < numDumpChannels; ++c)
        {
            // Writes silence for a block marked as cleared and for a channel the block lacks, so a
            // mono block fills the left channel only.
            if (block.hasBeenCleared() || c >= block.getNumChannels())
                recordBuffer.clear (c, position, numToCopy);
            else
                recordBuffer.copyFrom (c, position, block, c, 0, numToCopy);
        }
    }

    // Advances by the full block, also when less was copied, so the dump ends with the block that
    // reaches its length.
    const auto newPosition = position + block.getNumSamples();

    if (newPosition >= length)
    {
        // Pending first: in between, a dump that is neither recording nor pending could be
        // started anew over the one just finished.
        dumpPending.store (true);
        recordPosition.store (-1);
        recordEndPending.store (true);
    }
    else
    {
        recordPosition.store (newPosition);
    }
}

// Does the parts of a dump that do not belong on the audio thread: telling listeners, starting the
// rendering and writing the file. Each flag is taken with an exchange, so one event is handled
// once even if the poll runs late.
void DebugLogger::handleRecordHandOver()
{
    // The end is taken first: the audio thread sets the start before the end, so a dump that
    // starts and ends between two reads is still heard starting before it is written.
    const auto ended = recordEndPending.exchange (false);

    // Read before the end below takes the dump's events (an events dump says 1, then 2 as it renders).
    if (recordStartPending.exchange (false))
    {
        // Listeners receive 1 when events are being captured, 2 when audio is recorded or
        // rendered, and 3 when the dump is finished.
        const auto state = recordingEvents.load() ? 1 : 2;

        for (int i = 0; i < listeners.size(); ++i)
            if (auto* l = listeners[i].get())
                l->recordStateChanged (state);
    }

    if (ended && dumpPending.load())
    {
        // An events dump holds no audio yet and must be rendered first; an audio dump can be
        // written at once.
        if (recordingEvents.load())
            renderRecordedEvents();
        else
            writeDumpFile();
    }

    // Set by the renderer's callback. If stopDumpRendering() dropped the dump in the meantime,
    // dumpPending is false and nothing is written.
    if (renderedDumpPending.exchange (false) && dumpPending.load())
        writeDumpFile();

    // Only a start on this thread makes the dump busy again, and it restarts the poll.
    if (! isRecording())
        recordDumper.stopTimer();
}

// Turns the captured events into audio with a separate renderer. It returns while that may still
// be running; the file follows in a later poll, after the callback has set its flag.
void DebugLogger::renderRecordedEvents()
{
    OrvoEventBuffer events;

    {
        // The copy lets the renderer work on its own events while the recorded ones are cleared
        // with the dump.
        const juce::ScopedLock sl (lock);
        events.copyFrom (recordedEvents);
        recordingEvents.store (false);
    }

    // Nothing to render: the dump is the silence it recorded.
    if (events.isEmpty())
    {
        writeDumpFile();
        return;
    }

    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->recordStateChanged (2);

    // Set before the renderer exists, so that stopDumpRendering() can tell a dump in progress from
    // a finished renderer that is merely still owned.
    renderingDump = true;
    dumpRenderer = std::make_unique<DebugRenderer> (mc, events, [this] (juce::AudioSampleBuffer& rendered)
    {
        {
            const juce::ScopedLock sl (lock);
            const auto numToCopy = juce::jmin (rendered.getNumSamples(), recordBuffer.getNumSamples());

            // Copies only the channels and samples both buffers have; the buffer was cleared at
            // the start, so a shorter rendering ends in silence.
            for (int c = 0; c < juce::jmin (numDumpChannels, rendered.getNumChannels()); ++c)
                recordBuffer.copyFrom (c, 0, rendered, c, 0, numToCopy);
        }

        // Set after the copy is complete, since the poll reads the buffer for the file once it
        // sees this flag.
        renderedDumpPending.store (true);
    });

    // A renderer that found nothing to render never calls back.
    if (! dumpRenderer->isThreadRunning() && dumpRenderer->getChannels().isEmpty())
        writeDumpFile();
}

// Ends the renderer and abandons the dump it was working on, without writing a file or telling the
// listeners.
void DebugLogger::stopDumpRendering()
{
    if (dumpRenderer == nullptr)
        return;

    // Destroyed before the flags are cleared; the other way round, a late callback could set
    // renderedDumpPending again.
    dumpRenderer.reset();

    // The renderer stays after its dump is written: only a dump that still renders is dropped,
    // and a later one that waits for its key, records or awaits the poll keeps the poll.
    if (renderingDump)
    {
        renderingDump = false;
        renderedDumpPending.store (false);
        dumpPending.store (false);
    }

    if (! isRecording())
        recordDumper.stopTimer();
}

// Encodes the buffer, writes the file and returns the dump to idle, also after a failure.
// dumpPending must stay set until the buffer is released, because it keeps a new recording from
// resizing it.
void DebugLogger::writeDumpFile()
{
    auto target = recordTarget;

    // Without a chosen target the dump goes to the desktop under a fixed name and replaces the
    // previous one there.
    if (target == juce::File())
        target = juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile (dumpFileName);

    // The WAV is made in memory and replaces the file only once it is complete: a dump that
    // does not fit on the disk leaves the previous file as it was.
    juce::MemoryBlock wavData;
    bool encoded = false;

    {
        // This scope must end before wavData is used: destroying the writer completes the WAV
        // header and flushes the last bytes into the block.
        auto stream = std::make_unique<juce::MemoryOutputStream> (wavData, false);

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), recordSampleRate,
                                                                              (unsigned int) numDumpChannels,
                                                                              dumpBitDepth, {}, 0));

        if (writer != nullptr)
        {
            // A successfully created writer owns the stream and deletes it. If none was created,
            // ownership stays here and the stream is freed with the scope.
            stream.release();
            encoded = writer->writeFromAudioSampleBuffer (recordBuffer, 0, recordBuffer.getNumSamples());
        }
    }

    const auto written = encoded ? AtomicFileWriter::writeData (target, wavData)
                                 : juce::Result::fail ("The recorded audio could not be encoded");

    if (written.failed())
    {
        // Goes both to the log and to the console, because the log queue is not written while
        // logging is off.
        const auto message = "The audio dump " + target.getFullPathName() + " was not written: " + written.getErrorMessage();
        logMessage (message);
        mc->getCodeHandler().postConsoleMessage (message, dumpFailureConsoleLevel, nullptr);
    }

    {
        const juce::ScopedLock sl (lock);
        // Frees the samples, as a long dump takes a good deal of memory.
        recordBuffer.setSize (numDumpChannels, 0);
        recordedEvents.clear();
    }

    // Cleared before the listeners are called, so the dump no longer counts as pending when they
    // hear that it has finished.
    renderingDump = false;
    dumpPending.store (false);

    // State 3 is sent after a failed write as well, so it means that the dump is over, not that a
    // file exists.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners[i].get())
            l->recordStateChanged (3);
}

} // namespace orvo
