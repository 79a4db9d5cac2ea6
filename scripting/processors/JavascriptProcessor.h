#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/debug/ApiProviderBase.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/processors/FileChangeListener.h"
#include "scripting/processors/ScriptSourceFiles.h"
#include "ui/code_editor/editor/LanguageManager.h"
#include "scripting/components/ScriptComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvo
{

class MainController;
class Processor;
class ProcessorWithScriptingContent;

/** The base of every processor that runs a script: the script MIDI processor and the script
    modulators, effects and synthesiser.

    A script is split into snippets, one text document per callback ("onInit" and callbacks
    such as "onNoteOn"). The processor owns the script engine and rebuilds it on every compile,
    which runs on the script thread with the voices killed; it runs the snippets in order,
    keeps the interface's values across the recompile and stores the script, the interface data
    per device type and an optional link to an external script in the processor's state. A
    concrete script processor also derives from a Processor type and from
    ProcessorWithScriptingContent.
*/
class JavascriptProcessor  : public FileChangeListener,
                             public OrvoJavascriptEngine::Breakpoint::Listener,
                             public JavascriptProcessorBase,
                             public ProcessorWithDynamicExternalData,
                             public WeakCallbackHolder::CallableObjectManager,
                             public ApiProviderBase::Holder
{
public:
    //==============================================================================
    /** The script views reach the engine through the processor: the watch table, the code
        editor and the debug viewers connect here and hear of every compilation.
    */
    ApiProviderBase* getProviderBase() override                  { return scriptEngine.get(); }

    /** The global code font size, at least 14, cut to an integer. */
    int getCodeFontSize() const override;

    //==============================================================================
    /** One callback's text. Pending text set from another thread is applied on the message
        thread; the compile reads it under the spin lock.
    */
    class SnippetDocument  : public juce::CodeDocument
    {
    public:
        /** The parameters are the parameter string split at spaces. */
        SnippetDocument (const juce::Identifier& callbackName, const juce::String& parameters = {});
        ~SnippetDocument();

        const juce::Identifier& getCallbackName() const noexcept   { return callbackName; }
        int getNumArgs() const noexcept                             { return numArgs; }
        const juce::StringArray& getParameterNames() const noexcept { return parameters; }

        /** The text of an unchanged snippet ("function name(...)\n{\n\t\n}\n " or " "). */
        const juce::String& getEmptyText() const noexcept           { return emptyText; }

        /** Re-evaluates whether the snippet holds code beyond its empty text. */
        void checkIfScriptActive();
        bool isSnippetEmpty() const noexcept                        { return ! active.load(); }
        bool isActive() const noexcept                              { return active.load(); }

        /** Whether the snippet held code when the script was last compiled: what callbacks on
            the audio thread ask, since the text (and isActive) changes with every edit. Any thread.
        */
        bool wasActiveAtLastCompile() const noexcept                { return compiledActive.load(); }

        /** Called by the compile: the present text becomes what the callbacks follow. */
        void noteCompiledState() noexcept                           { compiledActive.store (active.load()); }

        /** Under the spin lock: the empty text when inactive, else the pending text when
            there is one, else the document.
        */
        juce::String getSnippetText() const;

        /** Replaces the whole text at once (no thread check). */
        void replaceContentAsync (const juce::String& s);
        void replaceContent (const juce::String& s);

        /** Applies the pending text on the message thread. */
        void triggerNotifier()                                      { notifier.triggerAsyncUpdate(); }

    private:
        struct Notifier  : public juce::AsyncUpdater
        {
            explicit Notifier (SnippetDocument& d) : doc (d) {}
            void handleAsyncUpdate() override;
            SnippetDocument& doc;
        };

        juce::String getContentText() const;

        mutable juce::SpinLock pendingLock;
        Notifier notifier { *this };
        juce::String pendingNewContent;
        juce::Identifier callbackName;
        juce::StringArray parameters;
        int numArgs = 0;
        juce::String emptyText;
        std::atomic<bool> active { false }, compiledActive { false };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SnippetDocument)
    };

    /** The outcome of a compile: the result and the index of the failing snippet, or the
        number of snippets when all succeeded.
    */
    struct SnippetResult
    {
        SnippetResult (juce::Result r_, int c_) : r (r_), c (c_) {}
        juce::Result r;
        int c;
    };

    /** Marks every script processor of the main synth chain for as long as it lives, for
        work that merges the scripts of the whole instrument; the mark does not change what
        mergeCallbacksToScript() gives. Processors deleted meanwhile are skipped at its end.
    */
    class ScopedMergeMark
    {
    public:
        explicit ScopedMergeMark (MainController* mc);
        ~ScopedMergeMark();

        /** The processors that were marked, in the order of the chain. */
        int getNumMarked() const noexcept                           { return marked.size(); }

    private:
        juce::Array<juce::WeakReference<JavascriptProcessor>> marked;

        JUCE_DECLARE_NON_COPYABLE (ScopedMergeMark)
    };

    using ResultFunction = std::function<void (const SnippetResult&)>;
    using PreprocessorFunction = std::function<void (const juce::Identifier& callbackName, juce::String& text)>;

    static inline const juce::Identifier scriptId { "Script" };
    static inline const juce::Identifier uiDataId { "UIData" };
    static inline const juce::Identifier deviceTypeId { "DeviceType" };
    static inline const juce::String externalScriptPrefix { "{EXTERNAL_SCRIPT}" };

    /** The time callbacks may take; compiles take the "CompileTimeout" setting. */
    static constexpr double callbackTimeoutSeconds = 5.0;

    //==============================================================================
    explicit JavascriptProcessor (MainController* mc);
    ~JavascriptProcessor() override;

    //==============================================================================
    /** Creates and registers the API objects of the processor type (each compile). */
    virtual void registerApiClasses() = 0;

    virtual SnippetDocument* getSnippet (int index) = 0;
    virtual const SnippetDocument* getSnippet (int index) const = 0;
    virtual int getNumSnippets() const = 0;

    /** Runs on the script thread after a successful compile. */
    virtual void postCompileCallback() {}

    /** The compile itself, inside the job of compileScript (normally on the script thread). */
    virtual SnippetResult compileInternal();

    /** Notes each snippet's present state as the one the callbacks follow until the next compile. */
    void noteCompiledSnippets();

    /** Gives the engine one callback per snippet, in order, with its name, its argument count
        and the time of one audio block as its budget.
    */
    void setupCallbacks();

    void fileChanged() override {}

    //==============================================================================
    /** The only way to compile: kills the voices and runs the compile on the script thread
        (at once when the audio does not run); the post-compile step and the function run on
        the message thread afterwards. Any thread.
    */
    void compileScript (const ResultFunction& f = ResultFunction());

    /** The controller's road: the same compile, told the result only. */
    void compileScript (const CompileCallback& callback) override;

    SnippetDocument* getSnippet (const juce::Identifier& id);

    /** Appends every snippet's text followed by the separator. */
    void mergeCallbacksToScript (juce::String& result, const juce::String& separator = {}) const;

    /** Whether a ScopedMergeMark holds this processor now. Any thread. */
    bool isMergeMarked() const noexcept                         { return mergeMark.load(); }

    /** Splits a merged script into the snippets: all of them or, when a callback is missing,
        none (the message window names the missing one on the message thread).
    */
    bool parseSnippetsFromString (const juce::String& script, bool clearUndoHistory = false);

    /** Writes "Script" and the interface data into the processor state. */
    void saveScript (juce::ValueTree& v) const;

    /** Reads them back (compiling unless the module tree is being built). */
    void restoreScript (const juce::ValueTree& v);

    /** Makes one "ContentProperties" child the content's property tree. */
    void restoreInterfaceData (juce::ValueTree contentProperties);

    //==============================================================================
    void createUICopyFromDesktop();
    void setDeviceTypeForInterface (int type);
    juce::ValueTree getContentPropertiesForDevice (int type) const;
    bool hasUIDataForDeviceType (int type) const;

    //==============================================================================
    /** Links the processor to an embedded external script and splits its text into the
        snippets; an empty reference does nothing.
    */
    void setConnectedFile (const juce::String& reference, bool compileNow = true);
    bool isConnectedToExternalFile() const noexcept             { return connectedFileReference.isNotEmpty(); }
    const juce::String& getConnectedFileReference() const noexcept  { return connectedFileReference; }
    void disconnectFromFile();
    void reloadFromFile();

    /** The snippets merged with "\n", include statements replaced by the included files. */
    juce::String getScriptWithResolvedIncludes() const;

    /** The resolved script in the compressed form; stripped of comments and white space when
        silent, else when the user agrees.
    */
    juce::String getBase64CompressedScript (bool silent) const;

    /** Splits a compressed script into the snippets; false when it does not decode or split. */
    bool restoreBase64CompressedScript (const juce::String& compressed);

    /** The project's and the global script folders. */
    ScriptSourceFiles::Folders getScriptFolders() const;

    /** The "ExternalScripts" collection of every script processor of the chain: linked
        scripts, watched files and the device-specific files of the script folder.
    */
    static juce::ValueTree collectAllScriptFiles (Processor* mainSynthChain);

    /** Adds a file to the collection under its name relative to the script folder (or the
        global folder, with its prefix), once.
    */
    static void addScriptFileToCollection (JavascriptProcessor* p, juce::ValueTree& collection, const juce::File& f);

    //==============================================================================
    juce::Result getLastErrorMessage() const                    { return lastResult; }
    bool wasLastCompileOK() const noexcept                      { return lastCompileWasOK; }
    OrvoJavascriptEngine* getScriptEngine() noexcept            { return scriptEngine.get(); }
    ScriptingApi::Content* getContent();

    void setCallStackEnabled (bool shouldBeEnabled) override;

    void addPreprocessor (const PreprocessorFunction& f)        { preprocessors.add (f); }
    void clearPreprocessors()                                   { preprocessors.clear(); }

    /** Keeps the message of a failed script-thread job as the last callback error and gives
        it to the error broadcaster; an ok result changes nothing. Script thread.
    */
    void reportTaskError (const juce::Result& r);

    /** The message of the last failed script-thread job, empty when none failed. */
    juce::String getLastCallbackError() const;

    /** Sent the error text of every failed script-thread job. */
    LambdaBroadcaster<juce::String>& getErrorBroadcaster() noexcept     { return errorBroadcaster; }

    //==============================================================================
    using InplaceDebugValue = mcl::LanguageManager::InplaceDebugValue;

    /** Shows a value at a line (1-based) of a snippet (by callback id) or of a watched file
        (by file name). A value for a file the engine included but nobody watches yet waits
        for the end of the compile. A second value at the same line replaces the first's text.
        Any thread: a call off the message thread takes effect there, asynchronously, and so
        does one on it while such calls are on their way; a compile drops those still on it.
    */
    void addInplaceDebugValue (const juce::Identifier& location, int line, const juce::String& value,
                               InplaceDebugValue::Source::Ptr object);

    /** The values that the code editor shows, in the order they came. */
    juce::ReferenceCountedArray<InplaceDebugValue> getInplaceDebugValues() const;

    /** Where the editor should look: (0-based line, snippet or file name); (-1, "") on reset. */
    LambdaBroadcaster<int, juce::String>& getLocationBroadcaster() noexcept   { return locationBroadcaster; }

    //==============================================================================
    /** The breakpoints, by (snippet id, line). */
    void toggleBreakpoint (const juce::Identifier& snippetId, int lineNumber, int charNumber);
    OrvoJavascriptEngine::Breakpoint getBreakpointForLine (const juce::Identifier& id, int lineNumber) const;
    void getBreakpointLinesInRange (const juce::Identifier& id, juce::Range<int> lineRange, juce::Array<int>& lines) const;
    bool anyBreakpointsActive() const noexcept                  { return ! breakpoints.isEmpty(); }
    void removeAllBreakpoints();
    void breakpointWasHit (int index) override;
    void addBreakpointListener (OrvoJavascriptEngine::Breakpoint::Listener* l)     { breakpointListeners.addIfNotAlreadyThere (l); }
    void removeBreakpointListener (OrvoJavascriptEngine::Breakpoint::Listener* l)  { breakpointListeners.removeAllInstancesOf (l); }

    //==============================================================================
    // JavascriptProcessorBase
    int getNumWatchedFiles() const override                     { return FileChangeListener::getNumWatchedFiles(); }
    juce::File getWatchedFile (int index) const override        { return FileChangeListener::getWatchedFile (index); }

    /** Deletes the engine and releases the content; the concrete processors call it first in
        their destructors. Waits for a compile of this processor that runs on another thread,
        and for a script job of it that runs now.
    */
    void cleanupEngine();

    /** The interface data: one "ContentProperties" child per device type ("DeviceType"). */
    juce::ValueTree getInterfaceData() const                    { return allInterfaceData; }

    /** Closes the popup windows opened for this processor. */
    void closeAllPopups()                                       { closeFileWatcherPopups(); }

    /** The symbol that every processor running a script shows: a page of code lines. */
    static juce::Path createScriptIcon();

protected:
    /** The content holder side of the concrete processor. */
    ProcessorWithScriptingContent* getContentHolder();

    /** The time budget of one audio block in milliseconds. */
    double getCallbackBufferTime() const;

    /** After a compile of the interface script of a custom data model: reconnects every
        component to its automation slot, then restores the model's state from the values.
    */
    static void restoreCustomDataModel (ScriptingApi::Content& content, MainController::UserPresetHandler& presets,
                                        const juce::ValueTree& values);

    MainController* mainController;
    juce::Result lastResult = juce::Result::ok();
    juce::String connectedFileReference;
    std::unique_ptr<OrvoJavascriptEngine> scriptEngine;
    bool lastCompileWasOK = false;
    bool useStoredContentData = false;
    juce::ValueTree allInterfaceData { uiDataId };

private:
    void setupApi();
    void runPostCompileStep (const SnippetResult& result);
    void clearInplaceValues();
    /** Adds or replaces a value at once. Message thread. */
    void addInplaceValueNow (const juce::Identifier& location, int line, const juce::String& value,
                             InplaceDebugValue::Source::Ptr object);
    void attachPendingInplaceValues();
    juce::CodeDocument* getDocumentForLocation (const juce::Identifier& location);

    std::atomic<bool> mergeMark { false };
    juce::Array<PreprocessorFunction> preprocessors;
    juce::Array<OrvoJavascriptEngine::Breakpoint> breakpoints;
    juce::Array<juce::WeakReference<OrvoJavascriptEngine::Breakpoint::Listener>> breakpointListeners;
    LambdaBroadcaster<juce::String> errorBroadcaster;
    LambdaBroadcaster<int, juce::String> locationBroadcaster;

    // The script thread adds values while a compile runs; the editor reads them.
    mutable juce::CriticalSection inplaceLock;
    juce::Array<std::pair<juce::String, InplaceDebugValue::Ptr>> pendingInplaceValues;
    juce::ReferenceCountedArray<InplaceDebugValue> inplaceValues;
    juce::Array<juce::CodeDocument*> inplaceValueDocuments;
    // Counts the clears: a value posted from another thread before one is dropped on arrival.
    std::atomic<int> inplaceGeneration { 0 };
    // Posted values on their way: a message-thread value queues behind them to stay the last.
    std::atomic<int> numPostedInplaceValues { 0 };
    // Counts the compiles asked for. One that a later one superseded before it ran is skipped
    // when nobody waits for its result (the later one compiles the same text or a newer one),
    // and its post-compile step is skipped in any case: it would report an engine and files
    // that are no longer its own.
    std::atomic<juce::uint32> compileGeneration { 0 };
    mutable juce::SpinLock callbackErrorLock;
    juce::String lastCallbackError;
    bool callStackEnabled = false;

    // Not JUCE's weak-referenceable macro: its master clears once more when it is destroyed,
    // unlocked, while a queued job may read the pointer under the script lock. The master
    // is cleared in cleanupEngine(), under that lock, and only there.
    juce::WeakReference<JavascriptProcessor>::Master masterReference;
    friend class juce::WeakReference<JavascriptProcessor>;

    JUCE_DECLARE_NON_COPYABLE (JavascriptProcessor)
};

} // namespace orvo
