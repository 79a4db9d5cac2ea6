#pragma once

#include "engine/main_controller/scripts/ExternalScriptFile.h"
#include "engine/main_controller/scripts/InterfaceEditBroadcasterBase.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/markdown/web_view/WebViewData.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <utility>
#include <vector>

namespace orvo
{

class ScriptComponentEditBroadcaster;

/** Told after every compile of a script processor. */
class GlobalScriptCompileListener
{
public:
    virtual ~GlobalScriptCompileListener() = default;

    virtual void onScriptCompiled (JavascriptProcessorBase* processor) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalScriptCompileListener)
};

//==============================================================================
/** What all script processors of one instrument share; the main controller's first base.

    It keeps the scripts embedded in the project (text by file name), the external script files
    that script processors include, the listeners told after every compile, the global scripted
    look-and-feel, the global routing manager and the registry of web-view data. Script
    processors ask it for included scripts; editors and interface components listen to
    compile events.
*/
class GlobalScriptCompileBroadcaster
{
public:
    /** The settings this class reads. */
    static inline const juce::Identifier compileTimeoutSetting { "CompileTimeout" };
    static inline const juce::Identifier callStackSetting { "EnableCallstack" };

    /** The embedded project's trees this class keeps, and the keys of an embedded script. */
    static inline const juce::Identifier externalScriptsId { "ExternalScripts" };
    static inline const juce::Identifier webViewResourcesId { "WebViewResources" };
    static inline const juce::Identifier scriptFileNameId { "FileName" };
    static inline const juce::Identifier scriptContentId { "Content" };

    /** The shortest compile time-out in seconds, whatever the setting says. */
    static constexpr double minimumCompileTimeout = 2.0;

    GlobalScriptCompileBroadcaster();
    virtual ~GlobalScriptCompileBroadcaster();

    //==============================================================================
    /** Keeps the scripted look-and-feel object (none to drop it). */
    virtual void setCurrentScriptLookAndFeel (juce::ReferenceCountedObject* newLookAndFeel);

    /** Called when the interface script was compiled; does nothing here. */
    virtual void onInterfaceScriptCompiled() {}

    juce::ReferenceCountedObject* getGlobalScriptedLookAndFeel() const noexcept  { return currentScriptLookAndFeel.get(); }

    //==============================================================================
    /** Tells the listeners that a script processor was compiled. The interface script also
        calls onInterfaceScriptCompiled(), even while compiling is switched off. Any thread;
        listeners that are gone are dropped on the way.
    */
    void sendScriptCompileMessage (JavascriptProcessorBase* processor);

    /** At front, the listener goes to position 0 of the first list (even twice); otherwise it
        is appended to the first or second list unless that list holds it already. Listeners of
        the first list are told before those of the second.
    */
    void addScriptCompileListener (GlobalScriptCompileListener* listener, bool intoFirstList = true, bool atFront = false);

    /** Removes every entry of the listener from both lists. */
    void removeScriptCompileListener (GlobalScriptCompileListener* listener);

    /** While off, compiling the main chain's scripts does nothing and no compile message is sent. */
    void setScriptCompilationEnabled (bool shouldBeEnabled) noexcept  { compileEnabled.store (shouldBeEnabled); }
    bool isScriptCompilationEnabled() const noexcept                  { return compileEnabled.load(); }

    //==============================================================================
    /** The compile time-out in seconds (setting "CompileTimeout", at least 2). */
    double getCompileTimeout() const;

    /** The setting "EnableCallstack". */
    bool isCallStackEnabled() const;

    /** Passes the call-stack setting to every script processor of the main chain; the settings
        model calls it when the setting changes.
    */
    void applyCallStackSetting();

    /** Appends each watched file of the main chain's script processors that the list does not
        hold yet, together with the id of the processor that watches it.
    */
    void collectExternalScriptFiles (juce::Array<juce::File>& files, juce::StringArray& processorIds);

    //==============================================================================
    /** Keeps the project's "ExternalScripts" tree (passed by the front end at start-up). */
    void setEmbeddedScripts (const juce::ValueTree& tree);

    /** The text of the embedded script stored under the file name ("{DEVICE}" becomes the
        current device's name; stored back slashes compare as slashes); empty when none.
    */
    juce::String getEmbeddedScript (const juce::String& fileName) const;

    //==============================================================================
    /** The script object of the file; with create, a new file-based one when there is none. */
    ExternalScriptFile::Ptr getExternalScriptFile (const juce::File& file, bool createIfNotFound);
    ExternalScriptFile::Ptr getExternalScriptFile (int index) const;

    int getNumExternalScriptFiles() const;
    void removeExternalScriptFile (int index);
    void clearExternalScriptFiles();

    /** Writes every file-based script over its file; scripts whose file was deleted are
        removed from the list, embedded ones are left alone. Fails with the names of the files
        that could not be written (they keep their old content).
    */
    juce::Result writeExternalScriptFiles();

    //==============================================================================
    /** The web-view data registered under the id, created (with the controller's resource
        provider, on the web-view root folder) and registered when there is none.
    */
    WebViewData::Ptr getOrCreateWebView (const juce::Identifier& id);

    /** Clears the registry and restores one data object per child, by its "ID". */
    void restoreWebViewResources (const juce::ValueTree& tree);

    /** An empty "WebViewResources" tree (the export folder is prepared for web views whose
        root lies in the application-data folder).
    */
    juce::ValueTree exportWebViewResources();

    juce::Array<juce::Identifier> getWebViewIds() const;

    /** The folder handed to every web-view data made afterwards. */
    void setWebViewRoot (const juce::File& newRoot);
    juce::File getWebViewRoot() const                          { return webViewRoot; }

    //==============================================================================
    /** The interface-edit broadcaster, made with this object; none when the script components
        are not part of the program. A template so that the cast to the full class is checked
        only where that class is known (the script components' files).
    */
    template <typename BroadcasterType = ScriptComponentEditBroadcaster>
    BroadcasterType* getScriptComponentEditBroadcaster() const noexcept
    {
        return static_cast<BroadcasterType*> (editBroadcaster.get());
    }

    /** Forgets the broadcaster's undo history (the controller's reset). */
    void clearScriptComponentEditHistory()
    {
        if (editBroadcaster != nullptr)
            editBroadcaster->clearUndoHistory();
    }

    //==============================================================================
    /** The global routing manager, none until a script or a connection asks for it. */
    juce::ReferenceCountedObject* getGlobalRoutingManager() const noexcept    { return routingManager.get(); }
    void setGlobalRoutingManager (juce::ReferenceCountedObject* newManager)   { routingManager = newManager; }

    /** The DSP library loader without processor that keeps the loaded libraries alive from
        one compile to the next; the scripting side makes it when the first script asks for
        "Libraries". Set it on one thread at a time.
    */
    juce::ReferenceCountedObject* getLibraryLoader() const noexcept           { return libraryLoader.get(); }
    void setLibraryLoader (juce::ReferenceCountedObject* newLoader)           { libraryLoader = newLoader; }

protected:
    /** The value of a scripting setting; undefined here. The controller answers it from its
        settings model.
    */
    virtual juce::var getScriptingSetting (const juce::Identifier& key) const;

private:
    using ListenerList = juce::Array<juce::WeakReference<GlobalScriptCompileListener>>;

    void sendToListeners (ListenerList& list, JavascriptProcessorBase* processor);

    juce::File webViewRoot;

    mutable juce::CriticalSection webViewLock;
    std::vector<std::pair<WebViewData::Ptr, juce::Identifier>> webViews;

    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> currentScriptLookAndFeel;
    std::unique_ptr<InterfaceEditBroadcasterBase> editBroadcaster;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> routingManager;
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> libraryLoader;

    std::atomic<bool> compileEnabled { true };

    juce::ValueTree embeddedScripts;

    juce::ReferenceCountedArray<ExternalScriptFile, juce::CriticalSection> externalScriptFiles;

    // Compile messages come from the scripting or loading thread while the message thread
    // adds and removes listeners.
    juce::CriticalSection listenerLock;
    ListenerList firstListeners;
    ListenerList secondListeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalScriptCompileBroadcaster)
};

} // namespace orvo
