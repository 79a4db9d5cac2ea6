#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/modules/routing/WeakErrorHandler.h"
#include "engine/modules/synths/wavetable/WavetablePostFXProcessor.h"
#include "engine/processors/base/Processor.h"
#include "language/interpreter/ScriptingObject.h"
#include "language/interpreter/WeakCallbackHolder.h"

namespace orvo
{

class WavetableSynth;

namespace ScriptingObjects
{

/** The script's "WavetableController" (Synth.getWavetableController()): feeds a wavetable
    synthesiser audio to resynthesise (a file or script buffers), sets its resynthesis
    options, its chain of post-processing steps and its cache folder, hears resynthesis errors
    in a script function and exports the current wavetable as a ".vwt" file or a WAV file.

    The synth is held weakly; options, steps, cache and tables live in the synth. Without a
    wavetable synth every call reports "No wavetable synth" (a report the script never sees
    as an error) and does nothing.

    Threads: every call reads files, builds values or replaces tables, so a MIDI callback on
    the audio thread gets the neutral result at once, without a report. Resynthesis errors
    arrive on the sample-loading thread (or the message thread, with the audio stopped) and
    reach the script through the message loop.
*/
class ScriptWavetableController  : public ConstScriptingObject,
                                   public ControlledObject,
                                   public WeakErrorHandler
{
public:
    static constexpr const char* noWavetableSynth = "No wavetable synth";

    /** The buffer of the file streams that write the exports. */
    static constexpr int exportBufferSize = 16384;

    /** The sample rate and bit depth of the WAV export. */
    static constexpr double exportSampleRate = 48000.0;
    static constexpr int exportBitDepth = 24;

    /** Any module (or none): a module that is no wavetable synth gives a controller whose
        calls do nothing.
    */
    ScriptWavetableController (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, Processor* module);
    ~ScriptWavetableController() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return synth != nullptr; }
    bool objectDeleted() const override                 { return synth == nullptr; }

    //==============================================================================
    /** The synth's options as their JSON object; undefined without a synth. */
    juce::var getResynthesisOptions() const;

    /** The defaults with the keys of the object on top (not the synth's previous values);
        this controller hears the errors of resynthesis with them.
    */
    void setResynthesisOptions (const juce::var& optionData);

    /** Rebuilds the sets from the audio file when that is the synth's source. */
    void resynthesise();

    /** Writes the current wavetable tree as a ".vwt" file to a file object. */
    void saveAsVwt (const juce::var& outputFile);

    /** Writes the first set's tables one after another as a 48 kHz, 24-bit WAV file whose
        loop marks the first cycle; a file object or an absolute path. Nothing without tables.
    */
    void saveAsAudioFile (const juce::var& outputFile);

    /** The folder keeps resynthesis results; with clearCache its ".tmp" files (not those in
        subfolders) are deleted. An unusable argument switches the cache off.
    */
    void setEnableResynthesisCache (const juce::var& cacheDirectory, bool clearCache);

    /** A callable object becomes the function that hears resynthesis errors (one argument);
        anything else keeps the previous one.
    */
    void setErrorHandler (const juce::var& errorCallback);

    /** A file object, a buffer or an array of equally long buffers (one per channel) becomes
        the synth's audio file, which the synth then resynthesises. The loop range is
        (first, max (first, second)) of a two-number array, else (0, 0). Buffers with a
        sample rate that is not a positive number up to maxLoadSampleRate are refused.
    */
    void loadData (const juce::var& bufferOrFile, double sampleRate, const juce::var& loopRange);

    /** The highest sample rate loadData takes for buffers; above every audio interface's. */
    static constexpr double maxLoadSampleRate = 1.0e6;

    /** Every element of the array becomes one post-processing step; the synth rebuilds its
        sets through the new steps.
    */
    void setPostFXProcessors (const juce::var& postFXData);

    /** The loop range of loadData's third argument. */
    static juce::Range<int> toLoopRange (const juce::var& loopRange);

    //==============================================================================
    /** Hands the error function with the text to the message loop, which queues it on the
        script thread pool, while function and engine exist. Any thread; never runs script
        code itself, as it is called under the synth's settings lock.
    */
    void handleErrorMessage (const juce::String& message) override;

    /** The text of the last report, empty when none was made. Only tools and tests read it. */
    juce::String getLastReport() const;

    /** The step one element of the post-processing array describes; table processors are
        looked up below the main controller's synth chain.
    */
    static WavetablePostFXProcessor createPostFXProcessor (const juce::var& data, MainController* mc);

private:
    bool isCalledFromAudioThread() const;

    /** The synth, or none after the report (no report on the audio thread). */
    WavetableSynth* getSynthOrReport (bool shouldReport = true) const;

    /** A writable file for an export: a file object's or an absolute path's, never a folder. */
    juce::File getExportTarget (const juce::var& value) const;

    juce::WeakReference<OrvoJavascriptEngine> engine;

    juce::CriticalSection callbackLock;
    WeakCallbackHolder errorCallback;

    juce::WeakReference<Processor> synth;

    mutable juce::CriticalSection reportLock;
    mutable juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptWavetableController)
};

} // namespace ScriptingObjects
} // namespace orvo
