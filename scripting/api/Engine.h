#pragma once

#include "language/interpreter/ScriptingObject.h"

#include <atomic>
#include <functional>
#include <memory>

namespace orvo
{
class AudioRendererBase;
class GlobalSettingManager;

namespace ScriptingApi
{
class Message;

/** The script's "Engine" object: the instrument's global values, unit conversions for tempo,
    time, level and pitch, and a few global services (undo, compression, regular expressions,
    sorting with a script function).

    It reaches the instrument through its owner's main controller; without one (a script run by
    a tool) the queries answer neutral values and the setters do nothing.
*/
class Engine  : public ConstScriptingObject
{
public:
    Engine (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~Engine() override;

    juce::Identifier getObjectName() const override;

    //==============================================================================
    MainController* getMainController() const;
    GlobalSettingManager* getGlobalSettingManager() const;
    OrvoJavascriptEngine* getScriptEngine() const          { return scriptEngine.get(); }

    /** Checks the project's sample references (a missing sample shows the overlay), then has
        the kill-state handler kill the main chain's voices and, on the sample-loading thread,
        reload the sample map of every sampler. Reads files and allocates: an audio thread (a
        MIDI callback) is refused without effect.
    */
    static void reloadAllSamples (MainController* mc);

    /** Whether "openWebsite" opens the address: a well-formed http or https address with a
        domain; anything else (files, other schemes, plain text) is left alone.
    */
    static bool isOpenableWebsite (const juce::URL& url);

    /** The main synth chain's sample rate; 0 before the instrument is prepared. */
    double getSampleRate() const;

    /** The controller's tempo; 120 when there is none above 0. */
    double getHostBpm() const;

    //==============================================================================
    /** The object as one line of JSON, zstd-compressed at level 19 without dictionary, as JUCE's
        Base64 text of the frame. Throws the script error text for a value that holds itself
        or is nested too deep.
    */
    static juce::String compressJSON (const juce::var& object);

    /** The inverse of compressJSON(); void for a text that does not decode, expand and parse. */
    static juce::var uncompressJSON (const juce::String& b64);

    /** The value tree in the Base64 text (plain or zstd-compressed) as XML text; empty when no
        tree results.
    */
    static juce::String decodeBase64ValueTree (const juce::String& b64);

    /** JUCE's note name with sharps, middle C (60) in octave 3; empty outside 0..127. */
    static juce::String getMidiNoteName (int midiNumber);

    /** Sorts the array in place with a script comparison function; false when the first value
        is no array or the second can't be called.
    */
    bool sortWithFunction (const juce::var& arrayToSort, const juce::var& sortFunction);

    /** Every match of the expression after the previous one, each followed by its groups;
        undefined when nothing matches or the expression is invalid.
    */
    static juce::var getRegexMatches (const juce::String& text, const juce::String& regex);
    static bool matchesRegex (const juce::String& text, const juce::String& regex);

    /** At most this many matches are collected. */
    static constexpr int maxRegexMatches = 99999;

    /** Copies the ".preset" files among the file objects (one or an array) into the folder
        "Imported Presets" of the preset folder, each under a name not yet taken there. The
        object has "count" and "firstPreset" (the first copy's path as loadUserPreset takes it).
    */
    static juce::var importUserPresetFiles (const juce::File& presetFolder, const juce::var& files);

    /** The description an undo step carries when a script's own transaction made it: undo and
        redo of such a step run at once instead of on the message thread.
    */
    static constexpr const char* scriptTransactionName = "%SCRIPT_TRANSACTION%";

    void undo();
    void redo();

    /** Wraps the function and the this-object into an undoable action and performs it on the
        controller's undo manager; false without a controller.
    */
    bool performUndoAction (const juce::var& thisObject, const juce::var& undoAction);

    /** Plays script buffers (one, or a list of one or two of equal length) through the
        instrument (mode 0) or straight to the output (mode 1); the callback hears
        (isPlaying, progress). A rate that is not finite, not above 0 or above 768 kHz is
        replaced by the engine's.
    */
    void playBuffer (const juce::var& bufferData, const juce::var& callback, double fileSampleRate, int previewMode);

    class PreviewHandler;

    /** Shows the engine's modal message window with the text beside the icon of the type,
        posted to the message thread; returns at once and reports nothing back.
    */
    void showMessageBox (const juce::String& title, const juce::String& markdownMessage, int type);

    /** Asks a yes/no question in a modal window on the message thread; the callback hears
        the answer (true for OK) later, as a callback job of the script.
    */
    void showYesNoWindow (const juce::String& title, const juce::String& markdownMessage, const juce::var& callback);

    /** Starts an offline render of the events of a list of message holders; the callback
        hears an object with "channels", "finished" and "progress". The new render replaces
        (and stops) the previous one. Events past AudioRendererBase::maxRenderSeconds start
        nothing and raise a script error.

        A render is built on the heap and replacing one waits for its thread, so a MIDI
        callback on the audio thread (or on a render's own thread) is refused: the running
        render is left alone and renderAudioRefusal goes to the error target from the message
        thread, once for all the refusals made between two of its polls.
    */
    void renderAudio (const juce::var& eventList, const juce::var& finishCallback);

    static constexpr const char* renderAudioRefusal = "renderAudio can't be run on the audio thread";

    /** Receives the refusals that are made where no text may be built; JUCE's logger without
        one.
    */
    void setErrorTarget (std::function<void (const juce::String&)> target)  { errorTarget = std::move (target); }

    /** The running or last render, none before the first renderAudio(). */
    AudioRendererBase* getAudioRenderer() const noexcept        { return audioRenderer.get(); }

    /** Makes a script broadcaster from the value that defines its arguments; the scripting
        layer that owns the broadcasters installs it.
    */
    using BroadcasterFactory = std::function<juce::var (ScriptEngineOwner*, OrvoJavascriptEngine*, const juce::var&)>;

    /** What "createBroadcaster" calls; without one it answers undefined. */
    void setBroadcasterFactory (BroadcasterFactory f)                  { broadcasterFactory = std::move (f); }

    /** Makes the script modulation matrix for a container id; the layer that owns it installs it. */
    using ModulationMatrixFactory = std::function<juce::var (ScriptEngineOwner*, OrvoJavascriptEngine*, const juce::String&)>;

    /** What "createModulationMatrix" calls; without one it answers undefined. */
    void setModulationMatrixFactory (ModulationMatrixFactory f)        { modulationMatrixFactory = std::move (f); }

    /** The MIDI script's Message object: inside a MIDI callback "getUptime" is the time of the
        event it handles, not of the block's start.
    */
    void setMessage (Message* m);

    /** The controller's uptime in seconds; inside a MIDI callback on the audio thread plus the
        handled event's timestamp at the engine's sample rate. Allocates nothing.
    */
    double getUptime() const noexcept;

    /** What "createGlobalScriptLookAndFeel" calls; the interface scripting installs it. */
    void setGlobalLookAndFeelFactory (std::function<juce::var()> f)     { globalLookAndFeelFactory = std::move (f); }

    //==============================================================================
    /** A new data object ("Table", "SliderPackData", "AudioFile" or "DisplayBuffer", by the
        type name "Table", "SliderPack", "AudioFile" or "DisplayBuffer") on the data of the
        module with that id; undefined when the module, the type or the object at the index is
        missing, and for "FilterCoefficients".
    */
    juce::var getComplexDataReference (const juce::String& dataType, const juce::String& moduleId, int index) const;

    /** The network of that id of the DSP-network holder with that processor id; undefined, with
        the report "Can't find DSP network with given ID", when there is none.
    */
    juce::var getDspNetworkReference (const juce::String& processorId, const juce::String& networkId) const;

    /** The text of the last failed data or network reference lookup, empty when none failed. */
    juce::String getLastDataReferenceReport() const                     { return lastDataReferenceReport; }

private:
    /** A refusal's text to the error target, or to the log without one. Message thread. */
    void reportToErrorTarget (const juce::String& text) const;

    juce::WeakReference<OrvoJavascriptEngine> scriptEngine;
    std::function<juce::var()> globalLookAndFeelFactory;
    BroadcasterFactory broadcasterFactory;
    ModulationMatrixFactory modulationMatrixFactory;
    juce::ReferenceCountedObjectPtr<Message> message;
    std::unique_ptr<PreviewHandler> previewHandler;
    std::unique_ptr<AudioRendererBase> audioRenderer;
    mutable juce::String lastDataReferenceReport;
    std::function<void (const juce::String&)> errorTarget;

    /** Hands a refusal made on the audio thread to the error target on the message thread. */
    struct AudioThreadReporter;
    std::atomic<const char*> pendingAudioThreadReport { nullptr };

    // Declared last: its polls stop before the members they read go.
    std::unique_ptr<AudioThreadReporter> audioThreadReporter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Engine)
};

} // namespace ScriptingApi
} // namespace orvo
