#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo
{

/** A script file that script processors include, shared by every processor that includes it.

    It holds the script text as a code document, the result of the last compile and the runtime
    errors reported for it. A file-based script lives on disk and is written back when the
    scripts are saved; an embedded one came with a snippet and can be extracted to its file.
*/
class ExternalScriptFile  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ExternalScriptFile>;

    /** Where the script's text came from. */
    enum ResourceType
    {
        EmbeddedInSnippet = 0,
        FileBased = 1
    };

    /** One line of a runtime error message: "file (line): kind: message". */
    struct RuntimeError
    {
        enum ErrorLevel
        {
            Error = 0,
            Warning = 1,
            NoError = 2
        };

        RuntimeError() = default;

        /** Parses one line. A line without "(" becomes a file name with line 0; a line
            without a message is NoError.
        */
        explicit RuntimeError (const juce::String& line);

        ErrorLevel errorLevel = NoError;
        juce::String file;
        int lineNumber = 0;
        juce::String errorMessage;
    };

    using RuntimeErrorList = juce::Array<RuntimeError>;
    using RuntimeErrorBroadcaster = LambdaBroadcaster<RuntimeErrorList*>;

    /** A file-based script with an empty document; the edit time is the file's. */
    explicit ExternalScriptFile (const juce::File& file, ResourceType type = FileBased);
    ~ExternalScriptFile() override;

    //==============================================================================
    void setCompileResult (const juce::Result& r)                 { compileResult = r; }
    juce::Result getCompileResult() const                         { return compileResult; }

    juce::File getScriptFile() const                              { return file; }
    juce::CodeDocument& getScriptDocument() noexcept              { return content; }

    ResourceType getResourceType() const noexcept                 { return resourceType; }

    /** The file's modification time when this object was made or last written. */
    juce::Time getLastEditTime() const noexcept                   { return lastEditTime; }

    //==============================================================================
    /** Replaces the runtime errors with one entry per line of a failed result (none for an
        ok result) and tells the broadcaster's listeners (asynchronously).
    */
    void storeRuntimeErrors (const juce::Result& r);

    const RuntimeErrorList& getRuntimeErrors() const noexcept     { return runtimeErrors; }
    RuntimeErrorBroadcaster& getRuntimeErrorBroadcaster() noexcept { return runtimeErrorBroadcaster; }

    //==============================================================================
    /** Writes the document over the file (line ends "\n") and takes the file's new
        modification time. Answers false when the file could not be written; the file then
        keeps its old content and the document stays unsaved.
    */
    bool writeToFile();

    /** Writes an embedded script to its file and makes it file-based. A file that exists is
        only overwritten after the user agreed. Answers whether the script was written.
    */
    bool extractEmbeddedToFile();

private:
    juce::Time lastEditTime;
    ResourceType resourceType;
    RuntimeErrorBroadcaster runtimeErrorBroadcaster;
    RuntimeErrorList runtimeErrors;
    juce::Result compileResult = juce::Result::ok();
    const juce::File file;
    juce::CodeDocument content;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalScriptFile)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalScriptFile)
};

} // namespace orvo
