/*
 * Lets scripts make web requests and downloads through a GlobalServer that does the queueing. Most
 * registered functions convert their arguments and forward them; requests and downloads are also
 * given the script's callback and this object as their owner. In the other direction the
 * GlobalServer reports its queue length to queueChanged, which calls the script when the queue
 * starts or stops waiting. That callback is guarded by callbackLock, and the destructor undoes the
 * registration and the ownership.
 */
#include "scripting/api/Server.h"

#include "scripting/objects/ScriptFile.h"

namespace orvo
{
namespace ScriptingApi
{
namespace
{
    using V = juce::var;

    Server& serverOf (ApiClass* c)      { return *static_cast<Server*> (c); }
    // Dereferences without a check, so it depends on the constructor having been given a server.
    GlobalServer& globalOf (ApiClass* c) { return *serverOf (c).getGlobalServer(); }
}

Server::Server (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, GlobalServer* server)
    : ConstScriptingObject (owner, 0),
      globalServer (server),
      scriptEngine (engine)
{
    jassert (globalServer != nullptr);
    globalServer->addListener (this);

    addFunction3 ("callWithGET", [] (ApiClass* c, V subURL, V params, V callback) -> V
    {
        serverOf (c).callWithMethod (subURL.toString(), params, callback, false);
        return V::undefined();
    });

    addFunction3 ("callWithPOST", [] (ApiClass* c, V subURL, V params, V callback) -> V
    {
        serverOf (c).callWithMethod (subURL.toString(), params, callback, true);
        return V::undefined();
    });

    addFunction0 ("cleanFinishedDownloads", [] (ApiClass* c) -> V
    {
        globalOf (c).cleanFinishedDownloads();
        return V::undefined();
    });

    addFunction4 ("downloadFile", [] (ApiClass* c, V subURL, V params, V target, V callback) -> V
    {
        return serverOf (c).downloadFile (subURL.toString(), params, target, callback);
    });

    addFunction0 ("getPendingCalls", [] (ApiClass* c) -> V
    {
        // The list is built afresh for each call: later changes to the queue do not alter an array
        // the script already holds, and an empty queue gives an empty array.
        juce::Array<V> list;

        for (auto* call : globalOf (c).getPendingCalls())
            list.add (V (call));

        return list;
    });

    addFunction0 ("getPendingDownloads", [] (ApiClass* c) -> V
    {
        juce::Array<V> list;

        for (auto* d : globalOf (c).getPendingDownloads())
            list.add (V (d));

        return list;
    });

    addFunction1 ("isEmailAddress", [] (ApiClass*, V email) -> V
    {
        return juce::URL::isProbablyAnEmailAddress (email.toString());
    });

    addFunction0 ("isOnline", [] (ApiClass* c) -> V { return serverOf (c).isOnline(); });

    addFunction0 ("resendLastCall", [] (ApiClass* c) -> V
    {
        // The online test comes first, so when offline the result is false and nothing is resent.
        // It uses this class's isOnline, which credits the probe's time to the script.
        return serverOf (c).isOnline() && globalOf (c).resendLastCall();
    });

    addFunction1 ("setBaseURL", [] (ApiClass* c, V url) -> V
    {
        globalOf (c).setBaseURL (url.toString());
        return V::undefined();
    });

    addFunction1 ("setEnforceTrailingSlash", [] (ApiClass* c, V b) -> V
    {
        globalOf (c).setEnforceTrailingSlash ((bool) b);
        return V::undefined();
    });

    addFunction1 ("setHttpHeader", [] (ApiClass* c, V header) -> V
    {
        globalOf (c).setHttpHeader (header.toString());
        return V::undefined();
    });

    addFunction1 ("setNumAllowedDownloads", [] (ApiClass* c, V n) -> V
    {
        globalOf (c).setNumAllowedDownloads ((int) n);
        return V::undefined();
    });

    addFunction1 ("setServerCallback", [] (ApiClass* c, V callback) -> V
    {
        serverOf (c).setServerCallback (callback);
        return V::undefined();
    });

    addFunction1 ("setTimeoutMessageString", [] (ApiClass* c, V message) -> V
    {
        globalOf (c).setTimeoutMessageString (message.toString());
        return V::undefined();
    });
}

// The GlobalServer must still exist here. Listening ends first, so if forgetCallsOf changes the
// queue, the report does not come back to an object that is being destroyed.
Server::~Server()
{
    globalServer->removeListener (this);
    globalServer->forgetCallsOf (this);
}

juce::Identifier Server::getObjectName() const
{
    static const juce::Identifier id ("Server");
    return id;
}

void Server::callWithMethod (const juce::String& subURL, const juce::var& parameters, const juce::var& callback, bool isPost)
{
    WeakCallbackHolder holder (getScriptProcessor(), scriptEngine.get(), callback, 2);
    // This has to happen before the move below, after which the local holder no longer has the
    // callback.
    holder.refreshFunction();
    // Passing this marks the call as belonging to this object, which is the key the destructor
    // hands to forgetCallsOf.
    globalServer->addPendingCallback (new GlobalServer::PendingCallback (std::move (holder), subURL, parameters, isPost, this));
}

juce::var Server::downloadFile (const juce::String& subURL, const juce::var& parameters, const juce::var& targetFile,
                                const juce::var& callback)
{
    using Download = ScriptingObjects::ScriptDownloadObject;

    const auto* target = ScriptingObjects::ScriptFile::getFileOf (targetFile);

    if (target == nullptr)
        return juce::var::undefined();

    // The match is by target file, not by URL: a second call for a file still being downloaded
    // returns the first download object, and its own URL, parameters and callback go unused.
    if (auto existing = globalServer->getActiveDownloadFor (*target))
        return juce::var (existing.get());

    Download::Ptr download (new Download (getScriptProcessor(), scriptEngine.get(),
                                          globalServer->getDownloadURL (subURL, parameters), *target, callback));
    globalServer->addDownload (download, this);
    return juce::var (download.get());
}

bool Server::isOnline()
{
    // The probe blocks the script: the time it took does not count against the script's
    // execution limit.
    const auto start = juce::Time::getMillisecondCounter();
    const auto online = globalServer->isOnline();

    // The engine may be gone, hence the test. The counter is unsigned, so the difference stays
    // right when it wraps: from 4294967290 to 4 is 10 ms.
    if (auto* e = scriptEngine.get())
        e->extendTimeout ((int) (juce::Time::getMillisecondCounter() - start));

    return online;
}

void Server::setServerCallback (const juce::var& callback)
{
    // The 1 matches the single argument that queueChanged passes. The holder is prepared before
    // the lock is taken, which keeps the locked part down to the swap.
    auto holder = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), scriptEngine.get(), callback, 1);
    holder->refreshFunction();

    const juce::ScopedLock sl (callbackLock);
    // The previous holder is destroyed under the lock, so it cannot vanish while queueChanged is
    // calling it.
    serverCallback = std::move (holder);
}

void Server::queueChanged (int numPendingCalls)
{
    // A queue of two that shrinks to one is still waiting: only the changes between an empty
    // and a waiting queue are news.
    const juce::ScopedLock sl (callbackLock);
    const auto nowWaiting = numPendingCalls > 0;

    if (nowWaiting == callsWaiting)
        return;

    // Stored even when there is no callback, so one set later hears of the next real change.
    // Starting from an idle queue, the counts 1, 2, 1, 0 call the script twice: true at the first
    // 1 and false at 0.
    callsWaiting = nowWaiting;

    if (serverCallback != nullptr && serverCallback->isCallable())
        serverCallback->call ({ nowWaiting });
}

} // namespace ScriptingApi
} // namespace orvo
