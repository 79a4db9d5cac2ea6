#pragma once

#include "language/interpreter/CyclicReferenceCheck.h"

namespace orvo
{

//==============================================================================
/** A script object that keeps script values of its own where the cyclic-reference check
    cannot see them (an interface panel's stored data, for instance).

    The check hands such an object to updateCyclicReferenceList() instead of walking it as a
    plain object; the object reports each value it keeps through
    CyclicReferenceCheck::reportChild(), so a value that leads back to the object is found.
*/
class OrvoJavascriptEngine::CyclicReferenceCheckBase
{
public:
    virtual ~CyclicReferenceCheckBase() = default;

    /** Called before a compilation when the check is wanted: arms whatever the object needs. */
    virtual void prepareCycleReferenceCheck() = 0;

    /** Reports the object's own references, the object being reached under the path. False
        stops the run: a cycle was found, the walk went too deep or the thread must stop.
    */
    virtual bool updateCyclicReferenceList (CyclicReferenceCheck::ThreadData& data, const juce::String& path) = 0;
};

} // namespace orvo
