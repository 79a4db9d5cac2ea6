#include "lattix/core/FaustManager.h"

namespace lattix
{

void DspNetwork::FaustManager::addListener (FaustListener* l)
{
    if (l == nullptr)
        return;

    {
        const orvo::SpinReadWriteLock::ScopedWriteLock sl (listenerLock);

        if (! listeners.contains (l))
            listeners.add (l);
    }

    l->onFileSelected (selectedFile);
    l->onCompiled (compiledFile, lastResult);
}

void DspNetwork::FaustManager::removeListener (FaustListener* l)
{
    const orvo::SpinReadWriteLock::ScopedWriteLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void DspNetwork::FaustManager::selectFile (const juce::File& f, bool notify)
{
    selectedFile = f;

    if (! notify)
        return;

    const orvo::SpinReadWriteLock::ScopedReadLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->onFileSelected (selectedFile);
}

void DspNetwork::FaustManager::notifyCompiled()
{
    const orvo::SpinReadWriteLock::ScopedReadLock sl (listenerLock);

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->onCompiled (compiledFile, lastResult);
}

} // namespace lattix
