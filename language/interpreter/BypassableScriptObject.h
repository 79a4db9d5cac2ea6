#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** A script object whose sending a ".bypass" block directive switches off for the block: the
    script broadcasters, which live above the interpreter.
*/
class BypassableScriptObject
{
public:
    BypassableScriptObject()                    { masterReference.getSharedPointer (this); }
    virtual ~BypassableScriptObject()           { masterReference.clear(); }

    virtual bool isBypassed() const noexcept = 0;
    virtual void setBypassedByScope (bool shouldBeBypassed) = 0;

    /** Sends the last values again, synchronously only when the object always sends so. */
    virtual void resendAfterScope() = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (BypassableScriptObject)
};

} // namespace orvo
