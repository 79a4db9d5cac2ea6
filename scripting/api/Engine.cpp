/*
 * Registers the functions a script calls on its "Engine" object and holds the bodies of the longer
 * ones. The constructor adds them as lambdas without captures; a lambda is handed the object it
 * was called on and, where it needs the engine, goes through the owning script processor to the
 * main controller and often on to the main synth chain. Controller and chain can both be missing,
 * which the code answers with a neutral value. Work that must not run in place is handed on:
 * windows and some undo steps to the message thread, sample reloading to the loading thread,
 * refusals from the audio thread to a polled reporter.
 */
#include "scripting/api/Engine.h"

#include "lattix/core/NetworkHolder.h"
#include "scripting/api/AudioRenderer.h"
#include "language/interpreter/ValueNesting.h"
#include "scripting/api/EnginePresetBank.h"
#include "scripting/api/EnginePreviewHandler.h"
#include "scripting/api/ScopedDeadlineExtension.h"
#include "scripting/api/ScriptingMessageHolder.h"
#include "scripting/api/Message.h"
#include "scripting/api/MidiList.h"
#include "scripting/api/ScriptThreadSafeStorage.h"
#include "scripting/api/ScriptUnorderedStack.h"
#include "scripting/api/TransportHandler.h"
#include "scripting/api/ScriptUserPresetHandler.h"
#include "scripting/api/ScriptUndoableAction.h"
#include "language/interpreter/builtins/ArrayClass.h"
#include "scripting/objects/ScriptedMacroHandler.h"
#include "scripting/objects/ScriptedMidiAutomationHandler.h"
#include "scripting/objects/ProcessorHandle.h"
#include "scripting/objects/ScriptingEffect.h"
#include "scripting/objects/ScriptBackgroundTask.h"
#include "scripting/objects/GlobalRoutingManagerReference.h"
#include "scripting/objects/ScriptErrorHandler.h"
#include "scripting/objects/ScriptExpansionHandler.h"
#include "scripting/objects/TimerObject.h"
#include "scripting/objects/fixobj/Factory.h"
#include "scripting/objects/ScriptAudioFile.h"
#include "scripting/objects/ScriptRingBuffer.h"
#include "scripting/objects/ScriptSliderPackData.h"
#include "scripting/objects/ScriptTableData.h"
#include "scripting/objects/ScriptFFT.h"
#include "scripting/objects/ScriptNeuralNetwork.h"
#include "engine/processors/base/ProcessorWithExternalData.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/foundation/tempo/TempoSyncer.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/services/OverlayMessageBroadcaster.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PooledFileReference.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/project/presets/ModuleStateManager.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/presets/UserPresetHelpers.h"
#include "scripting/objects/ScriptFile.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <regex>

namespace orvo
{
namespace ScriptingApi
{
namespace
{
    using V = juce::var;

    // The lambdas in the constructor capture nothing and find their object through this cast. It
    // is unchecked, so it holds only for functions that an Engine registered on itself.
    Engine& engineOf (ApiClass* c)                  { return *static_cast<Engine*> (c); }

    // Null without a controller as well as for a controller without a chain, so that callers need
    // a single test for both cases.
    ModulatorSynthChain* getChain (ApiClass* c)
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr ? mc->getMainSynthChain() : nullptr;
    }

    /** 60 / bpm x sample rate, where exactly 0 bpm counts as 120 and a negative tempo enters
        unchanged.
    */
    double getSamplesPerQuarter (double bpm, double sampleRate)
    {
        // Only the exact zero is replaced, as it would make the division below infinite. The
        // "WithTempo" functions come here with the script's own number, the others with the result
        // of getHostBpm.
        if (bpm == 0.0)
            bpm = TempoSyncer::defaultBpm;

        // At 120 bpm and 48000 Hz a quarter takes 60 / 120 x 48000 = 24000 samples. The
        // quarter-beat conversions in the constructor all go through this value, in both
        // directions, so they stay inverse to each other.
        return 60.0 / bpm * (double) TempoSyncer::getTempoFactor (TempoSyncer::quarterIndex) * sampleRate;
    }

    // The factor 0.05 is 1 / 20, so -6 dB gives 10 ^ -0.3, about 0.501, and 0 dB gives 1. From
    // -100 dB downwards the result is true silence instead of a tiny remainder; a NaN fails the
    // comparison and ends at 0 too.
    double getGainFactorForDecibels (double decibels)
    {
        return decibels > -100.0 ? std::pow (10.0, decibels * 0.05) : 0.0;
    }

    // The counterpart of getGainFactorForDecibels with the same floor: a gain of 0.5 gives about
    // -6.02 dB, and 0.000001 would be -120 dB but is raised to -100. Zero and negative gains skip
    // the logarithm, which has no finite value for them, and answer -100 directly.
    double getDecibelsForGainFactor (double gain)
    {
        return gain > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (gain)) : -100.0;
    }

    // The controller's type does not say that it is an audio processor, hence the run-time cast.
    // The result is null when it isn't one, and also without a controller, since a dynamic_cast of
    // null gives null.
    juce::AudioProcessor* getAudioProcessor (ApiClass* c)
    {
        auto* mc = engineOf (c).getMainController();
        return dynamic_cast<juce::AudioProcessor*> (mc);
    }

    // An empty File stands for "no controller". Code that builds a path from the result has to
    // test for it first, as getJSONFile, loadUserPreset and importUserPresetFiles do.
    juce::File getUserPresetFolder (ApiClass* c)
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr ? mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets) : juce::File();
    }

    /** An absolute path as it is, any other name inside the user-preset folder. */
    juce::File getJSONFile (ApiClass* c, const juce::String& fileName)
    {
        if (juce::File::isAbsolutePath (fileName))
            return juce::File (fileName);

        // The empty File is passed on instead of being joined with the name. loadFromJSON then
        // finds no existing file and dumpAsJSON tests for it before writing.
        const auto folder = getUserPresetFolder (c);
        return folder == juce::File() ? juce::File() : folder.getChildFile (fileName);
    }
}

bool Engine::isOpenableWebsite (const juce::URL& url)
{
    // Only addresses a browser shows: a script text must not start a local program or open a
    // file through the system's URL handler.
    const auto scheme = url.getScheme().toLowerCase();
    return url.isWellFormed() && (scheme == "http" || scheme == "https") && url.getDomain().isNotEmpty();
}

//==============================================================================
struct Engine::AudioThreadReporter  : public LockfreeAsyncUpdater
{
    // Carries a refusal from the audio thread to the error target. renderAudio stores a text in
    // the engine's atomic pointer and triggers an update; the poll then calls handleAsyncUpdate,
    // which does the reporting away from the audio callback.
    explicit AudioThreadReporter (Engine& e) : engine (e) {}

    ~AudioThreadReporter() override
    {
        // Comes first, so that no tick can enter handleAsyncUpdate while the object is being taken
        // apart. The direct call that follows is then the last one.
        detachFromTicks();

        // A recompile replaces the Engine object sooner than the next poll: a refusal made
        // just before is told now rather than lost with it.
        handleAsyncUpdate();
    }

    void handleAsyncUpdate() override
    {
        // Taking the text and clearing the pointer are one atomic step, so a stored refusal is
        // told once, whether the poll or the destructor gets to it first. Several refusals between
        // two polls share the one slot and come out as one message.
        if (auto* text = engine.pendingAudioThreadReport.exchange (nullptr))
            engine.reportToErrorTarget (text);
    }

    // Not owned. The destructor above still reads errorTarget and pendingAudioThreadReport through
    // it, so both members must be alive when the reporter is destroyed.
    Engine& engine;
};

// Without an installed target the text goes to JUCE's logger, so a report made before a target is
// set, or in a tool that sets none, still shows up there. This builds and passes on a
// juce::String, which is why the audio thread goes through the reporter instead.
void Engine::reportToErrorTarget (const juce::String& text) const
{
    if (errorTarget)
        errorTarget (text);
    else
        juce::Logger::writeToLog (text);
}

// The reporter receives the engine while that is still under construction; this works because its
// constructor does no more than store the reference. The lambdas get their object with the call,
// so registering them needs no finished engine either.
Engine::Engine (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine)
    : ConstScriptingObject (owner, 0),
      scriptEngine (engine),
      audioThreadReporter (std::make_unique<AudioThreadReporter> (*this))
{
    //==============================================================================
    // Conversions.
    addFunction1 ("getGainFactorForDecibels", [] (ApiClass*, V db) -> V { return getGainFactorForDecibels ((double) db); });
    addFunction1 ("getDecibelsForGainFactor", [] (ApiClass*, V g) -> V { return getDecibelsForGainFactor ((double) g); });
    // Twelve semitones double the frequency: 12 gives 2, -12 gives 0.5 and 7 gives about 1.498.
    addFunction1 ("getPitchRatioFromSemitones", [] (ApiClass*, V st) -> V { return std::pow (2.0, (double) st / 12.0); });
    addFunction1 ("getSemitonesFromPitchRatio", [] (ApiClass*, V r) -> V { return 1200.0 * std::log2 ((double) r); });

    // Note 69 is the 440 Hz reference, so 81 gives 880 and 60 about 261.63. The number is cut to a
    // whole note first: 69.9 still answers 440. No range is enforced, and notes outside 0 to 127
    // simply continue the curve.
    addFunction1 ("getFrequencyForMidiNoteNumber", [] (ApiClass*, V n) -> V
    {
        return 440.0 * std::pow (2.0, ((double) (int) n - 69.0) / 12.0);
    });

    addFunction1 ("getMidiNoteName", [] (ApiClass*, V n) -> V { return getMidiNoteName ((int) n); });

    // Inverts getMidiNoteName by generating the 128 names and comparing, so the two can't drift
    // apart. The comparison is exact: "C3" finds 60 and "C#3" finds 61, while "c3" or "Db3" match
    // nothing and give -1.
    addFunction1 ("getMidiNoteFromName", [] (ApiClass*, V name) -> V
    {
        const auto text = name.toString();

        for (int i = 0; i < 128; ++i)
            if (getMidiNoteName (i) == text)
                return i;

        return -1;
    });

    addFunction1 ("getMilliSecondsForSamples", [] (ApiClass* c, V s) -> V { return (double) s / engineOf (c).getSampleRate() * 1000.0; });
    addFunction1 ("getSamplesForMilliSeconds", [] (ApiClass* c, V ms) -> V { return (double) ms / 1000.0 * engineOf (c).getSampleRate(); });

    // With a host tempo of 120 and 48000 Hz a quarter has 24000 samples, so 36000 samples answer
    // 1.5.
    addFunction1 ("getQuarterBeatsForSamples", [] (ApiClass* c, V s) -> V
    {
        return (double) s / getSamplesPerQuarter (engineOf (c).getHostBpm(), engineOf (c).getSampleRate());
    });

    addFunction1 ("getSamplesForQuarterBeats", [] (ApiClass* c, V q) -> V
    {
        return getSamplesPerQuarter (engineOf (c).getHostBpm(), engineOf (c).getSampleRate()) * (double) q;
    });

    // The sample rate enters twice and cancels out, leaving 60000 / bpm per quarter: at 120 bpm 2
    // quarters give 1000 ms. It is read once so that both places use the same value even if the
    // rate changes meanwhile.
    addFunction1 ("getMilliSecondsForQuarterBeats", [] (ApiClass* c, V q) -> V
    {
        const auto sr = engineOf (c).getSampleRate();
        return getSamplesPerQuarter (engineOf (c).getHostBpm(), sr) * (double) q / sr * 1000.0;
    });

    // The way back from getMilliSecondsForQuarterBeats: milliseconds become samples and then
    // quarters. At 120 bpm and 48000 Hz, 250 ms are 12000 samples, which is 0.5 quarters.
    addFunction1 ("getQuarterBeatsForMilliSeconds", [] (ApiClass* c, V ms) -> V
    {
        const auto sr = engineOf (c).getSampleRate();
        return sr * ((double) ms / 1000.0) / getSamplesPerQuarter (engineOf (c).getHostBpm(), sr);
    });

    // This and the next three functions repeat the four above with the script's tempo in place of
    // the host's. The number does not pass getHostBpm, so its treatment is the one of
    // getSamplesPerQuarter alone.
    addFunction2 ("getQuarterBeatsForSamplesWithTempo", [] (ApiClass* c, V s, V bpm) -> V
    {
        return (double) s / getSamplesPerQuarter ((double) bpm, engineOf (c).getSampleRate());
    });

    addFunction2 ("getSamplesForQuarterBeatsWithTempo", [] (ApiClass* c, V q, V bpm) -> V
    {
        return (double) q * getSamplesPerQuarter ((double) bpm, engineOf (c).getSampleRate());
    });

    addFunction2 ("getMilliSecondsForQuarterBeatsWithTempo", [] (ApiClass* c, V q, V bpm) -> V
    {
        const auto sr = engineOf (c).getSampleRate();
        return (double) q * getSamplesPerQuarter ((double) bpm, sr) / sr * 1000.0;
    });

    addFunction2 ("getQuarterBeatsForMilliSecondsWithTempo", [] (ApiClass* c, V ms, V bpm) -> V
    {
        const auto sr = engineOf (c).getSampleRate();
        return sr * ((double) ms / 1000.0) / getSamplesPerQuarter ((double) bpm, sr);
    });

    addFunction1 ("getMilliSecondsForTempo", [] (ApiClass* c, V index) -> V
    {
        // A negative index, like one past the table, takes the quarter note.
        return (double) TempoSyncer::getTempoInMilliseconds (engineOf (c).getHostBpm(), (int) index);
    });

    addFunction1 ("getTempoName", [] (ApiClass*, V index) -> V { return TempoSyncer::getTempoName ((int) index); });

    // Negative numbers show their 32-bit two's complement pattern, without a sign or prefix: 255
    // gives "ff" and -1 gives "ffffffff".
    addFunction1 ("intToHexString", [] (ApiClass*, V value) -> V
    {
        return juce::String::toHexString ((int) (juce::uint32) (int) value);
    });

    // A positive count fixes the number of decimals, so 1.5 with 3 digits gives "1.500". Zero or a
    // negative count does not round to a whole number but selects JUCE's default text for a
    // double.
    addFunction2 ("doubleToString", [] (ApiClass*, V value, V digits) -> V
    {
        const auto numDigits = (int) digits;
        return numDigits > 0 ? juce::String ((double) value, numDigits, false) : juce::String ((double) value);
    });

    // The mode text picks a converter, and getValueForText picks its converter in the same way. A
    // text is read back as intended only when both calls use the same mode.
    addFunction2 ("getTextForValue", [] (ApiClass*, V value, V mode) -> V
    {
        return ValueToTextConverter::createForMode (mode.toString()).getTextForValue ((double) value);
    });

    addFunction2 ("getValueForText", [] (ApiClass*, V text, V mode) -> V
    {
        return ValueToTextConverter::createForMode (mode.toString()).getValueForText (text.toString());
    });

    addFunction1 ("compressJSON", [] (ApiClass*, V object) -> V { return compressJSON (object); });
    addFunction1 ("uncompressJSON", [] (ApiClass*, V b64) -> V { return uncompressJSON (b64.toString()); });

    addFunction2 ("matchesRegex", [] (ApiClass*, V text, V regex) -> V { return matchesRegex (text.toString(), regex.toString()); });
    addFunction2 ("getRegexMatches", [] (ApiClass*, V text, V regex) -> V { return getRegexMatches (text.toString(), regex.toString()); });

    // Sorts the script's array in place; the returned value only tells whether a sort took place.
    addFunction2 ("sortWithFunction", [] (ApiClass* c, V array, V f) -> V { return engineOf (c).sortWithFunction (array, f); });

    addFunction1 ("getSystemTime", [] (ApiClass*, V dividers) -> V
    {
        return juce::Time::getCurrentTime().toISO8601 ((bool) dividers);
    });

    //==============================================================================
    // Engine state and system queries.
    addFunction0 ("getSampleRate", [] (ApiClass* c) -> V { return engineOf (c).getSampleRate(); });

    addFunction0 ("getBufferSize", [] (ApiClass* c) -> V
    {
        auto* chain = getChain (c);
        return chain != nullptr ? chain->getBlockSize() : 0;
    });

    addFunction0 ("getHostBpm", [] (ApiClass* c) -> V { return engineOf (c).getHostBpm(); });

    addFunction0 ("getNumVoices", [] (ApiClass* c) -> V
    {
        auto* chain = getChain (c);
        return chain != nullptr ? chain->getNumActiveVoices() : 0;
    });

    addFunction0 ("getCpuUsage", [] (ApiClass* c) -> V
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr ? (double) mc->getCpuUsage() : 0.0;
    });

    addFunction0 ("getLatencySamples", [] (ApiClass* c) -> V
    {
        auto* p = getAudioProcessor (c);
        return p != nullptr ? p->getLatencySamples() : 0;
    });

    addFunction1 ("setLatencySamples", [] (ApiClass* c, V latency) -> V
    {
        if (auto* p = getAudioProcessor (c))
            p->setLatencySamples ((int) latency);

        return V::undefined();
    });

    // The controller keeps a frequency ratio while the script works in semitones: a ratio of 2
    // reads as 12 and a ratio of 1 as 0. Without a controller the answer is 0, which means
    // untransposed.
    addFunction0 ("getGlobalPitchFactor", [] (ApiClass* c) -> V
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr ? 12.0 * std::log2 (mc->getGlobalPitchFactor()) : 0.0;
    });

    // The limit is applied in semitones before the conversion, so the controller receives a ratio
    // from 0.5 to 2 and getGlobalPitchFactor reads back the limited value: setting 24 reads as 12.
    addFunction1 ("setGlobalPitchFactor", [] (ApiClass* c, V semitones) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            mc->setGlobalPitchFactor (std::pow (2.0, juce::jlimit (-12.0, 12.0, (double) semitones) / 12.0));

        return V::undefined();
    });

    // Channel 0 is the first output channel, and any other number, negative ones included, selects
    // the second. No index outside the pair reaches the chain.
    addFunction1 ("getMasterPeakLevel", [] (ApiClass* c, V channel) -> V
    {
        auto* chain = getChain (c);
        return chain != nullptr ? (double) chain->getOutputPeak ((int) channel == 0 ? 0 : 1) : 0.0;
    });

    // Scripts count the macros from 1 to 8 while the chain counts from 0, so 1 asks the chain for
    // 0. Numbers outside that range, a missing chain and a missing slot share the text
    // "Undefined".
    addFunction1 ("getMacroName", [] (ApiClass* c, V index) -> V
    {
        const auto i = (int) index;

        if (auto* chain = getChain (c); chain != nullptr && i >= 1 && i <= 8)
            if (auto* data = chain->getMacroControlData (i - 1))
                return data->getMacroName();

        return "Undefined";
    });

    addFunction0 ("getControlRateDownsamplingFactor", [] (ApiClass*) -> V { return 8.0; });
    addFunction0 ("getNumPluginChannels", [] (ApiClass*) -> V { return 2; });

    addFunction0 ("getOS", [] (ApiClass*) -> V
    {
       #if JUCE_WINDOWS
        return "WIN";
       #elif JUCE_MAC
        return "OSX";
       #else
        return "LINUX";
       #endif
    });

    addFunction0 ("getName", [] (ApiClass*) -> V { return ProjectInfo::getProductName(); });
    addFunction0 ("getVersion", [] (ApiClass*) -> V { return ProjectInfo::getVersionString(); });
    addFunction0 ("getDeviceType", [] (ApiClass*) -> V { return DeviceType::getName (DeviceType::currentType); });

    // The list has the form x, y, width, height. The position is fixed at 0, 0, whatever origin
    // the default area has.
    addFunction0 ("getDeviceResolution", [] (ApiClass*) -> V
    {
        const auto area = DeviceType::getDefaultArea();
        return juce::Array<V> { 0, 0, area.getWidth(), area.getHeight() };
    });

    addFunction0 ("getPlayHead", [] (ApiClass* c) -> V
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr ? V (mc->getPlayHeadObject()) : V();
    });

    addFunction0 ("getUptime", [] (ApiClass* c) -> V { return engineOf (c).getUptime(); });

    addFunction0 ("getPreloadProgress", [] (ApiClass* c) -> V
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr ? mc->getSampleManager().getPreloadProgressValue().load() : 0.0;
    });

    addFunction0 ("getSystemStats", [] (ApiClass*) -> V
    {
        using S = juce::SystemStats;
        // The raw pointer has no owner until the var at the end takes a reference, so the object
        // has to reach that return; an early exit added in between would leak it.
        auto* o = new juce::DynamicObject();
        o->setProperty ("OperatingSystemName", S::getOperatingSystemName());
        o->setProperty ("OperatingSystem64Bit", S::isOperatingSystem64Bit());
        o->setProperty ("LogonName", S::getLogonName());
        o->setProperty ("FullUserName", S::getFullUserName());
        o->setProperty ("ComputerName", S::getComputerName());
        o->setProperty ("UserLanguage", S::getUserLanguage());
        o->setProperty ("UserRegion", S::getUserRegion());
        o->setProperty ("DisplayLanguage", S::getDisplayLanguage());
        o->setProperty ("NumCpus", S::getNumCpus());
        o->setProperty ("NumPhysicalCpus", S::getNumPhysicalCpus());
        o->setProperty ("CpuSpeedInMegahertz", S::getCpuSpeedInMegahertz());
        o->setProperty ("CpuVendor", S::getCpuVendor());
        o->setProperty ("CpuModel", S::getCpuModel());
        o->setProperty ("MemorySizeInMegabytes", S::getMemorySizeInMegabytes());

        // The desktop needs the message manager; a tool without one has no dark mode.
        o->setProperty ("isDarkMode", juce::MessageManager::getInstanceWithoutCreating() != nullptr
                                       && juce::Desktop::getInstance().isDarkModeActive());
        return V (o);
    });

    // Besides the standalone application, an undefined wrapper type also counts as "not a
    // plug-in", which covers a processor that was created directly and not by a plug-in wrapper.
    addFunction0 ("isPlugin", [] (ApiClass* c) -> V
    {
        auto* p = getAudioProcessor (c);
        return p != nullptr && p->wrapperType != juce::AudioProcessor::wrapperType_Standalone
                            && p->wrapperType != juce::AudioProcessor::wrapperType_Undefined;
    });

    addFunction0 ("isOrvo", [] (ApiClass*) -> V { return false; });
    addFunction1 ("isUserPresetReadOnly", [] (ApiClass*, V) -> V { return false; });

    //==============================================================================
    // Setters and services.
    addFunction0 ("allNotesOff", [] (ApiClass* c) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            mc->allNotesOff (false);

        return V::undefined();
    });

    addFunction0 ("clearUndoHistory", [] (ApiClass* c) -> V
    {
        // Clearing the history from inside an undo would delete the step that runs.
        if (auto* mc = engineOf (c).getMainController())
            if (auto* um = mc->getControlUndoManager(); ! um->isPerformingUndoRedo())
                um->clearUndoHistory();

        return V::undefined();
    });

    addFunction0 ("undo", [] (ApiClass* c) -> V { engineOf (c).undo(); return V::undefined(); });
    addFunction0 ("redo", [] (ApiClass* c) -> V { engineOf (c).redo(); return V::undefined(); });

    addFunction2 ("performUndoAction", [] (ApiClass* c, V thisObject, V f) -> V
    {
        return engineOf (c).performUndoAction (thisObject, f);
    });

    addFunction3 ("playBuffer", [] (ApiClass* c, V buffer, V callback, V rate) -> V
    {
        engineOf (c).playBuffer (buffer, callback, (double) rate, BufferPreview::ThroughInstrument);
        return V::undefined();
    });

    addFunction2 ("renderAudio", [] (ApiClass* c, V events, V callback) -> V
    {
        engineOf (c).renderAudio (events, callback);
        return V::undefined();
    });

    addFunction3 ("playBufferDry", [] (ApiClass* c, V buffer, V callback, V rate) -> V
    {
        engineOf (c).playBuffer (buffer, callback, (double) rate, BufferPreview::DirectToOutput);
        return V::undefined();
    });

    //==============================================================================
    // Files and presets.
    addFunction1 ("loadFromJSON", [] (ApiClass* c, V fileName) -> V
    {
        const auto file = getJSONFile (c, fileName.toString());

        // A file from anywhere: the guarded reader refuses what would overflow the stack.
        return file.existsAsFile() ? JsonReader::parse (file.loadFileAsString()) : V();
    });

    addFunction2 ("dumpAsJSON", [] (ApiClass* c, V object, V fileName) -> V
    {
        // Only objects can be exported as JSON: anything else writes nothing.
        if (object.isObject() && ! object.isArray())
        {
            // Placed before JSON::toString, which descends into nested values and would not come
            // to an end on an object that contains itself. It also runs before the file is looked
            // up, so a rejected object leaves an existing file as it was.
            ValueNesting::throwUnlessTree (object);

            if (const auto file = getJSONFile (c, fileName.toString()); file != juce::File())
                file.replaceWithText (juce::JSON::toString (object));
        }

        return V::undefined();
    });

    // The names are paths relative to the preset folder, without the extension and with "/" on
    // each platform: Pads\Warm.preset is listed as "Pads/Warm". That is the form loadUserPreset
    // accepts, which adds ".preset" again.
    addFunction0 ("getUserPresetList", [] (ApiClass* c) -> V
    {
        const auto folder = getUserPresetFolder (c);
        juce::StringArray names;

        if (folder.isDirectory())
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.preset"))
                names.add (f.getRelativePathFrom (folder).upToLastOccurrenceOf (".preset", false, false).replaceCharacter ('\\', '/'));

        // Natural order compares numbers by value, so "Bass 2" comes before "Bass 10". It is
        // applied to the whole relative path, not to the file name alone.
        names.sortNatural();
        juce::Array<V> list;

        for (const auto& n : names)
            list.add (n);

        return list;
    });

    addFunction0 ("getCurrentUserPresetName", [] (ApiClass* c) -> V
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr ? mc->getUserPresetHandler().getCurrentPresetFile().getFileNameWithoutExtension() : juce::String();
    });

    // Both branches need an existing file and otherwise do nothing, without a report. Whether the
    // load can be undone is the preset handler's setting and not chosen here.
    addFunction1 ("loadUserPreset", [] (ApiClass* c, V relativePath) -> V
    {
        auto* mc = engineOf (c).getMainController();
        const auto folder = getUserPresetFolder (c);

        // A file object names its preset wherever it lies.
        if (auto* presetFile = ScriptingObjects::ScriptFile::getFileOf (relativePath); mc != nullptr && presetFile != nullptr)
        {
            if (presetFile->existsAsFile())
                mc->getUserPresetHandler().loadUserPreset (*presetFile, mc->getUserPresetHandler().isUsingUndoForPresetLoading());
        }
        else if (mc != nullptr && folder != juce::File() && relativePath.isString())
        {
            // getChildFile resolves ".." and takes an absolute path as it is, so the finished file
            // has to be tested against the folder, not the text. "../Other/Lead" resolves to a
            // place beside the folder and is ignored.
            const auto file = folder.getChildFile (relativePath.toString() + ".preset");

            // A path that leaves the preset folder is no preset of this instrument.
            if (file.existsAsFile() && file.isAChildOf (folder))
                mc->getUserPresetHandler().loadUserPreset (file, mc->getUserPresetHandler().isUsingUndoForPresetLoading());
        }

        return V::undefined();
    });

    addFunction1 ("loadNextUserPreset", [] (ApiClass* c, V stayInDirectory) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            mc->getUserPresetHandler().stepUserPreset (true, (bool) stayInDirectory);

        return V::undefined();
    });

    addFunction1 ("loadPreviousUserPreset", [] (ApiClass* c, V stayInDirectory) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            mc->getUserPresetHandler().stepUserPreset (false, (bool) stayInDirectory);

        return V::undefined();
    });

    addFunction1 ("saveUserPreset", [] (ApiClass* c, V name) -> V
    {
        auto* mc = engineOf (c).getMainController();

        // A file object is written at once; a name is saved later by the preset handler.
        if (auto* presetFile = ScriptingObjects::ScriptFile::getFileOf (name); mc != nullptr && presetFile != nullptr)
            UserPresetHelpers::saveUserPreset (mc->getMainSynthChain(), *presetFile, true);
        else if (mc != nullptr && name.isString())
            mc->getUserPresetHandler().savePresetDelayed (name.toString());

        return V::undefined();
    });

    addFunction0 ("getPreloadMessage", [] (ApiClass* c) -> V
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr ? mc->getSampleManager().getCurrentPreloadMessage() : juce::String();
    });

    addFunction1 ("setPreloadMessage", [] (ApiClass* c, V message) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            mc->getSampleManager().setCurrentPreloadMessage (message.toString());

        return V::undefined();
    });

    addFunction2 ("showErrorMessage", [] (ApiClass* c, V message, V isCritical) -> V
    {
        // The broadcaster keeps a critical error once shown.
        if (auto* mc = engineOf (c).getMainController())
            mc->setOverlayMessage ((bool) isCritical ? OverlayMessageBroadcaster::CriticalCustomErrorMessage
                                                     : OverlayMessageBroadcaster::CustomErrorMessage, message.toString());

        return V::undefined();
    });

    addFunction1 ("showMessage", [] (ApiClass* c, V message) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            mc->setOverlayMessage (OverlayMessageBroadcaster::CustomInformation, message.toString());

        return V::undefined();
    });

    // The answer is what indexOfController returns, an index and not true or false, so a script
    // should compare it with -1 instead of testing it as a condition: the first index, 0, counts
    // as false.
    addFunction1 ("isControllerUsedByAutomation", [] (ApiClass* c, V controller) -> V
    {
        using Key = MidiControllerAutomationHandler::ControllerKey;
        auto* mc = engineOf (c).getMainController();

        if (mc == nullptr)
            return -1;

        // A plain number listens on any channel; [channel, controller] on that channel only.
        Key key (Key::anyChannel, (int) controller);

        // Only a list of exactly two entries replaces the key: [2, 74] asks for controller 74 on
        // channel 2, while the plain number 74 keeps the any-channel key made above.
        if (auto* pair = controller.getArray(); pair != nullptr && pair->size() == 2)
            key = Key ((juce::uint8) (int) pair->getReference (0), (int) pair->getReference (1));

        return mc->getMacroManager().getMidiControlAutomationHandler()->indexOfController (key);
    });

    addFunction1 ("setFrontendMacros", [] (ApiClass* c, V names) -> V
    {
        auto* mc = engineOf (c).getMainController();
        auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

        if (mc == nullptr)
            return V::undefined();

        auto* list = names.getArray();
        // The macros are on only for a list with at least one entry. An empty list turns them off
        // and clears the names below; a value that is no list turns them off and leaves the names
        // alone.
        mc->getMacroManager().setMacrosEnabled (list != nullptr && ! list->isEmpty());

        // The list counts from 0, so its first entry names the macro that getMacroName calls 1.
        // The loop goes through the 8 slots and not through the list: ["Cutoff", "Drive"] names
        // the first two and empties the other six, and a ninth entry is ignored.
        if (list != nullptr && chain != nullptr)
            for (int i = 0; i < 8; ++i)
                if (auto* data = chain->getMacroControlData (i))
                    data->setMacroName (i < list->size() ? list->getReference (i).toString() : juce::String());

        return V::undefined();
    });

    // Changes the sample pool of the instrument's own file handler. The pools of the expansions,
    // which getMemoryUsage visits separately, are not touched here.
    addFunction1 ("setAllowDuplicateSamples", [] (ApiClass* c, V shouldAllow) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            if (auto* pool = mc->getSampleManager().getFileHandler().getPoolCollection().getSamplePool())
                pool->setAllowDuplicateSamples ((bool) shouldAllow);

        return V::undefined();
    });

    addFunction1 ("addModuleStateToUserPreset", [] (ApiClass* c, V idOrObject) -> V
    {
        auto* mc = engineOf (c).getMainController();

        if (mc == nullptr)
            return V::undefined();

        auto& states = mc->getModuleStateManager();

        // Only an empty text clears the list. An object without an "ID" also leads to an empty id,
        // but it goes on to the "Invalid ID" report below, so a faulty object can't wipe the
        // modules added before.
        if (idOrObject.isString() && idOrObject.toString().isEmpty())
        {
            states.clearModules();
            return V::undefined();
        }

        // A text names the module, an object names it in "ID"; an unknown id adds nothing.
        const auto id = idOrObject.isObject() ? idOrObject.getProperty ("ID", {}).toString() : idOrObject.toString();
        auto& engine = engineOf (c);

        if (id.isEmpty())
        {
            engine.reportToErrorTarget ("Invalid ID");
            return V::undefined();
        }

        if (auto* p = findProcessorWithId (mc->getMainSynthChain(), id))
            states.addModule (p);
        else
            engine.reportToErrorTarget ("Can't find processor " + id);

        return V::undefined();
    });

    addFunction1 ("setCurrentExpansion", [] (ApiClass* c, V name) -> V
    {
        auto* mc = engineOf (c).getMainController();

        // An empty name clears the current expansion.
        return mc != nullptr && mc->getExpansionHandler().setCurrentExpansion (name.toString());
    });

    // Adds up the preload memory of the instrument's sample pool and that of the expansions,
    // counted in bytes as a 64-bit integer and divided once at the end: 52428800 bytes answer
    // 50.0.
    addFunction0 ("getMemoryUsage", [] (ApiClass* c) -> V
    {
        auto* mc = engineOf (c).getMainController();

        if (mc == nullptr)
            return 0.0;

        // Takes the base class so that the instrument's file handler and an expansion go through
        // the same code. A handler without a sample pool counts as 0.
        auto getPoolMemory = [] (FileHandlerBase& handler) -> juce::int64
        {
            auto* pool = handler.getPoolCollection().getSamplePool();
            return pool != nullptr ? pool->getPreloadMemory() : 0;
        };

        auto bytes = getPoolMemory (mc->getSampleManager().getFileHandler());
        auto& expansions = mc->getExpansionHandler();

        for (int i = 0; i < expansions.getNumExpansions(); ++i)
            if (auto* e = expansions.getExpansion (i))
                bytes += getPoolMemory (*e);

        return (double) bytes / 1024.0 / 1024.0;
    });

    addFunction0 ("isMpeEnabled", [] (ApiClass* c) -> V
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr && mc->getMacroManager().getMidiControlAutomationHandler()->getMPEData().isMpeEnabled();
    });

    addFunction1 ("decodeBase64ValueTree", [] (ApiClass*, V b64) -> V { return decodeBase64ValueTree (b64.toString()); });

    addFunction1 ("extendTimeOut", [] (ApiClass* c, V ms) -> V
    {
        // The number is limited as a 64-bit value before it is narrowed: 5000000000 becomes
        // 2147483647 instead of wrapping round to some unrelated int. Negative numbers pass
        // through as far as an int can hold them.
        if (auto* e = engineOf (c).getScriptEngine())
            e->extendTimeout ((int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                                  (juce::int64) std::numeric_limits<int>::max(), (juce::int64) ms));

        return V::undefined();
    });

    // Sets the lowest rate the engine processes at and answers whether this changes the
    // oversampling factor. The factor expected for the new rate is worked out here, so the script
    // gets its answer without depending on when the controller applies it.
    addFunction1 ("setMinimumSampleRate", [] (ApiClass* c, V rate) -> V
    {
        auto* mc = engineOf (c).getMainController();

        if (mc == nullptr)
            return false;

        const auto newRate = juce::jlimit (1.0, MainController::maxMinimumProcessingRate, (double) rate);
        const auto hostRate = mc->getHostSampleRate();
        // The quotient is cut to a whole number and then raised to a power of two from 1 to 8. A
        // rate of 96000 on a 44100 host is 2.18, cut to 2, factor 2; 150000 on 48000 is 3.125, cut
        // to 3, factor 4. While the host rate is still 0 the target is 0, which gives factor 1.
        const auto target = hostRate > 0.0 ? (int) (newRate / hostRate) : 0;
        const auto newFactor = juce::jlimit (1, 8, juce::nextPowerOfTwo (juce::jmax (1, target)));
        // Compared before the new rate is set below: afterwards getOversamplingFactor could
        // already return the new factor, and the answer would be false for a real change.
        const auto changes = newFactor != mc->getOversamplingFactor();

        mc->setMinimumProcessingRate (newRate);
        return changes;
    });

    addFunction1 ("setMaximumBlockSize", [] (ApiClass* c, V numSamples) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            mc->setMaximumBlockSize ((int) numSamples);

        return V::undefined();
    });

    addFunction1 ("setHostBpm", [] (ApiClass* c, V bpm) -> V
    {
        if (auto* gsm = engineOf (c).getGlobalSettingManager())
            gsm->setGlobalBPM ((double) bpm);

        return V::undefined();
    });

    addFunction0 ("getZoomLevel", [] (ApiClass* c) -> V
    {
        auto* gsm = engineOf (c).getGlobalSettingManager();
        return gsm != nullptr ? (double) gsm->getGlobalScaleFactor() : 1.0;
    });

    // The factor is held between a quarter and double size, so a script can't make the interface
    // vanish or grow without bound. The asynchronous notification lets this call return before the
    // listeners resize anything.
    addFunction1 ("setZoomLevel", [] (ApiClass* c, V level) -> V
    {
        if (auto* gsm = engineOf (c).getGlobalSettingManager())
            gsm->setGlobalScaleFactor (juce::jlimit (0.25, 2.0, (double) level), juce::sendNotificationAsync);

        return V::undefined();
    });

    // The settings and the sample manager are told separately, and neither call depends on the
    // other object being there. Dropping one of them would leave the two with different modes.
    addFunction1 ("setDiskMode", [] (ApiClass* c, V mode) -> V
    {
        if (auto* gsm = engineOf (c).getGlobalSettingManager())
            gsm->setDiskMode ((int) mode);

        if (auto* mc = engineOf (c).getMainController())
            mc->getSampleManager().setDiskMode ((int) mode);

        return V::undefined();
    });

    addFunction0 ("getSettingsWindowObject", [] (ApiClass*) -> V { return {}; });

    addFunction1 ("setGlobalFont", [] (ApiClass* c, V name) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            mc->setGlobalFont (name.toString());

        return V::undefined();
    });

    addFunction4 ("getStringWidth", [] (ApiClass* c, V text, V font, V size, V spacing) -> V
    {
        auto* mc = engineOf (c).getMainController();
        return mc != nullptr ? (double) mc->getStringWidthForFont (text.toString(), font.toString(), (float) size, (float) spacing) : 0.0;
    });

    addFunction2 ("setKeyColour", [] (ApiClass* c, V key, V colour) -> V
    {
        const auto k = (int) key;

        // Keys outside 0 to 127 are ignored. The colour goes through 64 bits because an opaque
        // ARGB value doesn't fit a signed int: 0xffff0000 is 4294901760. The cast to 32 unsigned
        // bits also turns the negative form of the same pattern, -65536, into that colour.
        if (auto* mc = engineOf (c).getMainController(); mc != nullptr && k >= 0 && k < 128)
            mc->getKeyboardState().setColourForSingleKey (k, juce::Colour ((juce::uint32) (juce::int64) colour));

        return V::undefined();
    });

    addFunction1 ("setLowestKeyToDisplay", [] (ApiClass* c, V key) -> V
    {
        if (auto* mc = engineOf (c).getMainController())
            mc->getKeyboardState().setLowestKeyToDisplay ((int) key);

        return V::undefined();
    });

    // An address that isOpenableWebsite refuses is dropped without a message, and the script gets
    // the same undefined value as after a launch.
    addFunction1 ("openWebsite", [] (ApiClass*, V url) -> V
    {
        const juce::URL u (url.toString());

        if (isOpenableWebsite (u))
            u.launchInDefaultBrowser();

        return V::undefined();
    });

    addFunction1 ("copyToClipboard", [] (ApiClass*, V text) -> V
    {
        juce::SystemClipboard::copyTextToClipboard (text.toString());
        return V::undefined();
    });

    addFunction0 ("getClipboardContent", [] (ApiClass*) -> V { return juce::SystemClipboard::getTextFromClipboard(); });

    addFunction0 ("getWavetableList", [] (ApiClass* a) -> V
    {
        auto* chain = getChain (a);

        if (chain == nullptr)
            return {};

        // Taken before the iterator starts on the module tree and held until the lambda returns,
        // so the names are copied under the lock as well.
        const LockHelpers::ScopedTypeLock sl (chain->getMainController(), LockHelpers::IteratorLock);
        ProcessorIterator<WavetableSynth> it (chain);

        // Only the first wavetable synth the iterator meets is asked; further ones don't add to
        // the list. With no such synth the script gets the void value and not an empty list.
        if (auto* synth = it.next())
        {
            juce::Array<V> names;

            for (const auto& name : synth->getWavetableList())
                names.add (name);

            return names;
        }

        return {};
    });

    addFunction0 ("quit", [] (ApiClass*) -> V
    {
        // Only the standalone application ends: in a plug-in the message loop is the host's.
        if (juce::JUCEApplicationBase::getInstance() != nullptr)
            juce::JUCEApplicationBase::quit();

        return V::undefined();
    });

    // Fonts and images come from the embedded project: these only take their arguments.
    addFunction1 ("loadFont", [] (ApiClass*, V) -> V { return V::undefined(); });
    addFunction2 ("loadFontAs", [] (ApiClass*, V, V) -> V { return V::undefined(); });
    addFunction0 ("loadAudioFilesIntoPool", [] (ApiClass* c) -> V
    {
        juce::Array<V> references;

        if (auto* mc = engineOf (c).getMainController())
        {
            // Created before the loading and alive to the end of the block, as reading a whole
            // folder takes as long as its files require while the script waits for it.
            const ScopedDeadlineExtension extension (engineOf (c).getScriptEngine());
            auto& pool = mc->getSampleManager().getFileHandler().getPoolCollection().getAudioSampleBufferPool();
            pool.loadAllFilesFromProjectFolder();

            for (const auto& r : pool.getListOfAllReferences (true))
                references.add (r.getReferenceString());
        }

        return references;
    });

    // Answers a list with one buffer per channel, so a stereo file of 44100 samples gives two
    // buffers of that length. An empty reference, a file the pool can't deliver and a missing
    // controller give the void value.
    addFunction1 ("loadAudioFileIntoBufferArray", [] (ApiClass* c, V referenceValue) -> V
    {
        auto* mc = engineOf (c).getMainController();
        const auto reference = referenceValue.toString();

        if (mc == nullptr || reference.isEmpty())
            return {};

        const ScopedDeadlineExtension extension (engineOf (c).getScriptEngine());
        const PooledFileReference poolReference (mc, reference, FileHandlerBase::AudioFiles);
        // The reference decides which collection is asked, so a file of an expansion comes from
        // that expansion's pool and not from the instrument's.
        auto& pool = mc->getExpansionHandler().getPoolCollectionForReference (reference).getAudioSampleBufferPool();
        const auto handle = pool.loadFromReference (poolReference);

        if (! handle.isValid() || handle.getData() == nullptr)
            return {};

        const auto& audio = *handle.getData();
        juce::Array<V> channels;

        for (int i = 0; i < audio.getNumChannels(); ++i)
        {
            // The script gets its own copy of the samples: writing into the buffer doesn't alter
            // the pooled audio that other users of the file share. The var made below takes over
            // the new object.
            auto* channel = new juce::VariantBuffer (audio.getNumSamples());
            channel->buffer.copyFrom (0, 0, audio, i, 0, audio.getNumSamples());
            channels.add (V (channel));
        }

        return channels;
    });

    addFunction1 ("loadImageIntoPool", [] (ApiClass*, V) -> V { return V::undefined(); });
    addFunction2 ("getSampleFilesFromDirectory", [] (ApiClass*, V, V) -> V { return V::undefined(); });

    addFunction0 ("createTransportHandler", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new TransportHandler (e.getScriptProcessor(), e.getScriptEngine()));
    });

    addFunction3 ("showMessageBox", [] (ApiClass* c, V title, V markdownMessage, V type) -> V
    {
        engineOf (c).showMessageBox (title.toString(), markdownMessage.toString(), (int) type);
        return V::undefined();
    });

    addFunction3 ("showYesNoWindow", [] (ApiClass* c, V title, V markdownMessage, V callback) -> V
    {
        engineOf (c).showYesNoWindow (title.toString(), markdownMessage.toString(), callback);
        return V::undefined();
    });

    addFunction0 ("createUserPresetHandler", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptUserPresetHandler (e.getScriptProcessor(), e.getScriptEngine()));
    });

    addFunction0 ("createMessageHolder", [] (ApiClass* c) -> V
    {
        return V (new ScriptingObjects::ScriptingMessageHolder (engineOf (c).getScriptProcessor()));
    });

    // The factory is supplied from outside and may be unset; the script then receives undefined
    // instead of an error. createBroadcaster and createModulationMatrix work the same way.
    addFunction0 ("createGlobalScriptLookAndFeel", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return e.globalLookAndFeelFactory ? e.globalLookAndFeelFactory() : V::undefined();
    });

    // Optional parts this instrument does not carry.
    addFunction0 ("createNKSManager", [] (ApiClass*) -> V { return {}; });

    // The network of that id of a script processor that holds networks, made when missing;
    // any other processor gets the void value, silently.
    addFunction1 ("createDspNetwork", [] (ApiClass* c, V id) -> V
    {
        // The script processor is known here only by its scripting interface, so a run-time cast
        // finds out whether it also holds networks. getDspNetworkReference, in contrast, looks in
        // another module and creates nothing.
        if (auto* holder = dynamic_cast<lattix::NetworkHolder*> (engineOf (c).getScriptProcessor()))
            return V (holder->getOrCreate (id.toString()));

        return {};
    });

    addFunction2 ("getDspNetworkReference", [] (ApiClass* c, V processorId, V id) -> V
    {
        return engineOf (c).getDspNetworkReference (processorId.toString(), id.toString());
    });

    addFunction0 ("getExtraDefinitionsInBackend", [] (ApiClass*) -> V { return {}; });
    addFunction0 ("getLorisManager", [] (ApiClass*) -> V { return {}; });

    //==============================================================================
    // The macro connection and MIDI controller assignment handlers.
    addFunction0 ("createMacroHandler", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptingObjects::ScriptedMacroHandler (e.getScriptProcessor(), e.getScriptEngine()));
    });

    addFunction0 ("createMidiAutomationHandler", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptingObjects::ScriptedMidiAutomationHandler (e.getScriptProcessor(), e.getScriptEngine()));
    });

    // Module handle objects.
    addFunction0 ("getFilterModeList", [] (ApiClass* c) -> V
    {
        return V (new ScriptingObjects::ScriptingEffect::FilterModeObject (engineOf (c).getScriptProcessor()));
    });

    // Containers for real-time callbacks: the stack, the shared value and the MIDI list.
    addFunction0 ("createUnorderedStack", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptingObjects::ScriptUnorderedStack (e.getScriptProcessor(), e.getScriptEngine()));
    });

    addFunction0 ("createThreadSafeStorage", [] (ApiClass* c) -> V
    {
        return V (new ScriptingObjects::ScriptThreadSafeStorage (engineOf (c).getScriptProcessor()));
    });

    addFunction0 ("createMidiList", [] (ApiClass* c) -> V
    {
        return V (new ScriptingObjects::MidiList (engineOf (c).getScriptProcessor()));
    });

    // Timer, background task and error handler objects.
    addFunction0 ("createTimerObject", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptingObjects::TimerObject (e.getScriptProcessor(), e.getScriptEngine()));
    });

    addFunction1 ("createBackgroundTask", [] (ApiClass* c, V name) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptingObjects::ScriptBackgroundTask (e.getScriptProcessor(), e.getScriptEngine(), name.toString()));
    });

    addFunction0 ("createErrorHandler", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptingObjects::ScriptErrorHandler (e.getScriptProcessor(), e.getScriptEngine()));
    });

    //==============================================================================
    // The expansion handler object and the list of expansion objects.
    addFunction0 ("createExpansionHandler", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptExpansionHandler (e.getScriptProcessor(), e.getScriptEngine()));
    });

    addFunction0 ("getExpansionList", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        // The handler is needed for this one call only. Keeping it in a var gives it an owner,
        // which releases it once the list has been made, and the cast is valid because the object
        // was created as that type in the same line.
        const V handler (new ScriptExpansionHandler (e.getScriptProcessor(), e.getScriptEngine()));
        return static_cast<ScriptExpansionHandler*> (handler.getObject())->getExpansionList();
    });

    //==============================================================================
    // Data objects: in the script processor's own slots (registered there for the modules and
    // components that refer to it), or of any module by id.
    addFunction1 ("createAndRegisterAudioFile", [] (ApiClass* c, V index) -> V
    {
        return V (new ScriptingObjects::ScriptAudioFile (engineOf (c).getScriptProcessor(), (int) index));
    });

    addFunction1 ("createAndRegisterRingBuffer", [] (ApiClass* c, V index) -> V
    {
        return V (new ScriptingObjects::ScriptRingBuffer (engineOf (c).getScriptProcessor(), (int) index));
    });

    addFunction1 ("createAndRegisterSliderPackData", [] (ApiClass* c, V index) -> V
    {
        return V (new ScriptingObjects::ScriptSliderPackData (engineOf (c).getScriptProcessor(), (int) index));
    });

    addFunction1 ("createAndRegisterTableData", [] (ApiClass* c, V index) -> V
    {
        return V (new ScriptingObjects::ScriptTableData (engineOf (c).getScriptProcessor(), (int) index));
    });

    addFunction3 ("getComplexDataReference", [] (ApiClass* c, V dataType, V moduleId, V index) -> V
    {
        return engineOf (c).getComplexDataReference (dataType.toString(), moduleId.toString(), (int) index);
    });

    //==============================================================================
    // Script broadcasters, made by the scripting layer that owns them.
    addFunction1 ("createBroadcaster", [] (ApiClass* c, V defaultValues) -> V
    {
        auto& e = engineOf (c);
        return e.broadcasterFactory ? e.broadcasterFactory (e.getScriptProcessor(), e.getScriptEngine(), defaultValues) : V::undefined();
    });

    //==============================================================================
    // Presets handed in as file objects.
    addFunction1 ("importUserPresetFiles", [] (ApiClass* c, V files) -> V
    {
        return importUserPresetFiles (getUserPresetFolder (c), files);
    });

    // Banks of user presets with their audio, and the product's metadata.
    addFunction2 ("exportUserPresetBank", [] (ApiClass* c, V source, V options) -> V
    {
        return EnginePresetBank::exportUserPresetBank (engineOf (c).getMainController(), source, options);
    });

    addFunction1 ("importUserPresetBank", [] (ApiClass* c, V bank) -> V
    {
        return EnginePresetBank::importUserPresetBank (engineOf (c).getMainController(), bank);
    });

    addFunction0 ("getProjectInfo", [] (ApiClass* c) -> V
    {
        return EnginePresetBank::getProjectInfo (engineOf (c).getMainController());
    });

    //==============================================================================
    // Fixed-layout objects: the factory checks nothing here, its layout result decides later.
    addFunction1 ("createFixObjectFactory", [] (ApiClass* c, V prototype) -> V
    {
        auto& e = engineOf (c);
        return V (new fixobj::Factory (e.getScriptProcessor(), e.getScriptEngine(), prototype));
    });

    //==============================================================================
    // The modulation matrix object, made by the scripting layer that owns it.
    addFunction1 ("createModulationMatrix", [] (ApiClass* c, V containerId) -> V
    {
        auto& e = engineOf (c);
        return e.modulationMatrixFactory ? e.modulationMatrixFactory (e.getScriptProcessor(), e.getScriptEngine(), containerId.toString())
                                         : V::undefined();
    });

    //==============================================================================
    // The FFT object.
    addFunction0 ("createFFT", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptingObjects::ScriptFFT (e.getScriptProcessor(), e.getScriptEngine()));
    });

    //==============================================================================
    // Neural networks, shared by id with every other object and node that names them.
    addFunction1 ("createNeuralNetwork", [] (ApiClass* c, V id) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptingObjects::ScriptNeuralNetwork (e.getScriptProcessor(), e.getMainController(), id.toString()));
    });

    //==============================================================================
    // Global routing.
    addFunction0 ("getGlobalRoutingManager", [] (ApiClass* c) -> V
    {
        auto& e = engineOf (c);
        return V (new ScriptingObjects::GlobalRoutingManagerReference (e.getScriptProcessor(), e.getScriptEngine()));
    });

    //==============================================================================
    // Samples.
    addFunction0 ("reloadAllSamples", [] (ApiClass* c) -> V
    {
        reloadAllSamples (engineOf (c).getMainController());
        return V::undefined();
    });

    // The tags the preset browser offers.
    addFunction1 ("setUserPresetTagList", [] (ApiClass* c, V listOfTags) -> V
    {
        using Handler = MainController::KillStateHandler;
        auto* mc = engineOf (c).getMainController();
        // Without a controller the thread counts as unknown, which passes the test below; the
        // check for the controller before the list is stored then ends the call.
        const auto thread = mc != nullptr ? mc->getKillStateHandler().getCurrentThread() : Handler::UnknownThread;

        // The list is built on the heap and stored under a lock: not from a MIDI callback.
        if (thread == Handler::AudioThread || thread == Handler::AudioExportThread)
            return V::undefined();

        // A value that is no list is ignored and keeps the current tags, while an empty list is
        // stored and so removes them.
        if (auto* list = listOfTags.getArray(); list != nullptr && mc != nullptr)
        {
            juce::StringArray tags;

            for (const auto& t : *list)
                tags.add (t.toString());

            mc->getUserPresetHandler().setTagList (tags);
        }

        return V::undefined();
    });
}

// Reloads the sample map of each sampler under the main chain. Nothing happens without a
// controller or chain, or when called from the audio or export thread, whose rendering the voice
// kill would have to wait for.
void Engine::reloadAllSamples (MainController* mc)
{
    if (mc == nullptr || mc->getMainSynthChain() == nullptr)
        return;

    using Handler = MainController::KillStateHandler;
    const auto thread = mc->getKillStateHandler().getCurrentThread();

    if (thread == Handler::AudioThread || thread == Handler::AudioExportThread)
        return;

    // Only the compiled instrument's handler knows the installed sample folder.
    if (auto* handler = dynamic_cast<FrontendHandler*> (&mc->getSampleManager().getFileHandler()))
        handler->checkSampleReferences (true);

    // The job is meant for the loading thread, after the voices have been killed, so that no voice
    // plays from a map while it is replaced. The lambda captures nothing and receives its root
    // processor as an argument, so it holds no pointer of its own that could go stale.
    mc->getKillStateHandler().killVoicesAndCall (mc->getMainSynthChain(), [] (Processor* root)
    {
        ProcessorIterator<ModulatorSampler> it (root);

        while (auto* s = it.next())
            s->reloadSampleMap();

        return SafeFunctionCall::OK;
    }, Handler::SampleLoadingThread);
}

// Copies preset files into the "Imported Presets" folder and answers an object with "count" and
// "firstPreset". Both properties are set at the start, so the script finds them on each way out: 0
// and an empty text if nothing was imported.
juce::var Engine::importUserPresetFiles (const juce::File& presetFolder, const juce::var& files)
{
    auto result = new juce::DynamicObject();
    result->setProperty ("count", 0);
    result->setProperty ("firstPreset", juce::String());
    // Owns the object from here on. The plain pointer stays usable for the later updates, and
    // these show in the returned var because it refers to the same object.
    const juce::var resultVar (result);

    if (presetFolder == juce::File())
        return resultVar;

    juce::Array<juce::var> list;

    // A single file object is treated as a list of one, so a script may pass either form. The list
    // is a copy of the script's array.
    if (auto* a = files.getArray())
        list = *a;
    else
        list.add (files);

    const auto folder = presetFolder.getChildFile ("Imported Presets");
    int count = 0;

    for (const auto& v : list)
    {
        // An entry that is no file object, names no existing file or has another extension is
        // skipped and the rest goes on; "count" lets the script see how many were taken.
        auto* source = ScriptingObjects::ScriptFile::getFileOf (v);

        if (source == nullptr || ! source->existsAsFile() || ! source->hasFileExtension (".preset"))
            continue;

        // A preset of the same name already there is kept: the copy gets a free name.
        const auto target = folder.getChildFile (source->getFileName()).getNonexistentSibling (false);

        // The folder is made only once there is a file to put in it, so a list without usable
        // presets leaves no empty folder. A failed copy is skipped before the counter below is
        // raised.
        if (! folder.createDirectory() || ! source->copyFileTo (target))
            continue;

        // Only the first successful copy sets the name, after which the counter is above 0. It has
        // the form "Imported Presets/Warm", relative and without extension, and can be handed to
        // loadUserPreset as it is.
        if (count++ == 0)
            result->setProperty ("firstPreset", target.getRelativePathFrom (presetFolder).replaceCharacter ('\\', '/')
                                                      .upToLastOccurrenceOf (".preset", false, false));
    }

    result->setProperty ("count", count);
    return resultVar;
}

// Defined here and not in the class because the unique_ptr members need the full types to delete
// their objects, and the reporter's type is defined only in this source.
Engine::~Engine() = default;

juce::Identifier Engine::getObjectName() const
{
    static const juce::Identifier id ("Engine");
    return id;
}

// Null when the script processor is gone or has no controller. It is asked afresh with each call
// and not stored, so callers must test it each time.
MainController* Engine::getMainController() const
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
}

// The settings manager is another base of the controller object, reached by a cast across. Null
// passes through the cast, so one test covers a missing controller and one without settings.
GlobalSettingManager* Engine::getGlobalSettingManager() const
{
    return dynamic_cast<GlobalSettingManager*> (getMainController());
}

// Gives getUptime access to the event being processed. With null the uptime is only as fine as the
// block.
void Engine::setMessage (Message* m)
{
    message = m;
}

// The time in seconds since the controller began counting. On the audio thread the offset of the
// current event is added: an uptime of 10 s and a time stamp of 240 at 48000 Hz give 10.005, so
// that two events in one block get different times.
double Engine::getUptime() const noexcept
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return 0.0;

    auto uptime = mc->getUptime();

    // The controller advances its uptime once per block; an event lies that far into it. Only
    // the audio thread's callback reads the event: on another thread the pointer belongs to the
    // audio thread, which may be setting it for its own callback.
    if (message != nullptr && ScriptingObjects::ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        if (auto* e = message->getCurrentEventReadOnly())
            if (const auto rate = getSampleRate(); rate > 0.0)
                uptime += (double) e->getTimeStamp() / rate;

    return uptime;
}

// Answers 0 without a controller or chain, and may do so before the chain has been prepared. Code
// that divides by the rate has to expect this, as getUptime does with its test for a positive
// value.
double Engine::getSampleRate() const
{
    auto* mc = getMainController();
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;
    return chain != nullptr ? chain->getSampleRate() : 0.0;
}

// A missing controller enters as a tempo of 0, so it is treated by sanitiseBpm like any other
// unusable tempo and not by a second rule here.
double Engine::getHostBpm() const
{
    auto* mc = getMainController();
    return TempoSyncer::sanitiseBpm (mc != nullptr ? mc->getBpm() : 0.0);
}

//==============================================================================
juce::String Engine::compressJSON (const juce::var& object)
{
    ValueNesting::throwUnlessTree (object);
    const auto text = juce::JSON::toString (object, true, 15);

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    juce::MemoryBlock frame;

    // A failed compression must not leave a partial frame. The block is emptied and encoded all
    // the same, and uncompressJSON turns the text of an empty block into the void value.
    if (compressor.compress (text, frame).failed())
        frame.reset();

    // MemoryBlock has its own text form, with the byte count in front, and not the common Base64
    // layout. The text is meant for the decoding in uncompressJSON and not for a general Base64
    // reader.
    return frame.toBase64Encoding();
}

// Each stage can fail on its own: a text that isn't decodable, an empty block and a frame that
// doesn't expand all answer the void value. The script can't tell these cases apart.
juce::var Engine::uncompressJSON (const juce::String& b64)
{
    juce::MemoryBlock frame;

    if (! Base64Helpers::decodeMemoryBlock (b64, frame) || frame.isEmpty())
        return {};

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
    juce::String text;

    if (compressor.expand (frame, text).failed())
        return {};

    // The text may come from anywhere: the guarded reader refuses what would overflow the stack.
    return JsonReader::parse (text);
}

// Turns an encoded value tree into readable XML. The result is an empty text whenever a stage
// fails, so it never holds half a tree.
juce::String Engine::decodeBase64ValueTree (const juce::String& b64)
{
    juce::MemoryBlock data;

    if (! Base64Helpers::decodeMemoryBlock (b64, data) || data.isEmpty())
        return {};

    // Outside bytes: the guarded reader, directly and after expanding a zstd frame.
    auto tree = ValueTreeReader::readFromData (data.getData(), data.getSize());

    // The data doesn't say whether it is compressed, so the plain reading is tried first and the
    // expansion only if that gave no valid tree. Both attempts work on the same decoded bytes.
    if (! tree.isValid())
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, 19);
        juce::MemoryBlock expanded;

        if (compressor.expand (data, expanded).wasOk())
            tree = ValueTreeReader::readFromData (expanded.getData(), expanded.getSize());
    }

    if (! tree.isValid())
        return {};

    if (auto xml = tree.createXml())
    {
        juce::XmlElement::TextFormat format;
        format.lineWrapLength = 60;
        return xml->toString (format);
    }

    return {};
}

// The octave numbers start at -2: 0 is "C-2", 60 is "C3" (60 % 12 = 0, 60 / 12 - 2 = 3) and 127 is
// "G8". The range check also keeps a negative remainder from indexing in front of the table. Names
// use sharps only and are unique, which getMidiNoteFromName relies on.
juce::String Engine::getMidiNoteName (int midiNumber)
{
    if (midiNumber < 0 || midiNumber > 127)
        return {};

    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[midiNumber % 12]) + juce::String (midiNumber / 12 - 2);
}

// False means that the array was left as it is: the value is no array, the script engine is gone
// or the second value is no script function. These checks come before the sort, so no element
// moves in such a call.
bool Engine::sortWithFunction (const juce::var& arrayToSort, const juce::var& sortFunction)
{
    auto* array = arrayToSort.getArray();
    auto* engine = scriptEngine.get();

    if (array == nullptr || engine == nullptr)
        return false;

    if (! OrvoJavascriptEngine::isFunctionObject (sortFunction) && ! OrvoJavascriptEngine::isInlineFunction (sortFunction))
        return false;

    using ArrayClass = OrvoJavascriptEngine::RootObject::ArrayClass;
    // One pair of arguments serves the whole sort instead of a new one for each comparison. The
    // argument object only points at it, so it has to outlive the calls made inside the lambda.
    juce::var pair[2];

    // The script function is called straight from the sort, on the calling thread, and sortsBefore
    // turns its answer into "goes first" or not. The last argument tells the sort whether it runs
    // away from the audio thread.
    ArrayClass::sortElements (*array, [&] (const juce::var& a, const juce::var& b)
    {
        pair[0] = a;
        pair[1] = b;
        return ArrayClass::sortsBefore (engine->callExternalFunctionRaw (sortFunction, juce::var::NativeFunctionArgs (juce::var(), pair, 2)));
    }, ! ArrayClass::isOnAudioThread (engine->getRootObject()));

    return true;
}

// Lists the matches flat: for each match the whole text first and then its groups. "a1b2" with
// "([a-z])([0-9])" gives a1, a, 1, b2, b, 2. No match and an invalid expression both answer
// undefined, so the script never sees an empty list.
juce::var Engine::getRegexMatches (const juce::String& text, const juce::String& regex)
{
    try
    {
        const std::regex expression (regex.toStdString(), std::regex::ECMAScript);
        // A named copy is needed because the iterators and the match results point into it for the
        // whole loop.
        const auto s = text.toStdString();

        juce::Array<juce::var> matches;
        auto start = s.cbegin();
        std::smatch match;
        int numMatches = 0;

        // The upper limit counts matches and not list entries, so an expression with two groups
        // can add three entries for each of them. It bounds the work and the size of the list for
        // a long text.
        while (numMatches < maxRegexMatches && std::regex_search (start, s.cend(), match, expression))
        {
            for (const auto& group : match)
                matches.add (juce::String (group.str()));

            ++numMatches;

            // An empty match would find itself again: step over one character.
            auto next = match[0].second;

            // For "x*" on "ab" this finds an empty match at position 0, at 1 and at the end, which
            // gives three empty entries. At the end there is nothing left to step over, so the
            // loop stops there instead of moving the iterator past the text.
            if (match[0].length() == 0)
            {
                if (next == s.cend())
                    break;

                ++next;
            }

            start = next;
        }

        if (matches.isEmpty())
            return juce::var::undefined();

        return matches;
    }
    catch (const std::regex_error&)
    {
        return juce::var::undefined();
    }
}

// Searches for the expression anywhere in the text, so "[0-9]" matches "a1b"; a script that wants
// the whole text covered has to anchor it with ^ and $. An invalid expression counts as no match.
bool Engine::matchesRegex (const juce::String& text, const juce::String& regex)
{
    try
    {
        const std::regex expression (regex.toStdString(), std::regex::ECMAScript);
        // A temporary text is enough here, unlike in getRegexMatches, because this form of the
        // search keeps no results that point into it. The call stays inside the try block since a
        // search may throw a regex_error as well, not only the constructor.
        return std::regex_search (text.toStdString(), expression);
    }
    catch (const std::regex_error&)
    {
        return false;
    }
}

//==============================================================================
void Engine::undo()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    auto* um = mc->getControlUndoManager();

    if (um->getUndoDescription() == scriptTransactionName)
    {
        um->undo();
        return;
    }

    // The posted job keeps a weak reference to the owner and looks the controller up again when it
    // runs. If the owner has been deleted by then, nothing is undone.
    juce::MessageManager::callAsync ([owner = juce::WeakReference<ScriptEngineOwner> (getScriptProcessor())]
    {
        if (auto* o = owner.get())
            if (auto* c = o->getMainControllerForScripts())
                c->getControlUndoManager()->undo();
    });
}

// Mirrors undo but asks for the name of the redo step, as the next step forward may belong to
// someone else than the next step back.
void Engine::redo()
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    auto* um = mc->getControlUndoManager();

    if (um->getRedoDescription() == scriptTransactionName)
    {
        um->redo();
        return;
    }

    juce::MessageManager::callAsync ([owner = juce::WeakReference<ScriptEngineOwner> (getScriptProcessor())]
    {
        if (auto* o = owner.get())
            if (auto* c = o->getMainControllerForScripts())
                c->getControlUndoManager()->redo();
    });
}

void Engine::playBuffer (const juce::var& bufferData, const juce::var& callback, double fileSampleRate, int previewMode)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // A rate that is not finite, not positive or above the limit is replaced by the engine's own
    // rate, as if the buffer had been recorded at it. A script can therefore pass 0 to play the
    // samples unconverted.
    if (! std::isfinite (fileSampleRate) || fileSampleRate <= 0.0 || fileSampleRate > BufferPreview::maximumSourceSampleRate)
        fileSampleRate = getSampleRate();

    // Created with the first preview and then kept, so the following calls go through the same
    // handler, which knows what is still playing.
    if (previewHandler == nullptr)
        previewHandler = std::make_unique<PreviewHandler>();

    // Made here, on the calling thread, for a callback with two arguments, and then moved into the
    // job. The job is thereby the only owner of the holder.
    WeakCallbackHolder holder (getScriptProcessor(), scriptEngine.get(), callback, 2);
    previewHandler->play (*mc, std::make_unique<PreviewHandler::Job> (*mc, bufferData, std::move (holder),
                                                                      fileSampleRate, previewMode));
}

void Engine::showMessageBox (const juce::String& title, const juce::String& markdownMessage, int type)
{
    // Posted even from the message thread: the script goes on while the window waits. The
    // interface's look (a script's look-and-feel among them) draws it and styles the markdown.
    juce::MessageManager::callAsync ([title, markdownMessage, type, owner = juce::WeakReference<ScriptEngineOwner> (getScriptProcessor())]
    {
        // The owner may be gone by the time the window opens. The message is shown all the same,
        // just without the interface's look, since the texts were copied into the job.
        auto* o = owner.get();
        auto* mc = o != nullptr ? o->getMainControllerForScripts() : nullptr;
        MessageWithIcon::showMessageWindow (title, markdownMessage, type, mc != nullptr ? mc->getGlobalLookAndFeel() : nullptr);
    });
}

void Engine::showYesNoWindow (const juce::String& title, const juce::String& markdownMessage, const juce::var& callback)
{
    // Shared because callAsync stores the job as a std::function, which must be copyable; the
    // copies then refer to one holder. It is set up before posting, while the script that passed
    // the callback is still running.
    auto holder = std::make_shared<WeakCallbackHolder> (getScriptProcessor(), scriptEngine.get(), callback, 1);
    holder->refreshFunction();

    // The question waits on the message thread; the answer goes to the script as its callback
    // jobs do, never into the interpreter beside the script thread.
    juce::MessageManager::callAsync ([title, markdownMessage, holder, owner = juce::WeakReference<ScriptEngineOwner> (getScriptProcessor())]
    {
        auto* o = owner.get();
        auto* mc = o != nullptr ? o->getMainControllerForScripts() : nullptr;
        // The call returns with the user's answer, which is then passed on as the single argument
        // the holder was made for. If the owner has been deleted meanwhile, the window only loses
        // the interface's look.
        const auto answer = MessageWithIcon::showYesNoWindow (title, markdownMessage, MessageWithIcon::Question,
                                                              mc != nullptr ? mc->getGlobalLookAndFeel() : nullptr);
        holder->callWithOneArgument (answer);
    });
}

// Starts an offline render of the events and replaces an earlier one. It refuses the audio and
// export threads with a delayed report, while an event list that reaches too far is thrown as an
// error to the calling script.
void Engine::renderAudio (const juce::var& eventList, const juce::var& finishCallback)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return;

    // A render's own thread runs the callbacks of the events it renders: replacing the render
    // there would wait for that very thread.
    if (ScriptingObjects::ProcessorHandle::isOnAudioThread (getScriptProcessor())
        || mc->getKillStateHandler().getCurrentThread() == MainController::KillStateHandler::AudioExportThread)
    {
        // Storing a pointer to a fixed text needs neither memory nor a lock, unlike building a
        // message here. It must come before the trigger: the other way round the poll could run in
        // between, find nothing and leave the report lying.
        pendingAudioThreadReport.store (renderAudioRefusal);
        audioThreadReporter->triggerAsyncUpdate();
        return;
    }

    // The earlier render stops before the new one takes the engine offline.
    audioRenderer.reset();
    // The separate reset above is needed because make_unique runs before the assignment would
    // release the old renderer, so for a moment both would exist.
    audioRenderer = std::make_unique<AudioRenderer> (mc, getScriptProcessor(), scriptEngine.get(), eventList, finishCallback);

    // Only the finished renderer can answer this, so the check follows the construction. It is
    // removed again before the throw, so a refused render leaves none behind. The earlier render
    // has already been stopped by then and does not come back.
    if (audioRenderer->isLongerThanTheLongestRender())
    {
        audioRenderer.reset();
        throw juce::String ("renderAudio: the events reach past ") + juce::String ((int) AudioRendererBase::maxRenderSeconds)
            + " seconds, the longest render";
    }
}

// The undo manager takes ownership of the new action, also if performing it fails, so nothing is
// to be deleted here. perform runs the action at once, and its result tells the script whether
// that worked.
bool Engine::performUndoAction (const juce::var& thisObject, const juce::var& undoAction)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return false;

    return mc->getControlUndoManager()->perform (new ScriptUndoableAction (getScriptProcessor(), scriptEngine.get(),
                                                                           thisObject, undoAction));
}

//==============================================================================
juce::var Engine::getDspNetworkReference (const juce::String& processorId, const juce::String& networkId) const
{
    auto* mc = getMainController();
    auto* found = mc != nullptr ? findProcessorWithId (Processor::getMainSynthChainAsProcessor (mc), processorId) : nullptr;

    if (auto* holder = dynamic_cast<lattix::NetworkHolder*> (found))
        for (int i = 0; i < holder->getNumNetworks(); ++i)
            if (auto* n = holder->getNetwork (i); n != nullptr && n->getId() == networkId)
                return juce::var (n);

    // The text stays until the next failure, as a successful search doesn't clear it. It therefore
    // says something only after a call that answered undefined.
    lastDataReferenceReport = "Can't find DSP network with given ID";
    return juce::var::undefined();
}

// Wraps a data slot of any module in the matching script object. An unknown module and an unknown
// type name leave a report; a module without such data, an index out of range and the filter
// coefficients answer undefined without touching the last report.
juce::var Engine::getComplexDataReference (const juce::String& dataType, const juce::String& moduleId, int index) const
{
    using DataType = kurn::ExternalData::DataType;

    auto* mc = getMainController();
    auto* found = mc != nullptr ? findProcessorWithId (Processor::getMainSynthChainAsProcessor (mc), moduleId) : nullptr;

    if (found == nullptr)
    {
        lastDataReferenceReport = "Can't find module with ID " + moduleId;
        return juce::var::undefined();
    }

    // The search delivers a general processor, and only some of them have slots for external data.
    // The cast finds that out, and the pointer then serves as the holder for the new script
    // object.
    auto* holder = dynamic_cast<ProcessorWithExternalData*> (found);

    if (holder == nullptr)
        return juce::var::undefined();

    // The position in this list is cast to the enum below, so the order must be that of DataType:
    // "AudioFile" is 2 and "DisplayBuffer" 4. "FilterCoefficients" has to stay to keep the last
    // one in place, although no script object exists for it. The names are compared exactly, with
    // upper and lower case.
    static const juce::StringArray typeNames { "Table", "SliderPack", "AudioFile", "FilterCoefficients", "DisplayBuffer" };
    const auto typeIndex = typeNames.indexOf (dataType);

    if (typeIndex < 0)
    {
        lastDataReferenceReport = "Illegal data type. Must be Table, SliderPack, AudioFile or DisplayBuffer";
        return juce::var::undefined();
    }

    const auto t = (DataType) typeIndex;

    // Valid indexes run from 0 to one below the number of slots the module has for this type: with
    // two tables, 0 and 1 pass while -1 and 2 answer undefined. The check needs the type, so it
    // follows the name lookup.
    if (! juce::isPositiveAndBelow (index, holder->getNumDataObjects (t)))
        return juce::var::undefined();

    auto* owner = getScriptProcessor();

    switch (t)
    {
        case DataType::Table:           return juce::var (new ScriptingObjects::ScriptTableData (owner, index, holder));
        case DataType::SliderPack:      return juce::var (new ScriptingObjects::ScriptSliderPackData (owner, index, holder));
        case DataType::AudioFile:       return juce::var (new ScriptingObjects::ScriptAudioFile (owner, index, holder));
        case DataType::DisplayBuffer:   return juce::var (new ScriptingObjects::ScriptRingBuffer (owner, index, holder));
        // Reached with the name "FilterCoefficients", which passes the list above. A type added to
        // the enum later ends here too until it gets a case and a name of its own.
        case DataType::FilterCoefficients:
        case DataType::numDataTypes:
        default:                        return juce::var::undefined();
    }
}

} // namespace ScriptingApi
} // namespace orvo
