#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace orvo
{

/** What the controller's script services ask of a script processor.

    Script processors derive from a Processor and from this class; the compile broadcaster
    finds them in the module tree, asks for the script files they include and passes them the
    call-stack setting. The script processors themselves add their compilation and content.
*/
class JavascriptProcessorBase
{
public:
    virtual ~JavascriptProcessorBase() = default;

    /** The external script files that the last compile included, in include order. */
    virtual int getNumWatchedFiles() const = 0;
    virtual juce::File getWatchedFile (int index) const = 0;

    /** Switches the recording of the script call stack on or off. */
    virtual void setCallStackEnabled (bool shouldBeEnabled) = 0;

    /** True only for the MIDI script processor that holds the instrument's interface. */
    virtual bool isFront() const { return false; }

    /** Called with the outcome once a compile has finished. */
    using CompileCallback = std::function<void (const juce::Result&)>;

    /** Compiles the script through the script thread pool, reloading a connected external
        file first; the callback may be empty. The controller calls it for every script
        processor when all scripts are recompiled.
    */
    virtual void compileScript (const CompileCallback& callback)   { juce::ignoreUnused (callback); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptProcessorBase)
};

} // namespace orvo
