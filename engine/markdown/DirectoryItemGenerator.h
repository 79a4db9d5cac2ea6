#pragma once

#include "engine/markdown/MarkdownDataBase.h"

#include <string>
#include <vector>

namespace orvo
{

/** Turns a folder of markdown pages into a tree of items: one per sub-folder and per page,
    with the headlines of every page below it.

    A database holder creates it when the database is rebuilt from the source folder. A
    folder takes its texts from the header of its "Readme.md", whose headlines become the
    folder's first children, pointing into that page.
*/
class MarkdownDataBase::DirectoryItemGenerator  : public MarkdownDataBase::ItemGeneratorBase
{
public:
    DirectoryItemGenerator (const juce::File& folder, juce::Colour c);

    /** Scans the start folder; items without colour take their parent's. */
    Item createRootItem (MarkdownDataBase& parent) override;

    /** Fills the item from a folder (its pages and sub-folders, sorted) or a page. */
    void addFileRecursive (Item& item, const juce::File& f);

private:
    void addFolderPage (Item& folderItem);

    /** The folders being scanned, by their resolved paths: a folder met again through a
        symbolic link is one of its own ancestors and is skipped, as is one deeper than
        maxFolderDepth.
    */
    void addFileRecursive (Item& item, const juce::File& f, std::vector<std::string>& foldersInScan);

    juce::File startDirectory;
};

} // namespace orvo
