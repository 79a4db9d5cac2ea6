#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/components/DebugValueViewer.h"
#include "scripting/components/ScriptComponentEditBroadcaster.h"
#include "scripting/components/ScriptedLookAndFeel.h"

#include "engine/foundation/helpers/DeviceType.h"
#include "lattix/core/NetworkHolder.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetStateManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/project/files/FileHandlerBase.h"
#include "language/interpreter/parser/ScriptParser.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/ScriptSourceFiles.h"
#include "scripting/processors/JavascriptThreadPool.h"

namespace orvo
{

namespace
{
    /** The script lock for work on the message thread that may not go without it. The typed
        lock comes first: its wait lets a script thread that holds the script lock and asks
        for the message thread give up. Where the typed lock is refused (an out-of-order
        request) the plain lock is taken as before.
    */
    class ScopedScriptLockForCleanup
    {
    public:
        // Destructors come this way: the wait is never given up.
        explicit ScopedScriptLockForCleanup (MainController* mc)
            : typed (mc, LockHelpers::ScriptLock, true, LockHelpers::ScopedTypeLock::IfCalledObjectGoes::wait)
        {
            if (! typed.holdsLock() && ! mc->getKillStateHandler().isLockedByCurrentThread (LockHelpers::ScriptLock))
                plain.emplace (mc->getLockForType (LockHelpers::ScriptLock));
        }

    private:
        const LockHelpers::ScopedTypeLock typed;
        std::optional<LockHelpers::ScopedSectionLock> plain;

        JUCE_DECLARE_NON_COPYABLE (ScopedScriptLockForCleanup)
    };
}

namespace
{
constexpr int errorIcon = 3;
constexpr int questionIcon = 1;
constexpr int externalFileChange = 4;

const juce::Identifier globalsId ("Globals");

/** Whether the text holds code beyond the empty text (white space aside). */
bool holdsCode (const juce::String& text, const juce::String& emptyText)
{
    if (text.containsNonWhitespaceChars() == false)
        return false;

    const auto strip = [] (const juce::String& s) { return s.removeCharacters (" \t\n\r"); };
    return strip (text) != strip (emptyText);
}
}

//==============================================================================
JavascriptProcessor::SnippetDocument::SnippetDocument (const juce::Identifier& name, const juce::String& parameterString)
    : callbackName (name)
{
    parameters = juce::StringArray::fromTokens (parameterString, " ", "");
    parameters.removeEmptyStrings();
    numArgs = parameters.size();

    if (callbackName.toString() != "onInit")
        emptyText << "function " << callbackName.toString() << "(" << parameters.joinIntoString (", ") << ")\n"
                  << "{\n" << "\t\n" << "}\n";

    emptyText << " ";

    replaceAllContent (emptyText);
    clearUndoHistory();
}

JavascriptProcessor::SnippetDocument::~SnippetDocument()
{
    notifier.cancelPendingUpdate();
    const juce::SpinLock::ScopedLockType sl (pendingLock);
    pendingNewContent = {};
}

juce::String JavascriptProcessor::SnippetDocument::getContentText() const
{
    const juce::SpinLock::ScopedLockType sl (pendingLock);

    if (pendingNewContent.isNotEmpty())
        return pendingNewContent;

    return getAllContent();
}

void JavascriptProcessor::SnippetDocument::checkIfScriptActive()
{
    active = holdsCode (getContentText(), emptyText);
}

juce::String JavascriptProcessor::SnippetDocument::getSnippetText() const
{
    if (! active)
        return emptyText;

    return getContentText();
}

void JavascriptProcessor::SnippetDocument::replaceContentAsync (const juce::String& s)
{
    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        pendingNewContent = s;
    }

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
         && juce::MessageManager::getInstance()->isThisTheMessageThread())
        notifier.handleUpdateNowIfNeeded();
    else
        triggerNotifier();
}

void JavascriptProcessor::SnippetDocument::replaceContent (const juce::String& s)
{
    replaceContentAsync (s);
    checkIfScriptActive();
}

void JavascriptProcessor::SnippetDocument::Notifier::handleAsyncUpdate()
{
    juce::String text;

    {
        const juce::SpinLock::ScopedLockType sl (doc.pendingLock);
        text = doc.pendingNewContent;
    }

    doc.replaceAllContent (text);
    doc.clearUndoHistory();

    const juce::SpinLock::ScopedLockType sl (doc.pendingLock);

    if (doc.pendingNewContent == text)
        doc.pendingNewContent = {};
}

//==============================================================================
JavascriptProcessor::JavascriptProcessor (MainController* mc)
    : FileChangeListener (mc),
      ProcessorWithDynamicExternalData (mc),
      mainController (mc),
      scriptEngine (std::make_unique<OrvoJavascriptEngine>()),
      callStackEnabled (mc != nullptr && mc->isCallStackEnabled())
{
    // Jobs for the processor take weak references to it on several threads at once; JUCE makes
    // their shared pointer on first use, which must therefore happen here.
    masterReference.getSharedPointer (this);

    juce::ValueTree desktop (ScriptingApi::Content::contentPropertiesId);
    desktop.setProperty (deviceTypeId, DeviceType::getName (DeviceType::Desktop), nullptr);
    allInterfaceData.appendChild (desktop, nullptr);

    // The pool is made here, off the audio thread, so that the audio thread only finds it.
    JavascriptThreadPool::getOrCreate (mc);
}

JavascriptProcessor::~JavascriptProcessor()
{
    // The weak references are let go of there, under the script lock.
    cleanupEngine();
}

void JavascriptProcessor::cleanupEngine()
{
    // A module deleted without the controller's removal: a compile of it that runs ends
    // before anything goes (after that removal this returns at once).
    stopCompilingForDeletion (mainController);

    // The values' positions are registered with documents the derived processors own.
    clearInplaceValues();

    // A job that runs for this processor holds the script lock; once it is free no new one
    // can find the processor.
    if (scriptEngine != nullptr)
        scriptEngine->tellShutdownListeners();

    {
        const ScopedScriptLockForCleanup sl (mainController);
        masterReference.clear();

        if (scriptEngine != nullptr)
            scriptEngine->detachWeakReferences();
    }

    scriptEngine.reset();

    // The script thread runs deferred panel repaints through weak references under the
    // script lock: the panels go under it too, never in the middle of such a repaint.
    if (auto* holder = getContentHolder())
        if (auto* c = holder->getScriptingContent())
        {
            const ScopedScriptLockForCleanup sl (mainController);
            c->cleanJavascriptObjects();
        }
}

ProcessorWithScriptingContent* JavascriptProcessor::getContentHolder()
{
    return dynamic_cast<ProcessorWithScriptingContent*> (this);
}

ScriptingApi::Content* JavascriptProcessor::getContent()
{
    if (auto* holder = getContentHolder())
        return holder->getScriptingContent();

    return nullptr;
}

double JavascriptProcessor::getCallbackBufferTime() const
{
    if (auto* p = dynamic_cast<const Processor*> (this))
        if (p->getSampleRate() > 0.0)
            return (double) p->getBlockSize() / p->getSampleRate() * 1000.0;

    return 0.0;
}

void JavascriptProcessor::setCallStackEnabled (bool shouldBeEnabled)
{
    callStackEnabled = shouldBeEnabled;

    if (scriptEngine != nullptr)
        scriptEngine->setCallStackEnabled (shouldBeEnabled);
}

void JavascriptProcessor::reportTaskError (const juce::Result& r)
{
    if (r.wasOk())
        return;

    {
        const juce::SpinLock::ScopedLockType sl (callbackErrorLock);
        lastCallbackError = r.getErrorMessage();
    }

    errorBroadcaster.sendMessage (juce::sendNotificationAsync, r.getErrorMessage());
}

juce::Path JavascriptProcessor::createScriptIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 10.0f, 12.0f, 1.0f);
    p.setUsingNonZeroWinding (false);
    p.addRectangle (2.0f, 3.0f, 6.0f, 1.0f);
    p.addRectangle (2.0f, 6.0f, 6.0f, 1.0f);
    p.addRectangle (2.0f, 9.0f, 4.0f, 1.0f);
    return p;
}

juce::String JavascriptProcessor::getLastCallbackError() const
{
    const juce::SpinLock::ScopedLockType sl (callbackErrorLock);
    return lastCallbackError;
}

JavascriptProcessor::SnippetDocument* JavascriptProcessor::getSnippet (const juce::Identifier& id)
{
    for (int i = 0; i < getNumSnippets(); ++i)
        if (auto* s = getSnippet (i); s != nullptr && s->getCallbackName() == id)
            return s;

    return nullptr;
}

//==============================================================================
void JavascriptProcessor::compileScript (const CompileCallback& callback)
{
    // Without a callback nobody waits for the result: a later compile may supersede this one.
    if (! callback)
    {
        compileScript (ResultFunction());
        return;
    }

    compileScript ([callback] (const SnippetResult& r) { callback (r.r); });
}

void JavascriptProcessor::compileScript (const ResultFunction& f)
{
    // The new script makes its own broadcasters; those of the old one go with its engine.
    clearCallableObjects();

    // The views drop the entries of the old script before the compile replaces them.
    if (juce::MessageManager::existsAndIsCurrentThread())
        notifyComponentsCleared();

    auto* pool = JavascriptThreadPool::getOrCreate (mainController);

    if (pool != nullptr)
        pool->deactivateSleepUntilCompilation();

    auto* processor = dynamic_cast<Processor*> (this);

    if (processor == nullptr)
        return;

    const auto generation = ++compileGeneration;

    // The job reaches the processor through its own pointer, not a cast of the module: the
    // module's deletion may have begun, and then the job only reads the mark and leaves.
    auto job = [jp = this, f, generation] (Processor* p)
    {
        const ScopedCompileRun run (*jp);

        // Superseded before it ran, and nobody waits for its result: the later compile does
        // the work (a restore right after an add asks again). A module on its way out is not
        // compiled.
        if (! run.mayRun() || (! f && jp->compileGeneration.load() != generation))
            return SafeFunctionCall::OK;

        const auto result = [jp]
        {
            ApiProviderBase::Holder::ScopedDebugWriteLock sl (*jp);
            return jp->compileInternal();
        }();

        p->getMainController()->getLockFreeDispatcher().enqueueForMessageThread (p, [result, f, generation] (Dispatchable* d)
        {
            if (auto* target = dynamic_cast<JavascriptProcessor*> (d))
            {
                // A later compile reports for itself; its caller still hears of this result.
                if (target->compileGeneration.load() == generation)
                    target->runPostCompileStep (result);

                if (f)
                    f (result);
            }

            return Dispatchable::Status::OK;
        });

        return SafeFunctionCall::OK;
    };

    mainController->getKillStateHandler().killVoicesAndCall (processor, job, MainController::KillStateHandler::ScriptingThread);
}

int JavascriptProcessor::getCodeFontSize() const
{
    return mainController != nullptr ? (int) mainController->getCodeFontSize() : Holder::getCodeFontSize();
}

void JavascriptProcessor::setupApi()
{
    // The values' positions leave the watched files' documents before those go.
    clearInplaceValues();
    clearFileWatchers();
    locationBroadcaster.sendMessage (juce::sendNotificationSync, -1, juce::String());

    if (auto* c = getContent())
    {
        // The init callback of the new engine has not run: a changed() in it runs nothing.
        c->scriptEngineReplaced();

        for (int i = 0; i < c->getNumComponents(); ++i)
            c->getComponentByIndex (i)->clearCallbacks();
    }

    // A callback job on the script thread may be running in the old engine: the engines change
    // places under the script lock, and the old one goes after it is free of any job.
    auto newEngine = std::make_unique<OrvoJavascriptEngine> (getContentHolder());
    std::unique_ptr<OrvoJavascriptEngine> oldEngine;

    {
        const ScopedScriptLockForCleanup sl (mainController);
        oldEngine = std::move (scriptEngine);
        scriptEngine = std::move (newEngine);
    }

    // Queued callbacks reach the old engine through weak references read under the script
    // lock; threads of its own objects read them until those objects hear of its end.
    if (oldEngine != nullptr)
    {
        oldEngine->tellShutdownListeners();

        const ScopedScriptLockForCleanup sl (mainController);
        oldEngine->detachWeakReferences();
    }

    oldEngine.reset();
    scriptEngine->addBreakpointListener (this);
    scriptEngine->setCallStackEnabled (callStackEnabled);
    scriptEngine->setBreakpoints (breakpoints);
    scriptEngine->maximumExecutionTime = juce::RelativeTime (mainController->getCompileTimeout());
    scriptEngine->setCallbackTimeLimit (juce::RelativeTime (callbackTimeoutSeconds));

    // Every kind of script module may be the only one: each brings what the controls and the
    // debugger's views need of the script objects (both calls change nothing the second time).
    ScriptingObjects::ScriptedLookAndFeel::installControlHooks();
    DebugValueViewer::install();

    registerApiClasses();

    if (auto* globals = mainController->getGlobalVariableObject())
        scriptEngine->registerGlobalStorage (globals);

    setupCallbacks();
}

void JavascriptProcessor::setupCallbacks()
{
    const auto bufferTime = getCallbackBufferTime();

    for (int i = 0; i < getNumSnippets(); ++i)
        if (auto* s = getSnippet (i))
            scriptEngine->registerCallbackName (s->getCallbackName(), s->getNumArgs(), bufferTime);
}

void JavascriptProcessor::noteCompiledSnippets()
{
    for (int i = 0; i < getNumSnippets(); ++i)
        if (auto* s = getSnippet (i))
            s->noteCompiledState();
}

void JavascriptProcessor::restoreCustomDataModel (ScriptingApi::Content& content, MainController::UserPresetHandler& presets,
                                                  const juce::ValueTree& values)
{
    // Setting each automation id again connects the components to the slots of the model.
    static const juce::Identifier automationId ("automationID");

    for (int i = 0; i < content.getNumComponents(); ++i)
        if (auto* c = content.getComponentByIndex (i))
            c->setScriptObjectPropertyWithChangeMessage (automationId, c->getScriptObjectProperty (automationId), true);

    if (auto* manager = presets.getCustomStateManager())
        manager->restoreFromPreset (values);
}

JavascriptProcessor::SnippetResult JavascriptProcessor::compileInternal()
{
    // Nothing the dispatch library carries reaches listeners while the engine and the
    // components it feeds are rebuilt.
    const dispatch::RootObject::ScopedGlobalSuspender suspender (mainController->getRootDispatcher(), dispatch::State::Paused,
                                                                 dispatch::CharPtr ("compile script"));

    auto* holder = getContentHolder();
    auto* content = getContent();

    // The interface script of a custom data model keeps its values in the model's state
    // ("CustomJSON"), not in its components.
    auto* presets = holder != nullptr ? &holder->getMainControllerOfContent()->getUserPresetHandler() : nullptr;
    const bool customDataModel = presets != nullptr && presets->isUsingCustomDataModel() && holder->isFront();

    if (lastCompileWasOK && content != nullptr && ! useStoredContentData && holder != nullptr)
    {
        if (! customDataModel)
        {
            holder->restoredContentValues = content->exportAsValueTree();
        }
        else if (auto* manager = presets->getCustomStateManager())
        {
            juce::ValueTree snapshot (ProcessorWithScriptingContent::contentTypeId);
            manager->saveToPreset (snapshot);
            holder->restoredContentValues = snapshot;
        }
    }

    // From here the old engine's end clears the values until a restore below puts the taken
    // ones back: a save meanwhile gives the taken ones.
    struct ValuesTaken
    {
        explicit ValuesTaken (ScriptingApi::Content* c) : content (c)   { if (content != nullptr) content->setValuesTakenForCompile (true); }
        ~ValuesTaken()                                                  { end(); }
        void end()                                                      { if (content != nullptr) content->setValuesTakenForCompile (false); }
        ScriptingApi::Content* content;
    };

    ValuesTaken valuesTaken (holder != nullptr ? content : nullptr);

    if (content != nullptr)
        content->beginInitialization();

    setupApi();

    if (scriptEngine == nullptr)
        return SnippetResult (juce::Result::fail ("No engine"), 0);

    scriptEngine->setCompiling (true);

    if (holder != nullptr)
        holder->setInsideCallback (true);

    auto finish = [&] (bool ok)
    {
        if (content != nullptr)
            content->endInitialization();

        // every control the script made may keep its newest change from the audio thread
        if (holder != nullptr)
            holder->sizeControlOverflowToContent();

        scriptEngine->setCompiling (false);

        if (holder != nullptr)
            holder->setInsideCallback (false);

        lastCompileWasOK = ok;
        scriptEngine->rebuildDebugInformation();
    };

    // a script without any text compiles fine: the last compile's error is not this one's
    lastResult = juce::Result::ok();

    for (int j = 0; j < getNumSnippets(); ++j)
    {
        auto* snippet = getSnippet (j);
        snippet->checkIfScriptActive();

        if (! snippet->isActive() && preprocessors.isEmpty())
            continue;

        auto text = snippet->getSnippetText();

        for (auto& p : preprocessors)
            p (snippet->getCallbackName(), text);

        if (text.isNotEmpty())
        {
            const bool isOnInit = snippet->getCallbackName().toString() == "onInit";
            lastResult = scriptEngine->execute (text, isOnInit, snippet->getCallbackName());
        }

        if (lastResult.failed())
        {
            for (int k = j; k < getNumSnippets(); ++k)
                getSnippet (k)->checkIfScriptActive();

            noteCompiledSnippets();

            // The old engine took the values with it: the saved ones come back, without
            // callbacks (the script is broken), so that a state saved before the fix keeps them.
            if (content != nullptr && holder != nullptr)
            {
                try
                {
                    content->restoreState (holder->restoredContentValues);
                }
                catch (const juce::String&)
                {
                }
            }

            valuesTaken.end();
            finish (false);
            return SnippetResult (lastResult, j);
        }
    }

    noteCompiledSnippets();

    // A failure while restoring leaves the compile successful.
    if (content != nullptr && holder != nullptr)
    {
        try
        {
            if (customDataModel)
                restoreCustomDataModel (*content, *presets, holder->restoredContentValues);
            else
                content->restoreFromValueTree (holder->restoredContentValues);
        }
        catch (const juce::String&)
        {
        }
    }

    valuesTaken.end();
    useStoredContentData = false;
    finish (true);

    if (auto* p = dynamic_cast<Processor*> (this))
        p->getDispatcher().setNumAttributes (holder != nullptr ? (juce::uint16) holder->getAttributeIndexForComponent (holder->getContentParameterHandler().getNumParameters()) : 0);

    postCompileCallback();
    return SnippetResult (lastResult, getNumSnippets());
}

void JavascriptProcessor::runPostCompileStep (const SnippetResult& result)
{
    notifyComponentsRebuilt();

    // The compile made new components: the editing tools' selection holds the old ones.
    if (auto* b = ScriptComponentEditBroadcaster::getFor (mainController))
    {
        b->clearSelection (juce::dontSendNotification);
        b->sendSelectionChangeMessage();
    }

    if (scriptEngine != nullptr)
    {
        for (int i = 0; i < scriptEngine->getNumIncludedFiles(); ++i)
        {
            addFileWatcher (scriptEngine->getIncludedFile (i));
            setFileResult (scriptEngine->getIncludedFile (i), scriptEngine->getIncludedFileResult (i));
        }
    }

    const auto error = result.r.getErrorMessage();

    attachPendingInplaceValues();

    if (result.r.failed() && ! error.startsWith ("Line"))
    {
        const auto fileName = (error.containsChar ('-') ? error.upToLastOccurrenceOf ("-", false, false) : error).trim();

        for (int i = 0; i < getNumWatchedFiles(); ++i)
            if (getWatchedFile (i).getFileName() == fileName)
                setFileResult (getWatchedFile (i), result.r);
    }

    mainController->sendScriptCompileMessage (this);
}

//==============================================================================
juce::CodeDocument* JavascriptProcessor::getDocumentForLocation (const juce::Identifier& location)
{
    if (location.isNull())
        return nullptr;

    if (auto* snippet = getSnippet (location))
        return snippet;

    for (int i = 0; i < getNumWatchedFiles(); ++i)
        if (getWatchedFile (i).getFileName() == location.toString())
            return &getWatchedFileDocument (i);

    return nullptr;
}

void JavascriptProcessor::addInplaceDebugValue (const juce::Identifier& location, int line, const juce::String& value,
                                                InplaceDebugValue::Source::Ptr object)
{
    // The editor reads the values, and the documents move their positions, on the message
    // thread: a value from any other thread is added there, so that replacing one never
    // changes it under the editor. One that a compile cleared meanwhile belongs to the old
    // script and is dropped.
    if (! juce::MessageManager::existsAndIsCurrentThread() || numPostedInplaceValues.load() > 0)
    {
        juce::WeakReference<JavascriptProcessor> weak (this);
        const auto generation = inplaceGeneration.load();
        ++numPostedInplaceValues;

        const auto posted = juce::MessageManager::callAsync ([weak, generation, location, line, value, object]
        {
            if (auto* p = weak.get())
            {
                if (p->inplaceGeneration.load() == generation)
                {
                    --p->numPostedInplaceValues;
                    p->addInplaceValueNow (location, line, value, object);
                }
            }
        });

        if (! posted)
            --numPostedInplaceValues;

        return;
    }

    addInplaceValueNow (location, line, value, object);
}

void JavascriptProcessor::addInplaceValueNow (const juce::Identifier& location, int line, const juce::String& value,
                                              InplaceDebugValue::Source::Ptr object)
{

    const auto zeroBasedLine = juce::jmax (0, line - 1);

    if (auto* doc = getDocumentForLocation (location))
    {
        {
            const juce::ScopedLock sl (inplaceLock);
            bool found = false;

            for (int i = 0; i < inplaceValues.size(); ++i)
            {
                auto* v = inplaceValues.getObjectPointerUnchecked (i);

                if (inplaceValueDocuments[i] == doc && v->line == zeroBasedLine)
                {
                    v->value = value;
                    v->source = object;
                    found = true;
                    break;
                }
            }

            if (! found)
            {
                InplaceDebugValue::Ptr v (new InplaceDebugValue());
                v->line = zeroBasedLine;
                v->location = juce::CodeDocument::Position (*doc, zeroBasedLine, 99);
                v->location.setPositionMaintained (true);
                v->initialised = true;
                v->value = value;
                v->source = object;
                inplaceValues.add (v);
                inplaceValueDocuments.add (doc);
            }
        }

        locationBroadcaster.sendMessage (juce::sendNotificationAsync, zeroBasedLine, location.toString());
        return;
    }

    // A file the engine read but nobody watches yet: its document exists once the compile ends.
    if (scriptEngine == nullptr)
        return;

    for (int i = 0; i < scriptEngine->getNumIncludedFiles(); ++i)
    {
        if (scriptEngine->getIncludedFile (i).getFileName() == location.toString())
        {
            InplaceDebugValue::Ptr v (new InplaceDebugValue());
            v->line = zeroBasedLine;
            v->value = value;
            v->source = object;

            const juce::ScopedLock sl (inplaceLock);
            pendingInplaceValues.add ({ location.toString(), v });
        }
    }
}

void JavascriptProcessor::attachPendingInplaceValues()
{
    juce::Array<std::pair<juce::String, InplaceDebugValue::Ptr>> pending;

    {
        const juce::ScopedLock sl (inplaceLock);
        pending.swapWith (pendingInplaceValues);
    }

    for (auto& [fileName, v] : pending)
    {
        for (int i = 0; i < getNumWatchedFiles(); ++i)
        {
            if (getWatchedFile (i).getFileName() != fileName)
                continue;

            auto& doc = getWatchedFileDocument (i);
            v->location = juce::CodeDocument::Position (doc, v->line, 90);
            v->location.setPositionMaintained (true);
            v->initialised = true;

            {
                const juce::ScopedLock sl (inplaceLock);
                inplaceValues.add (v);
                inplaceValueDocuments.add (&doc);
            }

            locationBroadcaster.sendMessage (juce::sendNotificationAsync, v->line, fileName);
            break;
        }
    }
}

void JavascriptProcessor::clearInplaceValues()
{
    const juce::ScopedLock sl (inplaceLock);

    // Values posted before this are dropped on arrival: later ones need not wait for them.
    ++inplaceGeneration;
    numPostedInplaceValues = 0;
    pendingInplaceValues.clear();
    inplaceValues.clear();
    inplaceValueDocuments.clear();
}

juce::ReferenceCountedArray<JavascriptProcessor::InplaceDebugValue> JavascriptProcessor::getInplaceDebugValues() const
{
    const juce::ScopedLock sl (inplaceLock);
    return inplaceValues;
}

//==============================================================================
void JavascriptProcessor::mergeCallbacksToScript (juce::String& result, const juce::String& separator) const
{
    for (int i = 0; i < getNumSnippets(); ++i)
        if (auto* s = getSnippet (i))
            result << s->getSnippetText() << separator;
}

JavascriptProcessor::ScopedMergeMark::ScopedMergeMark (MainController* mc)
{
    auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (chain == nullptr)
        return;

    const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::IteratorLock);
    ProcessorIterator<JavascriptProcessor> it (chain);

    while (auto* jp = it.next())
    {
        if (marked.contains (jp))
            continue;

        jp->mergeMark = true;
        marked.add (jp);
    }
}

JavascriptProcessor::ScopedMergeMark::~ScopedMergeMark()
{
    for (auto& p : marked)
        if (auto* jp = p.get())
            jp->mergeMark = false;
}

bool JavascriptProcessor::parseSnippetsFromString (const juce::String& script, bool clearUndoHistory)
{
    juce::ignoreUnused (clearUndoHistory);

    // From the last callback down, each snippet takes the text from its marker on; a script
    // that lacks a marker keeps the snippets from that one down as they were.
    auto rest = script;

    for (int i = getNumSnippets() - 1; i > 0; --i)
    {
        const auto marker = "function " + getSnippet (i)->getCallbackName().toString() + "(";
        const auto position = rest.indexOf (marker);

        if (position < 0)
        {
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
                 && juce::MessageManager::getInstance()->isThisTheMessageThread())
                MessageWithIcon::showMessageWindow ("Invalid script", "The script you are trying to load is not a valid ORVO script file.\nThe callback "
                                                                       + marker + " is not defined.", errorIcon);
            return false;
        }

        getSnippet (i)->replaceContent (rest.substring (position));
        rest = rest.substring (0, position);
    }

    if (getNumSnippets() > 0)
        getSnippet (0)->replaceContent (rest);

    return true;
}

//==============================================================================
void JavascriptProcessor::saveScript (juce::ValueTree& v) const
{
    // The tables, slider packs and other data the interface and scripts registered here.
    saveDataObjectCounts (v);

    if (auto* holder = dynamic_cast<const lattix::NetworkHolder*> (this))
        holder->saveNetworks (v);

    juce::String text;

    if (isConnectedToExternalFile())
        text = externalScriptPrefix + connectedFileReference;
    else
        mergeCallbacksToScript (text);

    v.addChild (allInterfaceData.createCopy(), -1, nullptr);
    v.setProperty (scriptId, text, nullptr);
}

void JavascriptProcessor::restoreScript (const juce::ValueTree& v)
{
    // A state from a preset brings values only: the code and the interface stay the module's.
    if (Processor::isRestoringValuesOnly())
        return;

    restoreDataObjectCounts (v);

    // before the compile below, so that the script's onInit finds the restored networks
    if (auto* holder = dynamic_cast<lattix::NetworkHolder*> (this))
        holder->restoreNetworks (v);

    const auto text = v.getProperty (scriptId).toString();

    const auto oldProperties = v.getChildWithName (ScriptingApi::Content::contentPropertiesId);

    if (oldProperties.isValid())
    {
        allInterfaceData = juce::ValueTree (uiDataId);
        auto copy = oldProperties.createCopy();
        copy.setProperty (deviceTypeId, DeviceType::getName (DeviceType::Desktop), nullptr);
        allInterfaceData.appendChild (copy, nullptr);
        restoreInterfaceData (copy);
    }

    const auto uiData = v.getChildWithName (uiDataId);

    if (uiData.isValid())
    {
        allInterfaceData = uiData.createCopy();
        auto forDevice = allInterfaceData.getChildWithProperty (deviceTypeId, DeviceType::getName (DeviceType::getCurrent()));

        if (! forDevice.isValid())
            forDevice = allInterfaceData.getChild (0);

        if (forDevice.isValid())
            restoreInterfaceData (forDevice);
    }

    if (text.startsWith (externalScriptPrefix))
        setConnectedFile (text.fromLastOccurrenceOf (externalScriptPrefix, false, false), false);
    else
        parseSnippetsFromString (text);

    auto* p = dynamic_cast<Processor*> (this);

    if (p == nullptr || p->findParentProcessor (true) == nullptr)
        return;

    if (mainController->isCompilationDeferred())
    {
        if (auto* holder = getContentHolder())
            holder->restoredContentValues = v.getChildWithName (ProcessorWithScriptingContent::contentTypeId);

        useStoredContentData = true;
        return;
    }

    compileScript();
}

void JavascriptProcessor::restoreInterfaceData (juce::ValueTree contentProperties)
{
    // The script thread compiles under the script lock, and a compile rebuilds the same
    // components and property tree: a restore from a loading thread waits for it to end.
    const ScopedScriptLockForCleanup sl (mainController);
    const auto building = mainController->isCompilationDeferred();

    if (auto* c = getContent())
    {
        c->setContentProperties (contentProperties);
        c->cleanJavascriptObjects();

        if (! building)
            c->createComponentsFromValueTree (contentProperties);
    }

    int numComponents = 0;

    std::function<void (const juce::ValueTree&)> count = [&] (const juce::ValueTree& t)
    {
        for (const auto& child : t)
        {
            if (child.getType() == ScriptingApi::Content::componentId)
                ++numComponents;

            count (child);
        }
    };

    count (contentProperties);

    if (auto* p = dynamic_cast<Processor*> (this))
    {
        auto* holder = getContentHolder();
        p->getDispatcher().setNumAttributes ((juce::uint16) (holder != nullptr ? holder->getAttributeIndexForComponent (numComponents) : numComponents));
    }
}

//==============================================================================
void JavascriptProcessor::createUICopyFromDesktop()
{
    const auto current = DeviceType::getCurrent();

    if (current == DeviceType::Desktop)
        return;

    const auto name = DeviceType::getName (current);
    auto existing = allInterfaceData.getChildWithProperty (deviceTypeId, name);

    if (existing.isValid())
    {
        if (! MessageWithIcon::showYesNoWindow ("Overwrite existing data", "There is already a UI model for this device type.\nThe current data will be merciless overwritten", questionIcon))
            return;

        allInterfaceData.removeChild (existing, nullptr);
    }

    auto copy = allInterfaceData.getChildWithProperty (deviceTypeId, DeviceType::getName (DeviceType::Desktop)).createCopy();
    copy.setProperty (deviceTypeId, name, nullptr);
    allInterfaceData.appendChild (copy, nullptr);
    restoreInterfaceData (copy);
}

void JavascriptProcessor::setDeviceTypeForInterface (int type)
{
    auto child = allInterfaceData.getChildWithProperty (deviceTypeId, DeviceType::getName (type));

    if (! child.isValid())
        child = allInterfaceData.getChild (0);

    if (child.isValid())
        restoreInterfaceData (child);
}

juce::ValueTree JavascriptProcessor::getContentPropertiesForDevice (int type) const
{
    auto child = allInterfaceData.getChildWithProperty (deviceTypeId, DeviceType::getName (type));

    if (! child.isValid())
        child = allInterfaceData.getChildWithProperty (deviceTypeId, DeviceType::getName (DeviceType::Desktop));

    return child;
}

bool JavascriptProcessor::hasUIDataForDeviceType (int type) const
{
    return allInterfaceData.getChildWithProperty (deviceTypeId, DeviceType::getName (type)).isValid();
}

//==============================================================================
void JavascriptProcessor::setConnectedFile (const juce::String& reference, bool compileNow)
{
    if (reference.isEmpty())
        return;

    connectedFileReference = reference;

    auto text = mainController->getEmbeddedScript (reference);

    if (reference.endsWith (".cjs"))
        text = ScriptSourceFiles::decompressScript (text);

    parseSnippetsFromString (text);

    if (compileNow)
        compileScript();

    if (auto* p = dynamic_cast<Processor*> (this))
        p->notifyOtherChange (externalFileChange, dispatch::DispatchType::async);
}

void JavascriptProcessor::disconnectFromFile()
{
    connectedFileReference = {};

    if (auto* p = dynamic_cast<Processor*> (this))
        p->notifyOtherChange (externalFileChange, dispatch::DispatchType::async);
}

void JavascriptProcessor::reloadFromFile()
{
    if (isConnectedToExternalFile())
        setConnectedFile (connectedFileReference, true);
}

juce::String JavascriptProcessor::getScriptWithResolvedIncludes() const
{
    juce::String merged;
    mergeCallbacksToScript (merged, "\n");

    juce::Array<juce::File> includedFiles;
    return ScriptSourceFiles::resolveIncludeStatements (merged, includedFiles, getScriptFolders(),
                                                       [] (const juce::File& f) { return f.loadFileAsString(); });
}

juce::String JavascriptProcessor::getBase64CompressedScript (bool silent) const
{
    auto text = getScriptWithResolvedIncludes();

    const bool strip = silent || MessageWithIcon::showYesNoWindow ("Uglify Script", "Do you want to strip comments & whitespace before compressing?", 2);

    if (strip)
        text = ScriptParser::uglify (text);

    return ScriptSourceFiles::compressScript (text);
}

bool JavascriptProcessor::restoreBase64CompressedScript (const juce::String& compressed)
{
    return parseSnippetsFromString (ScriptSourceFiles::decompressScript (compressed));
}

ScriptSourceFiles::Folders JavascriptProcessor::getScriptFolders() const
{
    ScriptSourceFiles::Folders folders;
    folders.scriptRoot = mainController->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Scripts);

    if (auto* p = dynamic_cast<Processor*> (const_cast<JavascriptProcessor*> (this)))
        folders.globalScriptRoot = FileHandlerBase::getGlobalScriptFolder (p);

    return folders;
}

void JavascriptProcessor::addScriptFileToCollection (JavascriptProcessor* p, juce::ValueTree& collection, const juce::File& f)
{
    const auto folders = p->getScriptFolders();
    auto name = f.getRelativePathFrom (folders.scriptRoot);

    if (folders.globalScriptRoot.isDirectory() && f.isAChildOf (folders.globalScriptRoot))
        name = ScriptSourceFiles::globalScriptFolderPrefix + f.getRelativePathFrom (folders.globalScriptRoot);

    name = name.replaceCharacter ('\\', '/');

    if (collection.getChildWithProperty (GlobalScriptCompileBroadcaster::scriptFileNameId, name).isValid())
        return;

    juce::ValueTree child ("Script");
    child.setProperty (GlobalScriptCompileBroadcaster::scriptFileNameId, name, nullptr);
    child.setProperty (GlobalScriptCompileBroadcaster::scriptContentId, f.loadFileAsString(), nullptr);
    collection.appendChild (child, nullptr);
}

juce::ValueTree JavascriptProcessor::collectAllScriptFiles (Processor* mainSynthChain)
{
    juce::ValueTree collection (GlobalScriptCompileBroadcaster::externalScriptsId);

    if (mainSynthChain == nullptr)
        return collection;

    juce::Array<JavascriptProcessor*> scripts;

    {
        const LockHelpers::ScopedTypeLock sl (mainSynthChain->getMainController(), LockHelpers::IteratorLock);

        if (auto* own = dynamic_cast<JavascriptProcessor*> (mainSynthChain))
            scripts.add (own);

        ProcessorIterator<JavascriptProcessor> it (mainSynthChain);

        while (auto* jp = it.next())
            scripts.addIfNotAlreadyThere (jp);
    }

    for (auto* jp : scripts)
    {
        if (jp->isConnectedToExternalFile()
             && ! collection.getChildWithProperty (GlobalScriptCompileBroadcaster::scriptFileNameId, jp->getConnectedFileReference()).isValid())
        {
            juce::String merged;
            jp->mergeCallbacksToScript (merged);

            juce::ValueTree child ("Script");
            child.setProperty (GlobalScriptCompileBroadcaster::scriptFileNameId, jp->getConnectedFileReference(), nullptr);
            child.setProperty (GlobalScriptCompileBroadcaster::scriptContentId, merged, nullptr);
            collection.appendChild (child, nullptr);
        }

        for (int i = 0; i < jp->getNumWatchedFiles(); ++i)
            addScriptFileToCollection (jp, collection, jp->getWatchedFile (i));

        const auto root = jp->getScriptFolders().scriptRoot;

        if (root.isDirectory())
            for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*.js"))
                if (DeviceType::isDeviceSpecificFile (f))
                    addScriptFileToCollection (jp, collection, f);
    }

    return collection;
}

//==============================================================================
void JavascriptProcessor::toggleBreakpoint (const juce::Identifier& snippetId, int lineNumber, int charNumber)
{
    const OrvoJavascriptEngine::Breakpoint probe (snippetId, {}, lineNumber, charNumber, charNumber, breakpoints.size());
    const auto index = breakpoints.indexOf (probe);

    if (index >= 0)
        breakpoints.remove (index);
    else
        breakpoints.add (probe);

    compileScript();
}

OrvoJavascriptEngine::Breakpoint JavascriptProcessor::getBreakpointForLine (const juce::Identifier& id, int lineNumber) const
{
    for (const auto& b : breakpoints)
        if (b.snippetId == id && b.lineNumber == lineNumber)
            return b;

    return {};
}

void JavascriptProcessor::getBreakpointLinesInRange (const juce::Identifier& id, juce::Range<int> lineRange, juce::Array<int>& lines) const
{
    for (const auto& b : breakpoints)
        if (b.snippetId == id && lineRange.contains (b.lineNumber))
            lines.add (b.lineNumber);
}

void JavascriptProcessor::removeAllBreakpoints()
{
    breakpoints.clear();
    compileScript();
}

void JavascriptProcessor::breakpointWasHit (int index)
{
    for (int i = 0; i < breakpoints.size(); ++i)
        breakpoints.getReference (i).hit = (i == index);

    for (auto& l : breakpointListeners)
        if (auto* listener = l.get())
            listener->breakpointWasHit (index);

    // The editors show the line that was hit; they repaint on the message thread.
    if (index != -1)
        getRepaintUpdater().triggerAsyncUpdate();
}

} // namespace orvo
