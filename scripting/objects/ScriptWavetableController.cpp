/*
 * Drives a wavetable synth from script calls and carries its errors back to the script. A call
 * first gets the synth through getSynthOrReport, which refuses audio threads and modules of
 * another type, then turns its var arguments into options, audio or processing steps and hands
 * them to the synth. The exports check source and target before they delete an existing file.
 * Errors run the other way: the synth calls handleErrorMessage, which copies the script function
 * under callbackLock and posts it to the message loop. The last report has its own lock,
 * independent of that one.
 */
#include "scripting/objects/ScriptWavetableController.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/project/pools/PooledFileReference.h"
#include "language/interpreter/builtins/MathClass.h"
#include "scripting/objects/ProcessorHandle.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/objects/WavetableExport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

// Named, not anonymous: the area compiles its files as one unit.
namespace wavetable_controller_helpers
{
    ScriptWavetableController& controller (ApiClass* a)    { return *static_cast<ScriptWavetableController*> (a); }

    // Called from the constructor's initialiser list, where the owner may still be null.
    MainController* controllerOf (ScriptEngineOwner* owner)
    {
        return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    }

    /** A file object's file, or the file of an absolute path; none for anything else. */
    juce::File fileOf (const juce::var& value)
    {
        if (auto* f = ScriptFile::getFileOf (value))
            return *f;

        // Tested before the File is built, because juce::File expects absolute paths. A relative
        // "out.wav" therefore ends as the empty file, which the exports treat as no target.
        if (value.isString() && juce::File::isAbsolutePath (value.toString()))
            return juce::File (value.toString());

        return {};
    }

    /** The first module with the id below the main synth chain. */
    Processor* findModule (MainController* mc, const juce::String& id)
    {
        if (mc == nullptr || id.isEmpty())
            return nullptr;

        ProcessorIterator<Processor> it (Processor::getMainSynthChainAsProcessor (mc));

        // Where several modules share an id, the first one the iterator meets wins.
        while (auto* p = it.next())
            if (p->getId() == id)
                return p;

        return nullptr;
    }
}

namespace wtch = wavetable_controller_helpers;

namespace wavetable_controller_ids
{
    const juce::Identifier type ("Type");
    const juce::Identifier tableProcessor ("TableProcessor");
    const juce::Identifier tableIndex ("TableIndex");

    // Metadata keys that JUCE's WAV writer looks up to store a sample loop, so the spelling has to
    // stay exact.
    constexpr const char* loopStart = "Loop0Start";
    constexpr const char* loopEnd = "Loop0End";
    constexpr const char* numSampleLoops = "NumSampleLoops";
}

//==============================================================================
ScriptWavetableController::ScriptWavetableController (ScriptEngineOwner* owner, OrvoJavascriptEngine* e, Processor* module)
    : ConstScriptingObject (owner, 0),
      ControlledObject (wtch::controllerOf (owner)),
      engine (e),
      errorCallback (owner, e, juce::var(), 1),
      synth (dynamic_cast<WavetableSynth*> (module))
{
    addFunction0 ("getResynthesisOptions", [] (ApiClass* a) -> juce::var { return wtch::controller (a).getResynthesisOptions(); });
    addFunction1 ("setResynthesisOptions", [] (ApiClass* a, juce::var o) -> juce::var { wtch::controller (a).setResynthesisOptions (o); return juce::var::undefined(); });
    addFunction0 ("resynthesise", [] (ApiClass* a) -> juce::var { wtch::controller (a).resynthesise(); return juce::var::undefined(); });
    addFunction1 ("saveAsVwt", [] (ApiClass* a, juce::var f) -> juce::var { wtch::controller (a).saveAsVwt (f); return juce::var::undefined(); });
    addFunction1 ("saveAsAudioFile", [] (ApiClass* a, juce::var f) -> juce::var { wtch::controller (a).saveAsAudioFile (f); return juce::var::undefined(); });
    addFunction2 ("setEnableResynthesisCache", [] (ApiClass* a, juce::var folder, juce::var clear) -> juce::var
    {
        wtch::controller (a).setEnableResynthesisCache (folder, (bool) clear);
        return juce::var::undefined();
    });
    addFunction1 ("setErrorHandler", [] (ApiClass* a, juce::var f) -> juce::var { wtch::controller (a).setErrorHandler (f); return juce::var::undefined(); });
    addFunction3 ("loadData", [] (ApiClass* a, juce::var data, juce::var rate, juce::var loop) -> juce::var
    {
        wtch::controller (a).loadData (data, (double) rate, loop);
        return juce::var::undefined();
    });
    addFunction1 ("setPostFXProcessors", [] (ApiClass* a, juce::var data) -> juce::var { wtch::controller (a).setPostFXProcessors (data); return juce::var::undefined(); });
}

ScriptWavetableController::~ScriptWavetableController()
{
    // The loading thread may be about to report to this controller: it reports under the
    // synth's settings lock, which this takes to remove the controller first.
    if (auto* s = dynamic_cast<WavetableSynth*> (synth.get()))
        s->removeResynthesisErrorHandler (this);

    {
        // handleErrorMessage copies the callback under the same lock, so it can't be cleared
        // halfway through a copy.
        const juce::ScopedLock sl (callbackLock);
        errorCallback.clear();
    }

    // From here on weak references to this handler read as null. It is done in this destructor
    // body because the members are destroyed right after it.
    WeakErrorHandler::masterReference.clear();
}

juce::Identifier ScriptWavetableController::getObjectName() const
{
    static const juce::Identifier id ("WavetableController");
    return id;
}

//==============================================================================
bool ScriptWavetableController::isCalledFromAudioThread() const
{
    // Two tests, as either may know the thread: the script processor first, then the kill state
    // handler, which also tells the thread of an audio export. Without a main controller the
    // second test is left out and the caller counts as not on an audio thread.
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return true;

    // The cast is needed because this method is const and getMainController is called on a
    // non-const object.
    auto* mc = const_cast<ScriptWavetableController*> (this)->getMainController();

    if (mc == nullptr)
        return false;

    const auto thread = mc->getKillStateHandler().getCurrentThread();
    return thread == MainController::KillStateHandler::AudioThread || thread == MainController::KillStateHandler::AudioExportThread;
}

// The gate of the calls that use the synth. The thread test comes first, so an audio thread
// neither takes reportLock nor assigns a string. Null thus means a refused thread, a deleted
// module or a module of another type, and only the last two are reported. With shouldReport false,
// lastReport keeps its text.
WavetableSynth* ScriptWavetableController::getSynthOrReport (bool shouldReport) const
{
    if (isCalledFromAudioThread())
        return nullptr;

    auto* s = dynamic_cast<WavetableSynth*> (synth.get());

    if (s == nullptr && shouldReport)
    {
        const juce::ScopedLock sl (reportLock);
        lastReport = noWavetableSynth;
    }

    return s;
}

juce::String ScriptWavetableController::getLastReport() const
{
    const juce::ScopedLock sl (reportLock);
    return lastReport;
}

// Returns the empty file for "no target", which both exports check before they delete anything.
// The target itself needn't exist yet.
juce::File ScriptWavetableController::getExportTarget (const juce::var& value) const
{
    const auto f = wtch::fileOf (value);

    // Deleting a folder that a script named by mistake would take its contents along.
    if (f == juce::File() || f.isDirectory())
        return {};

    return f;
}

//==============================================================================
juce::var ScriptWavetableController::getResynthesisOptions() const
{
    auto* s = getSynthOrReport();
    return s != nullptr ? s->getResynthesisOptions().toJSON() : juce::var::undefined();
}

void ScriptWavetableController::setResynthesisOptions (const juce::var& optionData)
{
    if (auto* s = getSynthOrReport())
    {
        ResynthesisOptions options;
        options.fromJSON (optionData);
        // Set after fromJSON so that this object is the handler whatever the script passed. The
        // destructor undoes the registration.
        options.errorHandler = this;
        s->setResynthesisOptions (options);
    }
}

void ScriptWavetableController::resynthesise()
{
    if (auto* s = getSynthOrReport())
        s->setBankIndex (s->getBankIndex(), false);
}

void ScriptWavetableController::saveAsVwt (const juce::var& outputFile)
{
    auto* s = getSynthOrReport();

    // Only a file object is accepted here; a path string is refused, although getExportTarget
    // would resolve one.
    if (s == nullptr || ScriptFile::getFileOf (outputFile) == nullptr)
        return;

    const auto data = s->getCurrentWavetableData();
    const auto target = getExportTarget (outputFile);

    // Checked before the deletion below, so a failed precondition leaves an existing file as it
    // was.
    if (! data.isValid() || data.getNumChildren() == 0 || target == juce::File())
        return;

    // A FileOutputStream on an existing file continues at its end, so without this the new tree
    // would be appended to the old one.
    target.deleteFile();
    target.getParentDirectory().createDirectory();

    juce::FileOutputStream output (target, exportBufferSize);

    if (output.openedOk())
        data.writeToStream (output);
}

void ScriptWavetableController::saveAsAudioFile (const juce::var& outputFile)
{
    auto* s = getSynthOrReport (false);

    if (s == nullptr)
        return;

    const auto target = getExportTarget (outputFile);

    if (target == juce::File())
        return;

    // Sound and buffer both come from set 0, so the loop length below fits the samples that are
    // written.
    const auto sound = s->getWavetableSoundForDisplay (0);
    const auto buffer = WavetableExport::getWavetableAsBuffer (s, 0);

    // No wavetable: the target is left as it is.
    if (sound == nullptr || buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return;

    // Needed for the same reason as in saveAsVwt: the stream would append to an old file. It
    // happens only once there is audio to write.
    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target, exportBufferSize);

    if (! stream->openedOk())
        return;

    juce::StringPairArray metadata;
    namespace ids = wavetable_controller_ids;
    metadata.set (ids::loopStart, "0");
    // The loop end is the last sample inside the loop, not the one after it: a table of 2048
    // samples gives 0 to 2047.
    metadata.set (ids::loopEnd, juce::String (sound->getTableSize() - 1));
    metadata.set (ids::numSampleLoops, "1");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), exportSampleRate,
                                                                          (unsigned int) buffer.getNumChannels(),
                                                                          exportBitDepth, metadata, 0));

    // The writer takes the stream only when it is created successfully. Until this test has
    // passed, the unique_ptr must keep it, or a failure would leak the stream and leave the file
    // open.
    if (writer == nullptr)
        return;

    stream.release();   // the writer owns it now
    // The writer completes the WAV header when it is destroyed at the end of this method.
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

void ScriptWavetableController::setEnableResynthesisCache (const juce::var& cacheDirectory, bool clearCache)
{
    // An argument that names no file is passed on as the empty file rather than refused, since
    // that is how a script turns the cache off.
    if (auto* s = getSynthOrReport())
        s->setResynthesisCacheDirectory (wtch::fileOf (cacheDirectory), clearCache);
}

void ScriptWavetableController::setErrorHandler (const juce::var& callback)
{
    // Leaving here keeps the function set earlier, so passing undefined doesn't remove it.
    if (isCalledFromAudioThread() || dynamic_cast<WeakCallbackHolder::CallableObject*> (callback.getObject()) == nullptr)
        return;

    // Built and refreshed before the lock is taken, so a thread that reports an error waits only
    // for the move.
    WeakCallbackHolder newCallback (getScriptProcessor(), this, engine.get(), callback, 1);
    newCallback.refreshFunction();

    const juce::ScopedLock sl (callbackLock);
    errorCallback = std::move (newCallback);
}

// Refuses whatever isn't an array of exactly two numbers with the empty range. The start wins over
// a smaller end: [100, 50] gives (100, 100), and [10.9, 500] gives (10, 500).
juce::Range<int> ScriptWavetableController::toLoopRange (const juce::var& loopRange)
{
    const auto* list = loopRange.getArray();

    if (list == nullptr || list->size() != 2)
        return {};

    // A var would also convert strings and bools to a number, so the types are tested explicitly.
    const auto isNumber = [] (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); };

    if (! isNumber (list->getReference (0)) || ! isNumber (list->getReference (1)))
        return {};

    // Bounded first: converting an infinite or huge double to int is undefined.
    const auto toInt = [] (const juce::var& v)
    {
        const auto d = (double) v;
        // NaN and infinity become 0; anything else is held within 2.0e9 either way, which an int
        // can hold, and then loses its fraction.
        return std::isfinite (d) ? (int) juce::jlimit (-2.0e9, 2.0e9, d) : 0;
    };

    const auto start = toInt (list->getReference (0));
    return { start, juce::jmax (start, toInt (list->getReference (1))) };
}

// Takes one of two ways. A file object is handed to the synth's audio file as a reference string,
// and sampleRate and loopRange go unused. Buffers are checked and copied into one multichannel
// buffer, which is loaded with both. Each refusal happens before loadBuffer is called, so the
// synth's audio file isn't touched.
void ScriptWavetableController::loadData (const juce::var& bufferOrFile, double sampleRate, const juce::var& loopRange)
{
    auto* s = getSynthOrReport();

    if (s == nullptr)
        return;

    if (auto* f = ScriptFile::getFileOf (bufferOrFile))
    {
        const PooledFileReference reference (s->getMainController(), f->getFullPathName(), FileHandlerBase::AudioFiles);
        s->getAudioFile().fromBase64String (reference.getReferenceString());
        return;
    }

    juce::Array<juce::VariantBuffer*> channels;

    if (auto* single = dynamic_cast<juce::VariantBuffer*> (bufferOrFile.getObject()))
    {
        // A single buffer is handled as a list of one, giving mono audio.
        channels.add (single);
    }
    else if (auto* list = bufferOrFile.getArray())
    {
        for (const auto& v : *list)
        {
            // A list with anything but buffers has no channel layout: it is refused whole.
            auto* b = dynamic_cast<juce::VariantBuffer*> (v.getObject());

            if (b == nullptr)
                return;

            channels.add (b);
        }
    }

    // Reached for an empty array and for a value that is neither a buffer nor an array.
    if (channels.isEmpty())
        return;

    const auto numSamples = channels.getFirst()->buffer.getNumSamples();

    // The copy below reads numSamples from every channel, so a shorter buffer would be read past
    // its end.
    for (auto* c : channels)
        if (c->buffer.getNumSamples() != numSamples)
            return;

    // The rate reaches the resynthesis and the encoder of its cached result, which can't take
    // a rate that is not a number, infinite, not positive or beyond any audio rate.
    if (! (sampleRate > 0.0 && sampleRate <= maxLoadSampleRate))
        return;

    // The samples are copied, so the synth is never given the script's own buffers, which the
    // script may go on changing.
    juce::AudioSampleBuffer audio (channels.size(), numSamples);

    for (int i = 0; i < channels.size(); ++i)
        audio.copyFrom (i, 0, channels[i]->buffer, 0, 0, numSamples);

    s->getAudioFile().loadBuffer (audio, sampleRate, toLoopRange (loopRange));
}

// Starts from a default step and overrides what the element supplies, so missing keys keep their
// defaults.
WavetablePostFXProcessor ScriptWavetableController::createPostFXProcessor (const juce::var& data, MainController* mc)
{
    namespace ids = wavetable_controller_ids;
    WavetablePostFXProcessor step;

    const auto r = OrvoJavascriptEngine::RootObject::MathClass::Range::fromVar (data);
    step.range.start = r.start;
    step.range.end = r.end;
    step.range.interval = r.interval;
    step.range.skew = r.skew;
    step.range.inverted = r.inverted;

    const auto type = WavetablePostFXProcessor::getTypeNames().indexOf (data.getProperty (ids::type, "").toString());

    // indexOf gives -1 for a missing or unknown name, and the default type then stays.
    if (type >= 0)
        step.type = type;

    // Must follow the choice of the type, since the function is picked by it.
    step.function = WavetablePostFXProcessor::getFunction (step.type);
    step.tableProcessorId = data.getProperty (ids::tableProcessor, step.tableProcessorId).toString();
    step.tableIndex = (int) data.getProperty (ids::tableIndex, step.tableIndex);

    // An index of -1 stands for no table, and without a processor id there is nothing to search.
    // In both cases, and when no module has that id, the step keeps its default owner and table.
    if (step.tableIndex != -1 && step.tableProcessorId.isNotEmpty())
    {
        if (auto* module = wtch::findModule (mc, step.tableProcessorId))
        {
            step.tableOwner = module;
            step.table = WavetablePostFXProcessor::findTable (module, step.tableIndex);
        }
    }

    return step;
}

void ScriptWavetableController::setPostFXProcessors (const juce::var& postFXData)
{
    auto* s = getSynthOrReport();

    if (s == nullptr)
        return;

    std::vector<WavetablePostFXProcessor> steps;

    // Anything but an array leaves the list empty, and the synth still receives it, so such a call
    // hands over a chain without steps.
    if (auto* list = postFXData.getArray())
        for (const auto& element : *list)
            steps.push_back (createPostFXProcessor (element, s->getMainController()));

    s->setPostFXProcessors (std::move (steps));
}

//==============================================================================
void ScriptWavetableController::handleErrorMessage (const juce::String& message)
{
    // Stays null unless there is a function to call. The shared pointer lets the posted lambda own
    // the copy for as long as the message waits.
    std::shared_ptr<WeakCallbackHolder> callback;

    {
        const juce::ScopedLock sl (callbackLock);

        // Copied under the lock because setErrorHandler may replace the callback on another
        // thread. The block ends before the message is posted, so callbackLock isn't held then.
        if (errorCallback.isCallable() && errorCallback.getEngine() != nullptr)
            callback = std::make_shared<WeakCallbackHolder> (errorCallback);
    }

    if (callback == nullptr)
        return;

    // The synth reports under its settings lock, which a script takes inside the script lock
    // (setResynthesisOptions). Called from here, the function would run at once where the
    // audio is stopped and take the script lock under the settings lock, the other way round:
    // it is handed on from the message loop instead, once the report has left the lock. The
    // copy needs nothing of this controller, which may be gone by then.
    juce::MessageManager::callAsync ([callback, message] { callback->call ({ juce::var (message) }); });
}

} // namespace ScriptingObjects
} // namespace orvo
