#pragma once

#include <juce_core/juce_core.h>

namespace lattix::wrap::clone_manager
{

/** Told by a clone container when its clone count changes. The call may come from the audio
    thread (a host value), so an override must neither allocate nor wait.
*/
struct Listener
{
    virtual ~Listener() { masterReference.clear(); }

    virtual void numClonesChanged (int newNumClones) = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
};

} // namespace lattix::wrap::clone_manager
