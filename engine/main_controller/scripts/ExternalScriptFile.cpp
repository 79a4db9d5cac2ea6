/*
 * Turns runtime error text into entries and puts a script's document on disk. A failed result is
 * split into lines, each parsed into a RuntimeError, and the list goes to the broadcaster. Both
 * saving and extracting end in writeToFile(), which records the new time and save point only after
 * a successful write.
 */
#include "engine/main_controller/scripts/ExternalScriptFile.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/LineEnds.h"
#include "engine/project/ui/MessageWithIcon.h"

namespace orvo
{

namespace
{
    const juce::String overwriteTitle ("Overwrite local file");

    /** The document's text with "\n" line ends, whatever the document holds. */
    juce::String getTextWithUnixLineEnds (const juce::CodeDocument& doc)
    {
        return LineEnds::toUnix (doc.getAllContent(), true);
    }
}

//==============================================================================
ExternalScriptFile::RuntimeError::RuntimeError (const juce::String& line)
{
    file = line.upToFirstOccurrenceOf ("(", false, false);
    lineNumber = line.fromFirstOccurrenceOf ("(", false, false).getIntValue();

    // For "a.js(12): warning: Unused: x" the rest after ")" starts with a colon, so its first
    // token is empty. Once that is dropped, parts[0] is the kind and the message becomes "Unused:
    // x".
    auto parts = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (")", false, false), ":", "");
    parts.removeEmptyStrings (false);

    if (parts.size() > 0)
        errorLevel = parts[0].trim() == "warning" ? Warning : Error;

    // A message may itself contain colons: everything after the kind belongs to it.
    parts.remove (0);
    errorMessage = parts.joinIntoString (":").trim();

    if (errorMessage.isEmpty())
        errorLevel = NoError;
}

//==============================================================================
ExternalScriptFile::ExternalScriptFile (const juce::File& scriptFile, ResourceType type)
    : lastEditTime (scriptFile.getLastModificationTime()),
      resourceType (type),
      file (scriptFile)
{
}

ExternalScriptFile::~ExternalScriptFile()
{
    // Turns weak references to this script null before its members are destroyed.
    masterReference.clear();
}

//==============================================================================
void ExternalScriptFile::storeRuntimeErrors (const juce::Result& r)
{
    runtimeErrors.clearQuick();

    if (r.failed())
    {
        auto lines = juce::StringArray::fromLines (r.getErrorMessage());

        for (const auto& l : lines)
            runtimeErrors.add (RuntimeError (l));
    }

    // Also sent for an ok result, so listeners learn that the list is now empty. The pointer
    // refers to the member list, not to a copy.
    runtimeErrorBroadcaster.sendMessage (juce::sendNotificationAsync, &runtimeErrors);
}

bool ExternalScriptFile::writeToFile()
{
    if (AtomicFileWriter::writeText (file, getTextWithUnixLineEnds (content)).failed())
        return false;

    // Writing changed the file's time, so it is read again afterwards.
    lastEditTime = file.getLastModificationTime();
    content.setSavePoint();
    return true;
}

bool ExternalScriptFile::extractEmbeddedToFile()
{
    if (resourceType == FileBased)
        return false;

    if (file.existsAsFile())
    {
        const auto question = "The file " + file.getFileName()
                            + " from the snippet already exists. Do you want to overwrite your local file?";

        if (! MessageWithIcon::showYesNoWindow (overwriteTitle, question, MessageWithIcon::Question))
            return false;
    }

    if (! file.getParentDirectory().createDirectory() || ! writeToFile())
        return false;

    // Changed only after the write succeeded: a failed or refused extraction stays embedded and
    // can be tried again.
    resourceType = FileBased;
    return true;
}

} // namespace orvo
