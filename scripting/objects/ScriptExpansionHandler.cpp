/*
 * Gives scripts access to the controller's expansion handler: listing, looking up, installing and
 * switching expansions, with callbacks for what happens to them. Script calls arrive through the
 * lambdas registered in the constructor, which convert the arguments and pass them to the methods;
 * these fetch the handler through getHandler() and wrap found expansions as script references. In
 * the other direction the object listens to that handler: expansionLoaded() and logMessage() copy
 * the matching function under callbackLock and hand it on through callAfterNotification(). Without
 * a live controller, the methods that need the handler do nothing or answer with undefined, false
 * or an empty value.
 */
#include "scripting/objects/ScriptExpansionHandler.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/expansions/ExpansionDataArchive.h"
#include "engine/sampler/archive/PemraArchiver.h"
#include "scripting/objects/ScriptExpansionReference.h"
#include "scripting/objects/ScriptFile.h"

#include <optional>

namespace orvo
{

namespace
{
    using V = juce::var;

    ScriptExpansionHandler& handlerOf (ApiClass* a)     { return *static_cast<ScriptExpansionHandler*> (a); }

    // One reader for the whole process, shared by every handler object. It is atomic because it
    // may be replaced while another thread reads a script value; null selects the built-in
    // ScriptFile route.
    std::atomic<ScriptExpansionHandler::FileObjectReader> fileObjectReader { nullptr };

    bool isCallable (const juce::var& f)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
    }

    /** Hands the function on once the notification has ended. On the message thread without
        audio the script thread pool runs it at once, under the script lock, while this
        handler's notification counts as running: a thread that holds that lock and deletes
        the handler would wait for the notification for ever. There the call comes a message
        later instead.
    */
    void callAfterNotification (const WeakCallbackHolder& f, const juce::Array<juce::var>& arguments)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            // The message owns its copy of the holder and the arguments, since the caller's locals
            // are gone by the time it runs.
            juce::MessageManager::callAsync ([copy = WeakCallbackHolder (f), arguments]() mutable { copy.call (arguments); });
            return;
        }

        WeakCallbackHolder copy (f);
        copy.call (arguments);
    }
}

void ScriptExpansionHandler::setFileObjectReader (FileObjectReader reader) noexcept
{
    fileObjectReader.store (reader);
}

bool ScriptExpansionHandler::readFileObject (const juce::var& value, juce::File& result)
{
    // A reader that is set decides alone: when it refuses a value, ScriptFile is not tried as
    // well. The pointer is loaded once, so the one tested is the one called.
    if (auto* reader = fileObjectReader.load())
        return reader (value, result);

    // The script file object.
    if (const auto* f = ScriptingObjects::ScriptFile::getFileOf (value))
    {
        result = *f;
        return true;
    }

    return false;
}

//==============================================================================
ScriptExpansionHandler::ScriptExpansionHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse)
    : ConstScriptingObject (owner, 0),
      ControlledObject (owner != nullptr ? owner->getMainControllerForScripts() : nullptr, true),
      engine (engineToUse),
      errorFunction (owner, engineToUse, V(), 1),
      expansionCallback (owner, engineToUse, V(), 1),
      installationCallback (owner, engineToUse, V(), 1)
{
    addFunction0 ("getExpansionList", [] (ApiClass* a) -> V { return handlerOf (a).getExpansionList(); });
    addFunction0 ("getCurrentExpansion", [] (ApiClass* a) -> V { return handlerOf (a).getCurrentExpansion(); });
    addFunction1 ("getExpansion", [] (ApiClass* a, V name) -> V { return handlerOf (a).getExpansion (name.toString()); });

    addFunction1 ("getExpansionForInstallPackage", [] (ApiClass* a, V package) -> V
    {
        auto& h = handlerOf (a);
        juce::File archive;

        // A value that is not a file object is told apart from an unreadable archive by its own
        // report text; the script gets undefined in both cases.
        if (! readFileObject (package, archive))
        {
            const juce::ScopedLock sl (h.callbackLock);
            h.lastReport = packageArgumentText;
            return V::undefined();
        }

        return h.getExpansionForInstallPackage (archive);
    });

    addFunction2 ("installExpansionFromPackage", [] (ApiClass* a, V package, V sampleDirectory) -> V
    {
        auto& h = handlerOf (a);
        juce::File archive, sampleFolder;

        if (! readFileObject (package, archive))
            return false;

        // The second argument is either a file object or one of the folder constants. A file
        // object is used as it is; anything else is converted to a number, so ExpansionFolder
        // leads to the handler's expansion folder, and an unknown number to an empty File that is
        // still passed on.
        if (! readFileObject (sampleDirectory, sampleFolder))
            sampleFolder = h.getSampleTargetFolder ((int) sampleDirectory);

        return h.installExpansionFromPackage (archive, sampleFolder);
    });

    addFunction0 ("refreshExpansions", [] (ApiClass* a) -> V { return handlerOf (a).refreshExpansions(); });
    addFunction1 ("setAllowedExpansionTypes", [] (ApiClass* a, V types) -> V { handlerOf (a).setAllowedExpansionTypes (types); return V::undefined(); });
    addFunction1 ("setCurrentExpansion", [] (ApiClass* a, V name) -> V { return handlerOf (a).setCurrentExpansion (name.toString()); });

    // Deprecated: the key is the project's; the argument is only converted.
    addFunction1 ("setEncryptionKey", [] (ApiClass*, V key) -> V { juce::ignoreUnused (key.toString()); return V::undefined(); });

    addFunction1 ("setErrorFunction", [] (ApiClass* a, V f) -> V { handlerOf (a).setErrorFunction (f); return V::undefined(); });
    addFunction1 ("setErrorMessage", [] (ApiClass* a, V message) -> V { handlerOf (a).setErrorMessage (message.toString()); return V::undefined(); });
    addFunction1 ("setExpansionCallback", [] (ApiClass* a, V f) -> V { handlerOf (a).setExpansionCallback (f); return V::undefined(); });
    addFunction1 ("setInstallCallback", [] (ApiClass* a, V f) -> V { handlerOf (a).setInstallCallback (f); return V::undefined(); });
    addFunction1 ("setInstallFullDynamics", [] (ApiClass* a, V full) -> V { handlerOf (a).setInstallFullDynamics ((bool) full); return V::undefined(); });

    controller = getMainController();

    // Listening starts as the last step, when the callback holders exist, because a notification
    // may come from another thread as soon as the object is registered.
    if (controller != nullptr)
        controller->getExpansionHandler().addListener (this);
}

ScriptExpansionHandler::~ScriptExpansionHandler()
{
    // Removing waits for a notification that another thread is giving this object right now,
    // so none reaches it once its members go.
    if (auto* h = getHandler())
        h->removeListener (this);

    // Taken only after the removal above. expansionLoaded() and logMessage() need this lock too,
    // so holding it while waiting for a running notification to end would block both threads for
    // good.
    const juce::ScopedLock sl (callbackLock);
    errorFunction.clear();
    expansionCallback.clear();
    installationCallback.clear();
}

juce::Identifier ScriptExpansionHandler::getObjectName() const
{
    static const juce::Identifier id ("ExpansionHandler");
    return id;
}

ExpansionHandler* ScriptExpansionHandler::getHandler() const noexcept
{
    // The methods ask for the handler on each call instead of keeping the pointer, so that a
    // script object that outlives its controller gets null here and stops using it.
    return controller != nullptr && controllerAlive.load() ? &controller->getExpansionHandler() : nullptr;
}

juce::var ScriptExpansionHandler::createReference (Expansion* e)
{
    // Each call makes a new reference object, so two lookups of one expansion give the script two
    // distinct objects. A null expansion becomes undefined, which lets callers pass a failed
    // lookup straight in.
    return e != nullptr ? V (new ScriptExpansionReference (getScriptProcessor(), e)) : V::undefined();
}

juce::String ScriptExpansionHandler::getLastReport() const
{
    const juce::ScopedLock sl (callbackLock);
    return lastReport;
}

//==============================================================================
juce::var ScriptExpansionHandler::getExpansionList()
{
    // Stays an empty array without a handler, so a script can loop over the result without testing
    // it first.
    juce::Array<V> list;

    if (auto* h = getHandler())
        for (int i = 0; i < h->getNumExpansions(); ++i)
            if (auto* e = h->getExpansion (i))
                list.add (createReference (e));

    return list;
}

juce::var ScriptExpansionHandler::getCurrentExpansion()
{
    auto* h = getHandler();
    return h != nullptr ? createReference (h->getCurrentExpansion()) : V::undefined();
}

juce::var ScriptExpansionHandler::getExpansion (const juce::String& name)
{
    auto* h = getHandler();
    return h != nullptr ? createReference (h->getExpansionFromName (name)) : V::undefined();
}

juce::var ScriptExpansionHandler::getExpansionForInstallPackage (const juce::File& archive)
{
    auto* h = getHandler();

    if (h == nullptr)
        return V::undefined();

    // The metadata comes from the archive: only the guarded archive reader opens it, and the
    // name is only compared with the installed ones, never made a path.
    pemra::PemraArchiver reader;
    // A missing property turns into an empty string, so an archive that cannot be read and one
    // that names no expansion end in the same report below.
    const auto name = reader.readMetadata (archive).getProperty (ExpansionHandler::archiveExpansionNameId, {}).toString();

    if (name.isEmpty())
    {
        const juce::ScopedLock sl (callbackLock);
        lastReport = unreadablePackageText;
        return V::undefined();
    }

    // A readable package whose expansion is not installed gives undefined too, but leaves
    // lastReport as it was. The report, not the return value, shows that the package itself was
    // the problem.
    return createReference (h->getExpansionFromName (name));
}

juce::File ScriptExpansionHandler::getSampleTargetFolder (int target) const
{
    auto* h = getHandler();

    if (h == nullptr)
        return {};

    switch (target)
    {
        case ExpansionFolder:     return h->getExpansionFolder();
        // The controller can be used directly here, as getHandler() returns null when there is
        // none.
        case ProjectSampleFolder: return controller->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::Samples);
        default:                  return {};
    }
}

bool ScriptExpansionHandler::installExpansionFromPackage (const juce::File& archive, const juce::File& sampleFolder)
{
    // The handler runs the installation on the sample-loading thread with the audio suspended.
    auto* h = getHandler();
    return h != nullptr && h->installFromArchive (archive, sampleFolder);
}

bool ScriptExpansionHandler::refreshExpansions()
{
    auto* h = getHandler();
    return h != nullptr && h->createAvailableExpansions();
}

void ScriptExpansionHandler::setAllowedExpansionTypes (const juce::var& typeList)
{
    auto* h = getHandler();
    auto* elements = typeList.getArray();

    // A value that is not an array changes nothing, whereas an empty array is passed on as an
    // empty list of types. The elements are converted to numbers without a check of their range.
    if (h == nullptr || elements == nullptr)
        return;

    juce::Array<int> types;

    for (const auto& t : *elements)
        types.add ((int) t);

    h->setAllowedExpansions (types);
}

bool ScriptExpansionHandler::setCurrentExpansion (const juce::String& name)
{
    auto* h = getHandler();

    if (h == nullptr)
        return false;

    if (h->setCurrentExpansion (name))
        return true;

    // An unknown name is reported to the script's error function as not critical, besides the
    // false result. On the message thread that function runs after this method has returned. A
    // missing handler gives false without a report.
    logMessage (notFoundText, false);
    return false;
}

void ScriptExpansionHandler::setInstallFullDynamics (bool shouldInstallFullDynamics)
{
    if (auto* h = getHandler())
        h->setInstallFullDynamics (shouldInstallFullDynamics);
}

//==============================================================================
bool ScriptExpansionHandler::installCallback (WeakCallbackHolder& target, const juce::var& f, const char* label)
{
    // Refusing here keeps the function that was set before; the three setters share this rule and
    // do not pass the result on to the script.
    if (! isCallable (f))
        return false;

    WeakCallbackHolder newCallback (getScriptProcessor(), this, engine.get(), f, 1);
    newCallback.refreshFunction();
    newCallback.registerSource (this, label, true);

    // Only the swap needs the lock. The replaced function is then held by newCallback, which is
    // destroyed after the lock is released, so its cleanup does not hold up a notification.
    const juce::ScopedLock sl (callbackLock);
    std::swap (target, newCallback);
    return true;
}

void ScriptExpansionHandler::setErrorFunction (const juce::var& f)
{
    installCallback (errorFunction, f, "onError");
    errorFunctionSet.store (true);
}

void ScriptExpansionHandler::setExpansionCallback (const juce::var& f)
{
    installCallback (expansionCallback, f, "onExpansionLoad");
    expansionCallbackSet.store (true);
}

void ScriptExpansionHandler::setInstallCallback (const juce::var& f)
{
    installCallback (installationCallback, f, "onExpansionInstall");
}

bool ScriptExpansionHandler::isInstallCallbackSet() const
{
    const juce::ScopedLock sl (callbackLock);
    // There is no separate flag for this callback, unlike the other two: the holder itself is
    // asked, and the empty one from the constructor stands for not set.
    return installationCallback.isCallable();
}

//==============================================================================
void ScriptExpansionHandler::expansionLoaded (Expansion* currentExpansion)
{
    std::optional<WeakCallbackHolder> f;

    {
        const juce::ScopedLock sl (callbackLock);

        // Both tests are needed. setExpansionCallback() sets the flag even when it refused the
        // value, and in that case the holder can still be the empty one from the constructor.
        if (! expansionCallbackSet.load() || ! expansionCallback.isCallable())
            return;

        f.emplace (expansionCallback);
    }

    // Called on the notifying thread; the function itself runs as a callback job.
    callAfterNotification (*f, { createReference (currentExpansion) });
}

void ScriptExpansionHandler::logMessage (const juce::String& message, bool isCritical)
{
    std::optional<WeakCallbackHolder> f;

    {
        const juce::ScopedLock sl (callbackLock);

        if (! errorFunctionSet.load() || ! errorFunction.isCallable())
            return;

        // The copy lets the call go on outside the lock, so a script function that sets a new
        // error function does not wait for its own caller.
        f.emplace (errorFunction);
    }

    callAfterNotification (*f, { V (message), V (isCritical) });
}

//==============================================================================
int ScriptExpansionHandler::restoreEncryptedScripts (juce::ValueTree tree, const juce::ValueTree& scriptTable,
                                                     const juce::BlowFish* cipher)
{
    // ValueTree objects share their data when copied, so a change made to the tree passed by value
    // here is seen in the caller's tree as well.
    return ExpansionDataArchive::restoreEncryptedScripts (tree, scriptTable, cipher);
}

} // namespace orvo
