#pragma once

#include "engine/markdown/MarkdownDataBase.h"

#include <string>
#include <vector>

namespace orvo
{

/** Turns a folder of markdown pages into a tree of items: one per sub-folder and per page.

    A database holder creates it when the database is rebuilt from the source folder. Pages
    give items with their link and a title made from their file name; the headlines and header
    values of pages are not read yet.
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
    void fillItemFromFile (Item& item, const juce::File& page) const;

    /** The folders being scanned, by their resolved paths: a folder met again through a
        symbolic link is one of its own ancestors and is skipped.
    */
    void addFileRecursive (Item& item, const juce::File& f, std::vector<std::string>& foldersInScan);

    juce::File startDirectory;
};

} // namespace orvo
