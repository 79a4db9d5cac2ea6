#pragma once

#include <juce_cryptography/juce_cryptography.h>

#include "engine/main_controller/ControlledObject.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>

namespace orvo
{

/** The script's view of the main controller's expansion handler ("ExpansionHandler", made by
    Engine.createExpansionHandler()): it lists, finds, installs and selects expansions and
    tells script functions when an expansion is loaded and when the expansion system reports
    an error.

    The notifications come on the thread that causes them (the message thread, the
    sample-loading thread during an installation); the script functions are handed to the
    script thread pool as callback jobs and never run on the notifying thread.
*/
class ScriptExpansionHandler  : public ConstScriptingObject,
                                public ControlledObject,
                                private ExpansionHandler::Listener
{
public:
    /** Reads a file object's file into result; false for any other value. Without a reader
        installed (tests install stand-ins) the script file object is read.
    */
    using FileObjectReader = bool (*) (const juce::var& value, juce::File& result);

    static void setFileObjectReader (FileObjectReader reader) noexcept;

    /** The file of a script file object, or none. */
    static bool readFileObject (const juce::var& value, juce::File& result);

    /** Puts the scripts of a full-instrument expansion's preset back: every node of the tree
        whose "Script" property holds a hash gets, in its place, the text of the script table's
        child with that "Hash" ("Data" read as base64, decrypted with the cipher and expanded).
        A node whose entry is missing or does not decode keeps its property. Returns the number
        of scripts restored; every node is visited, without recursion.
    */
    static int restoreEncryptedScripts (juce::ValueTree tree, const juce::ValueTree& scriptTable,
                                        const juce::BlowFish* cipher);

    /** The sample targets of installExpansionFromPackage() besides a folder object. */
    enum SampleTarget
    {
        ExpansionFolder = 1,
        ProjectSampleFolder = 2
    };

    static constexpr const char* notFoundText = "can't find expansion";
    static constexpr const char* packageArgumentText = "getExpansionForInstallPackage requires a file as parameter";
    static constexpr const char* unreadablePackageText = "Can't read metadata of package";

    ScriptExpansionHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~ScriptExpansionHandler() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    /** A handler kept past its controller no longer reaches the expansion handler. */
    void mainControllerDestroyed() override             { controllerAlive.store (false); }

    //==============================================================================
    /** One new expansion object per expansion, in the handler's order. */
    juce::var getExpansionList();

    /** A new expansion object for the current expansion, or undefined. */
    juce::var getCurrentExpansion();

    /** A new expansion object for the expansion of that name, or undefined. */
    juce::var getExpansion (const juce::String& name);

    /** The installed expansion that an archive would install into (its metadata's name), as a
        new expansion object; undefined when it is not installed. An archive without a name
        reports "Can't read metadata of package" silently.
    */
    juce::var getExpansionForInstallPackage (const juce::File& archive);

    /** The sample folder of a target number (1, 2), or none for another number. */
    juce::File getSampleTargetFolder (int target) const;

    /** Installs the archive through the expansion handler, with its samples in the folder;
        false when the archive is no file or the folder no folder.
    */
    bool installExpansionFromPackage (const juce::File& archive, const juce::File& sampleFolder);

    /** Scans the expansions folder again; true when an expansion was added. */
    bool refreshExpansions();

    /** The elements of an array, read as integers, become the allowed types; any other value
        changes nothing.
    */
    void setAllowedExpansionTypes (const juce::var& typeList);

    /** Makes the named expansion current (an empty name: none); a name that matches nothing
        reports "can't find expansion" to the error function and gives false.
    */
    bool setCurrentExpansion (const juce::String& name);

    void setInstallFullDynamics (bool shouldInstallFullDynamics);

    //==============================================================================
    /** A function (message, isCritical) for the expansion system's errors. */
    void setErrorFunction (const juce::var& f);

    /** A function (expansion or undefined) called when an expansion is loaded. */
    void setExpansionCallback (const juce::var& f);

    /** A function for the installation's progress. */
    void setInstallCallback (const juce::var& f);

    /** Reports the text as a non-critical error, as the expansion system does. */
    void setErrorMessage (const juce::String& message)  { logMessage (message, false); }

    bool isErrorFunctionSet() const noexcept            { return errorFunctionSet.load(); }
    bool isExpansionCallbackSet() const noexcept        { return expansionCallbackSet.load(); }
    bool isInstallCallbackSet() const;

    /** The text of the last silent report, empty when none was made. */
    juce::String getLastReport() const;

private:
    void expansionLoaded (Expansion* currentExpansion) override;
    void logMessage (const juce::String& message, bool isCritical) override;

    ExpansionHandler* getHandler() const noexcept;
    juce::var createReference (Expansion* e);
    bool installCallback (WeakCallbackHolder& target, const juce::var& f, const char* label);

    MainController* controller = nullptr;
    std::atomic<bool> controllerAlive { true };
    juce::WeakReference<OrvoJavascriptEngine> engine;

    // The callbacks are set on the script thread and read on the notifying threads.
    mutable juce::CriticalSection callbackLock;
    WeakCallbackHolder errorFunction, expansionCallback, installationCallback;
    std::atomic<bool> errorFunctionSet { false }, expansionCallbackSet { false };
    juce::String lastReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptExpansionHandler)
};

} // namespace orvo
