/*
 * Checks a header file against the name of the folder that an expansion is to be installed in. A
 * table pairs header contents with the error they should give, or null where the check should
 * pass; two helpers make the contents as a binary tree or as XML text, since both forms are
 * accepted. The loop writes one header at a time to the same path and compares the result's
 * message.
 */
#include "engine/project/expansions/ExpansionArchiveHeader.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvo
{
namespace
{
juce::MemoryBlock binaryHeader (const juce::String& name)
{
    juce::ValueTree root ("Expansion");
    juce::ValueTree info ("ExpansionInfo");
    info.setProperty ("Name", name, nullptr);
    root.appendChild (info, nullptr);

    juce::MemoryOutputStream out;
    root.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock textHeader (const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the file holds just the text.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
}

TEST (ExpansionArchiveHeader, ChecksTheHeaderAgainstTheExpansionFolderName)
{
    juce::TemporaryFile root;
    ASSERT_TRUE (root.getFile().createDirectory());
    // Only a path: the folder is never created, so the check has to work from its name alone.
    const auto expansionFolder = root.getFile().getChildFile ("Strings");

    struct Case
    {
        const char* what;
        std::optional<juce::MemoryBlock> header;   // none: no header file at all
        const char* expectedError;                 // null: the check passes
    };

    const Case cases[] = {
        { "binary tree", binaryHeader ("Strings"), nullptr },
        { "xml", textHeader ("<Expansion><ExpansionInfo Name=\"Strings\"/></Expansion>"), nullptr },
        { "missing file", std::nullopt, ExpansionArchiveHeader::missingMetadataText },
        { "empty file", juce::MemoryBlock(), ExpansionArchiveHeader::unreadableMetadataText },
        { "broken xml", textHeader ("<Expansion><ExpansionInfo Name="), ExpansionArchiveHeader::unreadableMetadataText },
        { "xml without info", textHeader ("<Expansion><Other Name=\"Strings\"/></Expansion>"), ExpansionArchiveHeader::unreadableMetadataText },
        { "info without name", textHeader ("<Expansion><ExpansionInfo Version=\"1\"/></Expansion>"), ExpansionArchiveHeader::unreadableMetadataText },
        { "other bank", binaryHeader ("Brass"), ExpansionArchiveHeader::nameMismatchText },
        { "name that leaves the folder", binaryHeader ("../Strings"), ExpansionArchiveHeader::nameMismatchText },
    };

    const auto headerFile = root.getFile().getChildFile (ExpansionArchiveHeader::headerFileName);

    for (const auto& c : cases)
    {
        // Removes the header of the row before, without which the "missing file" row would find
        // one.
        headerFile.deleteFile();

        if (c.header.has_value())
        {
            ASSERT_TRUE (headerFile.create().wasOk());
            // An empty block skips the write, because replaceWithData deletes the file when given
            // no bytes, and the "empty file" row would turn into a second "missing file" row.
            ASSERT_TRUE (c.header->isEmpty() || headerFile.replaceWithData (c.header->getData(), c.header->getSize()));
        }

        const auto r = ExpansionArchiveHeader::check (headerFile, expansionFolder);

        if (c.expectedError == nullptr)
            EXPECT_TRUE (r.wasOk()) << c.what << ": " << r.getErrorMessage();
        else
            EXPECT_EQ (r.getErrorMessage(), juce::String (c.expectedError)) << c.what;
    }
}

} // namespace orvo
