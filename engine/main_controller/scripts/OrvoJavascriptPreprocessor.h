#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The script preprocessor every script engine of one controller shares.

    It keeps no state: the engines and the parsers of the files they include hold it so that
    they all see the same one, which the controller creates when it is first asked for.
*/
class OrvoJavascriptPreprocessor  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<OrvoJavascriptPreprocessor>;

    OrvoJavascriptPreprocessor() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoJavascriptPreprocessor)
};

} // namespace orvo
