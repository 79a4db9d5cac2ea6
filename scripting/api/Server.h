#pragma once

#include "scripting/api/GlobalServer.h"

namespace orvo
{
namespace ScriptingApi
{

/** The script's "Server" object: HTTP calls to the instrument's web server through the global
    server, whose own thread performs them, and the settings of those calls.
*/
class Server  : public ConstScriptingObject,
                public GlobalServer::Listener
{
public:
    Server (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, GlobalServer* globalServer);
    ~Server() override;

    juce::Identifier getObjectName() const override;

    /** Queues a call; the callback receives the status and the response. */
    void callWithMethod (const juce::String& subURL, const juce::var& parameters, const juce::var& callback, bool isPost);

    /** A download of the sub-URL into the target file (a File object), or undefined for any
        other target. While a download of the same target is under way, that one is returned
        and the new callback is not used.
    */
    juce::var downloadFile (const juce::String& subURL, const juce::var& parameters, const juce::var& targetFile,
                            const juce::var& callback);

    void setServerCallback (const juce::var& callback);

    /** The global server's probe; the time it blocks is added to the script's deadline. */
    bool isOnline();

    /** Tells the server callback whether calls wait: true when the queue stops being empty,
        false when it becomes empty. Counts above 1 say nothing new.
    */
    void queueChanged (int numPendingCalls) override;

    GlobalServer* getGlobalServer() const noexcept      { return globalServer; }

private:
    GlobalServer* globalServer;
    juce::WeakReference<OrvoJavascriptEngine> scriptEngine;

    juce::CriticalSection callbackLock;
    std::unique_ptr<WeakCallbackHolder> serverCallback;
    bool callsWaiting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Server)
};

} // namespace ScriptingApi
} // namespace orvo
