// The template of a documentation page that does not exist yet.
#include "engine/markdown/MarkdownHeader.h"

#include "engine/markdown/MarkdownLink.h"

namespace orvo
{

juce::File MarkdownHeader::createEmptyPage (const juce::File& folder, const juce::String& name, const juce::String& summary)
{
    // A Readme, in any letter case, stands for its folder, so its keyword comes from the folder's
    // name; other pages use their own.
    const auto keyword = name.toLowerCase() == "readme" ? MarkdownLink::getPrettyName (folder.getFileName()) : name;
    const auto file = folder.getChildFile (name + ".md");

    if (file.existsAsFile())
        return file;

    juce::String text;
    // Keywords first, then one summary value: the order that checkValid() accepts.
    text << "---\n"
         << "keywords: " << keyword << "\n"
         << "summary:  " << (summary.isEmpty() ? juce::String ("[Enter summary]") : summary) << "\n"
         << "author:   " << defaultAuthor << "\n"
         << "modified: " << juce::Time::getCurrentTime().formatted ("%d.%m.%Y") << "\n"
         << "---\n"
         << "  \n"
         << "![warning](/images/icon_warning:64px)  \n"
         << "> Oops, this document has not been created yet. Luckily, you can help out. If you want to learn how to "
            "contribute to the documentation, please visit [this site](glossary/contributing#contributing) to learn more.  \n";

    // Creates the file's own parent, not just the given folder, so a name such as "a/b" gets its
    // "a" directory as well.
    if (file.getParentDirectory().createDirectory().wasOk())
        file.replaceWithText (text, false, false, "\n");

    return file;
}

} // namespace orvo
