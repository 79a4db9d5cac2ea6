/*
 * Builds the table of contents of a folder by walking it recursively, with items for its
 * subfolders and Markdown pages. createRootItem drives the walk and first stores the database
 * root, which the other methods need to make their URLs relative.
 */
#include "tools/docs/DirectoryItemGenerator.h"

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

    // A fully transparent colour counts as unset, in which case the generator's own colour is
    // applied to the whole tree.
    if (item.colour.getAlpha() != 0)
        colour = item.colour;

    item.setColourRecursive (colour);
    return item;
}

void MarkdownDataBase::DirectoryItemGenerator::fillItemFromFile (Item& item, const juce::File& page) const
{
    // Windows paths come with backslashes: "guide\intro.md" becomes "guide/intro.md".
    item.url = MarkdownLink (rootDirectory, page.getRelativePathFrom (rootDirectory).replaceCharacter ('\\', '/'));
    item.tocString = MarkdownLink::getPrettyName (item.url.toString (MarkdownLink::Format::LastPathSegment));
    item.keywords = { item.tocString };

    if (item.colour.getAlpha() == 0)
        item.colour = colour;
}

void MarkdownDataBase::DirectoryItemGenerator::addFileRecursive (Item& item, const juce::File& f)
{
    if (f.isDirectory())
    {
        item.url = MarkdownLink (rootDirectory, f.getRelativePathFrom (rootDirectory).replaceCharacter ('\\', '/'));
        item.tocString = MarkdownLink::getPrettyName (item.url.toString (MarkdownLink::Format::LastPathSegment));

        // Hidden entries are scanned too.
        auto entries = f.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        // The file system promises no order, so sorting makes the walk repeatable.
        entries.sort();

        for (const auto& e : entries)
        {
            if (e.isDirectory() || e.hasFileExtension (".md"))
            {
                Item child;
                addFileRecursive (child, e);

                if (child.isValid())
                    item.addChild (child);
            }
        }

        item.sortChildren();
        return;
    }

    // Returning here leaves the item as it was constructed, for the caller's validity test to
    // judge. The comparison ignores case, so "README.md" is skipped too.
    if (f.getFileName().toLowerCase() == "readme.md")
        return;

    fillItemFromFile (item, f);
}

} // namespace orvo
