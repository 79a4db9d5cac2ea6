#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** A script object that processes audio in place: the DSP module instances. Scripts hand it a
    buffer or an array of buffers with module >> buffer or module << buffer, as they would with
    its processBlock method. Errors are thrown as texts and become script errors at the operator.
*/
class BlockProcessingObject
{
public:
    virtual ~BlockProcessingObject() = default;

    /** Processes the buffer, or the array of buffers, in place. */
    virtual void processBlock (const juce::var& data) = 0;
};

} // namespace orvo
