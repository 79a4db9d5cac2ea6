#include "engine/markdown/DirectoryItemGenerator.h"

#include "engine/markdown/MarkdownParser.h"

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

void MarkdownDataBase::DirectoryItemGenerator::addFolderPage (Item& folderItem)
{
    const auto type = folderItem.url.getType();
    const auto page = folderItem.url.toFile (MarkdownLink::ContentFile, folderItem.url.getRoot());

    if (type == MarkdownLink::WebContent || type == MarkdownLink::Icon || ! page.existsAsFile())
        return;

    Item pageItem;
    MarkdownParser::fillItemFromFile (rootDirectory, pageItem, page, folderItem.colour);

    if (! pageItem.isValid())
        return;

    folderItem.description = pageItem.description;
    folderItem.keywords = pageItem.keywords;

    const auto folderLink = folderItem.url;

    pageItem.callRecursive ([&folderLink] (Item& i)
    {
        i.index = 0;
        i.url = folderLink.withAnchor (i.url.toString (MarkdownLink::Format::AnchorWithoutHash));
        return false;
    });

    for (const auto& c : pageItem.children)
        folderItem.addChild (c);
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

        if (error || (int) foldersInScan.size() >= maxFolderDepth
            || std::find (foldersInScan.begin(), foldersInScan.end(), resolved) != foldersInScan.end())
            return;

        foldersInScan.push_back (resolved);

        item.url = MarkdownLink (rootDirectory, f.getRelativePathFrom (rootDirectory).replaceCharacter ('\\', '/'));
        item.fillMetadataFromURL();
        addFolderPage (item);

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

    MarkdownParser::fillItemFromFile (rootDirectory, item, f, colour);
}

} // namespace orvo
