#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "lattix/core/DspNetwork.h"

namespace lattix
{

/** A network's registry of listeners for Faust source files: the selected file and the result
    of the last compile reach every listener. Nothing that processes audio listens.
*/
class DspNetwork::FaustManager
{
public:
    class FaustListener
    {
    public:
        virtual ~FaustListener() = default;

        virtual void onFileSelected (const juce::File& f)                               { juce::ignoreUnused (f); }
        virtual void onBeforeCompile (const juce::File& f)                              { juce::ignoreUnused (f); }
        virtual juce::Result compileFile (const juce::File& f)                          { juce::ignoreUnused (f); return juce::Result::ok(); }
        virtual void onCompiled (const juce::File& f, const juce::Result& compileResult) { juce::ignoreUnused (f, compileResult); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (FaustListener)
    };

    /** The processor's controller runs the compile jobs; without one they run at once. */
    explicit FaustManager (orvo::ScriptEngineOwner* scriptProcessor = nullptr);

    /** Adds the listener once and tells it the selected file and the last compile result. */
    void addListener (FaustListener* l);
    void removeListener (FaustListener* l);

    void selectFile (const juce::File& f, bool notify);

    /** Tells the listeners that the file is about to compile, then, once the voices are
        killed, has each listener compile it on the sample-loading thread; the first failure
        ends the job and becomes the last result. With notify, the listeners hear of the result
        on the message thread afterwards.
    */
    void startCompile (const juce::File& f, bool notify);

    /** Tells every listener the compiled file and the last result. */
    void notifyCompiled();

    juce::File getSelectedFile() const      { return selectedFile; }
    juce::Result getLastResult() const      { return lastResult; }
    juce::File getCompiledFile() const      { return compiledFile; }

private:
    orvo::SpinReadWriteLock listenerLock;
    juce::Result lastResult = juce::Result::ok();
    juce::File selectedFile, compiledFile;
    int numCompilesStarted = 0;
    juce::WeakReference<orvo::ScriptEngineOwner> processor;
    juce::Array<juce::WeakReference<FaustListener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FaustManager)
    JUCE_DECLARE_NON_COPYABLE (FaustManager)
};

} // namespace lattix
