#include "lattix/core/NetworkParameterHandler.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/containers/BlockSizeHelpers.h"

#include <cmath>
#include <optional>

namespace lattix
{

Parameter* NetworkParameterHandler::getParameterAt (int index) const
{
    if (auto* r = root.get())
        if (juce::isPositiveAndBelow (index, r->getNumParameters()))
            return r->getParameterFromIndex (index);

    return nullptr;
}

juce::Identifier NetworkParameterHandler::getParameterId (int index) const
{
    if (auto* p = getParameterAt (index))
        if (const auto id = p->getId(); id.isNotEmpty())
            return juce::Identifier (id);

    return {};
}

int NetworkParameterHandler::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    if (auto* r = root.get())
        for (int i = 0; i < r->getNumParameters(); ++i)
            if (auto* p = r->getParameterFromIndex (i); p != nullptr && p->getId() == id.toString())
                return i;

    return -1;
}

int NetworkParameterHandler::getNumParameters() const
{
    auto* r = root.get();
    return r != nullptr ? r->getNumParameters() : 0;
}

void NetworkParameterHandler::setParameter (int index, float newValue)
{
    // a NaN or infinity would pass every range conversion and reach the nodes' signal
    if (! std::isfinite (newValue))
        return;

    // Host values arrive on the audio thread while the message thread may edit the root's
    // parameter list or a parameter's target: both change only under the holder's write
    // lock. The audio thread never waits for it and drops a value that meets an edit (the
    // host's next value sets it); other threads wait for the edit to end.
    orvo::SpinReadWriteLock* lock = nullptr;

    // inside the holder's withParameterHandler() the thread holds a read count already
    if (auto* r = root.get())
        if (auto* n = r->getRootNetwork())
            if (auto* h = n->getParentHolder(); h != nullptr && ! h->isReadByThisThread())
                lock = &h->getConnectionLock();

    std::optional<orvo::SpinReadWriteLock::ScopedTryReadLock> tryRead;
    std::optional<orvo::SpinReadWriteLock::ScopedReadLock> read;

    if (lock != nullptr && ! lock->isWriteLockedByCurrentThread())
    {
        tryRead.emplace (*lock);

        if (! tryRead->isHeld())
        {
            if (! blocksize::mayPrepareOnThisThread())
                return;

            tryRead.reset();
            read.emplace (*lock);
        }
    }

    if (auto* p = getParameterAt (index))
        p->setValueAsync ((double) newValue);
}

float NetworkParameterHandler::getParameter (int index) const
{
    auto* p = getParameterAt (index);
    return p != nullptr ? (float) p->getValue() : 0.0f;
}

} // namespace lattix
