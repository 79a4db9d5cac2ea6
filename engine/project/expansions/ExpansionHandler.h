#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/pools/PoolCollection.h"

#include <juce_events/juce_events.h>

namespace orvo
{

/** The main controller's list of installed expansions and the current one.

    It scans the "Expansions" folder, creates and initialises an expansion for every folder,
    keeps the ones that fail out of the list (with their error), and tells its listeners when
    the current expansion changes, when one was created and how a bank installation goes.
    Listeners are kept as weak references under the handler's lock and are called outside it.

    The list changes on the message thread or on the sample-loading thread (while a bank is
    installed); readers take the list lock for the moment of the lookup.
*/
class ExpansionHandler  : public ControlledObject,
                          private juce::AsyncUpdater
{
public:
    /** Hears about the expansions; every slot but expansionLoaded does nothing by default. */
    class Listener
    {
    public:
        virtual ~Listener();

        /** The current expansion changed (null: none). */
        virtual void expansionLoaded (Expansion* currentExpansion) = 0;

        /** An expansion was added to the list. */
        virtual void expansionCreated (Expansion* newExpansion)      { expansionLoaded (newExpansion); }

        /** A bank installation began: its expansion folder, archive and sample folder. */
        virtual void expansionInstallStarted (const juce::File& targetRoot, const juce::File& archive,
                                              const juce::File& sampleFolder)
        {
            juce::ignoreUnused (targetRoot, archive, sampleFolder);
        }

        /** A message of the expansion system, e.g. why an installation failed. */
        virtual void logMessage (const juce::String& message, bool isCritical)
        {
            juce::ignoreUnused (message, isCritical);
        }

        /** A bank installation ended with this expansion, or null when it failed. */
        virtual void expansionInstalled (Expansion* newExpansion)     { juce::ignoreUnused (newExpansion); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** An expansion that could not be initialised, and why. */
    struct InitialisationError
    {
        juce::File rootFolder;
        juce::String name;
        juce::String message;
    };

    static constexpr const char* expansionFolderName = "Expansions";

    /** The archive metadata key that names the expansion folder of a bank. */
    static const juce::Identifier archiveExpansionNameId;

    /** Also lets the project's file handler resolve "{EXP::" references through the
        controller's expansion handler.
    */
    explicit ExpansionHandler (MainController* mc);
    ~ExpansionHandler() override;

    //==============================================================================
    /** The "Expansions" folder of the product's application-data folder, or the folder its
        redirect file names; or the folder set with setExpansionFolder().
    */
    juce::File getExpansionFolder() const;

    /** Points the handler at another expansions folder (the front end's choice, or a test's). */
    void setExpansionFolder (const juce::File& newFolder);

    /** The folder a bank archive installs into: the folder named by the metadata's "VxiName"
        inside the expansions folder. Empty when the name is missing, not a safe file name,
        or would not lie directly inside the expansions folder.
    */
    juce::File getExpansionTargetFolder (const juce::var& archiveMetadata) const;

    //==============================================================================
    /** Installs a sample bank from an expansion archive into the expansions folder, with its
        samples in the sample folder: the install job runs on the sample-loading thread once
        the audio is suspended, and the listeners hear how it went. Refused (false, no job)
        unless the archive is a file and the sample folder a folder.
    */
    bool installFromArchive (const juce::File& archive, const juce::File& sampleFolder);

    /** Scans the expansions folder and adds an expansion for every new folder whose type is
        allowed; answers whether one was added. Marks the handler as initialised. The first
        scan first undoes the installations that the end of the program interrupted; one that
        can't be undone is recorded among the errors.
    */
    bool createAvailableExpansions();

    /** Makes a new file-based expansion of the folder and scans, so that it is listed: the
        folder (an existing empty one or a new one directly inside the expansions folder) gets a
        sub-folder per content type and an "expansion_info.xml" named after the folder.
        Refused, with the reason, for a name that isSafeFileName() rejects, a folder elsewhere,
        a file, and a folder that already is an expansion or holds an expansion description.
    */
    juce::Result createNewExpansion (const juce::File& expansionFolder);

    /** Initialises every expansion again; ones that fail leave the list and are recorded
        among the errors. When something changed, the current expansion is cleared and the
        listeners hear it asynchronously.
    */
    void reinitialiseExpansions();

    /** Removes the expansion from the list (clearing it first when it is the current one). */
    void unloadExpansion (Expansion* e);

    bool isInitialised() const noexcept                        { return initialised.load(); }

    //==============================================================================
    /** The number of expansions; 0 until the handler is initialised. */
    int getNumExpansions() const;

    /** The expansion at an index, or null. */
    Expansion* getExpansion (int index) const;

    Expansion* getExpansionFromName (const juce::String& name) const;
    Expansion* getExpansionFromRootFile (const juce::File& rootFolder) const;

    /** The names of all expansions, in list order. */
    juce::StringArray getListOfAvailableExpansions() const;

    /** The expansion that a reference text ("{EXP::" + name + "}" + path) points into, or null. */
    Expansion* getExpansionForWildcardReference (const juce::String& referenceString) const;

    /** The pools of the expansion that the reference text points into, or else the pools of
        the project's file handler.
    */
    PoolCollection& getPoolCollectionForReference (const juce::String& referenceString);

    /** The pool of a content type for a reference text, chosen as above; null for a type
        without a pool.
    */
    PoolBase* getPoolForReference (const juce::String& referenceString, FileHandlerBase::SubDirectories type);

    /** Loads an image through the image pool of the expansion that the reference names, or
        else of the project's pool; the handle is empty when nothing loads.
    */
    PooledImage loadImageReference (const PooledFileReference& reference,
                                    ImagePool::LoadMode mode = ImagePool::LoadAndCacheWeak);

    //==============================================================================
    /** The current expansion, or null. */
    Expansion* getCurrentExpansion() const;

    /** Makes the expansion (one of the list, or null) the current one and tells the listeners
        as asked.
    */
    void setCurrentExpansion (Expansion* e, juce::NotificationType notify = juce::sendNotificationAsync);

    /** Makes the expansion with this name current; an empty name clears the current one
        (asynchronous notification). False when no expansion has the name.
    */
    bool setCurrentExpansion (const juce::String& name, juce::NotificationType notify = juce::sendNotificationAsync);

    /** True when the project's expansion type is "Full": the expansions are then
        full-instrument expansions, and the first scan gives the controller its default
        handler of them.
    */
    bool isFullExpansionMode() const;

    //==============================================================================
    /** The expansion types that scanning accepts; by default all three. */
    void setAllowedExpansions (const juce::Array<int>& types);
    juce::Array<int> getAllowedExpansionTypes() const;

    /** The errors of the expansions that could not be initialised. */
    juce::Array<InitialisationError> getInitialisationErrors() const;

    /** The key of the project's expansion data; empty when none is set. Never log it. */
    juce::String getEncryptionKey() const;

    /** Whether installed samples keep their full dynamics (an option of the sample archiver). */
    void setInstallFullDynamics (bool shouldInstallFullDynamics) noexcept { installFullDynamics = shouldInstallFullDynamics; }
    bool getInstallFullDynamics() const noexcept               { return installFullDynamics.load(); }

    //==============================================================================
    void addListener (Listener* l);

    /** Also waits until a notification that another thread is giving the listener has ended. */
    void removeListener (Listener* l);

    /** Tells every listener a message; the error report of installations. */
    void sendLogMessage (const juce::String& message, bool isCritical);

    /** Tells every listener that a bank installation began. */
    void sendInstallStartedMessage (const juce::File& targetRoot, const juce::File& archive, const juce::File& sampleFolder);

    /** Tells every listener how a bank installation ended (null: it failed). */
    void sendExpansionInstalledMessage (Expansion* newExpansion);

    //==============================================================================
    /** While one exists, an expansion that leaves the list stays alive: a thread that found it
        in the list or in a notification may use it across statements. The expansions that
        left go on the message thread once none exists, no script runs and the loading thread
        has no job.
    */
    class ScopedExpansionsKept
    {
    public:
        explicit ScopedExpansionsKept (ExpansionHandler& h) noexcept;
        ~ScopedExpansionsKept();

    private:
        ExpansionHandler& handler;

        JUCE_DECLARE_NON_COPYABLE (ScopedExpansionsKept)
    };

private:
    void handleAsyncUpdate() override;

    template <typename Function>
    void callListeners (Function&& f);

    void recordError (const juce::File& rootFolder, const juce::String& name, const juce::String& message);
    void clearError (const juce::File& rootFolder);

    /** A new, uninitialised expansion of the class for a folder: a full-instrument one in the
        "Full" mode, else one of the encrypted kind when the folder holds a data archive, else
        a plain one.
    */
    std::unique_ptr<Expansion> createExpansionForFolder (const juce::File& rootFolder, bool fullMode);

    /** Takes an expansion that left the list (listLock held) until it can be let go. */
    void retire (Expansion* e);

    /** Deletes the expansions that left the list, unless a thread keeps them, a script runs or
        the loading thread works (message thread); tries again a moment later then.
    */
    void releaseRetiredExpansions();

    /** Lets the expansions that left the list go on the message thread. */
    struct RetiredReleaser  : private juce::AsyncUpdater,
                              private juce::Timer
    {
        explicit RetiredReleaser (ExpansionHandler& h) : handler (h) {}
        ~RetiredReleaser() override;

        void trigger()                          { triggerAsyncUpdate(); }
        void retryLater()                       { startTimer (retryIntervalMs); }
        void stop();

    private:
        void handleAsyncUpdate() override       { handler.releaseRetiredExpansions(); }
        void timerCallback() override           { stopTimer(); handler.releaseRetiredExpansions(); }

        static constexpr int retryIntervalMs = 20;
        ExpansionHandler& handler;
    };

    mutable juce::CriticalSection listLock;
    juce::OwnedArray<Expansion> expansions;
    juce::OwnedArray<Expansion> retired;
    std::atomic<int> numKeepers { 0 };
    RetiredReleaser releaser { *this };
    juce::WeakReference<Expansion> currentExpansion;
    juce::Array<int> allowedTypes { Expansion::FileBased, Expansion::Intermediate, Expansion::Encrypted };
    juce::Array<InitialisationError> initialisationErrors;
    juce::File customExpansionFolder;

    /** A notification that a thread is giving a listener at this moment. */
    struct Delivery
    {
        Listener* listener;
        juce::Thread::ThreadID thread;
    };

    /** A registered listener: the pointer identifies it without looking through the weak
        reference, which its destructor clears on its own thread.
    */
    struct ListenerEntry
    {
        Listener* listener;
        juce::WeakReference<Listener> weak;
    };

    bool isRegistered (const Listener* l) const;
    void removeDeadListeners();

    juce::CriticalSection listenerLock;
    juce::Array<ListenerEntry> listeners;
    juce::Array<Delivery> deliveries;

    std::atomic<bool> initialised { false };
    std::atomic<bool> installFullDynamics { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpansionHandler)
};

} // namespace orvo
