#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The markdown preview that a documentation panel shows; the main controller holds the
    current one by weak reference so that the markdown floating tile can find it.
*/
class MarkdownContentProcessor
{
public:
    virtual ~MarkdownContentProcessor()
    {
        masterReference.clear();
    }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownContentProcessor)
};

} // namespace orvo
