#include "engine/markdown/DirectoryItemGenerator.h"

#include <algorithm>
#include <filesystem>

namespace orvo
{

MarkdownDataBase::DirectoryItemGenerator::DirectoryItemGenerator (const juce::File& folder, juce::Colour c)
    : ItemGeneratorBase (folder, c),
      startDirectory (folder)
{
}

MarkdownDataBase::Item MarkdownDataBase::DirectoryItemGenerator::createRootItem (MarkdownDataBase& parent)
{
    rootDirectory = parent.getRoot();

    Item item;
    addFileRecursive (item, startDirectory);

    if (item.colour.getAlpha() != 0)
        colour = item.colour;

    item.setColourRecursive (colour);
    return item;
}

void MarkdownDataBase::DirectoryItemGenerator::fillItemFromFile (Item& item, const juce::File& page) const
{
    item.url = MarkdownLink (rootDirectory, page.getRelativePathFrom (rootDirectory).replaceCharacter ('\\', '/'));
    item.tocString = MarkdownLink::getPrettyName (item.url.toString (MarkdownLink::Format::LastPathSegment));
    item.keywords = { item.tocString };

    if (item.colour.getAlpha() == 0)
        item.colour = colour;
}

void MarkdownDataBase::DirectoryItemGenerator::addFileRecursive (Item& item, const juce::File& f)
{
    std::vector<std::string> foldersInScan;
    addFileRecursive (item, f, foldersInScan);
}

void MarkdownDataBase::DirectoryItemGenerator::addFileRecursive (Item& item, const juce::File& f, std::vector<std::string>& foldersInScan)
{
    if (f.isDirectory())
    {
        std::error_code error;
        const auto resolved = std::filesystem::canonical (f.getFullPathName().toStdString(), error).string();

        if (error || std::find (foldersInScan.begin(), foldersInScan.end(), resolved) != foldersInScan.end())
            return;

        foldersInScan.push_back (resolved);

        item.url = MarkdownLink (rootDirectory, f.getRelativePathFrom (rootDirectory).replaceCharacter ('\\', '/'));
        item.tocString = MarkdownLink::getPrettyName (item.url.toString (MarkdownLink::Format::LastPathSegment));

        // Hidden entries are scanned too.
        auto entries = f.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        entries.sort();

        for (const auto& e : entries)
        {
            if (e.isDirectory() || e.hasFileExtension (".md"))
            {
                Item child;
                addFileRecursive (child, e, foldersInScan);

                if (child.isValid())
                    item.addChild (child);
            }
        }

        item.sortChildren();
        foldersInScan.pop_back();
        return;
    }

    if (f.getFileName().toLowerCase() == "readme.md")
        return;

    fillItemFromFile (item, f);
}

} // namespace orvo
