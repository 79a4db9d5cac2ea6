#pragma once

#include "engine/markdown/MarkdownLink.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>

namespace orvo
{

/** The tree of documentation pages: one item per folder, page and headline, built by item
    generators or read back from the compressed cache "content.dat".

    Owned by a database holder, which rebuilds it; read by the viewers and exporters on the
    message thread. A rebuild builds a fresh database and moves it in with takeContentFrom();
    the content lock guards that move against readers on other threads.
*/
class MarkdownDataBase
{
public:
    /** One entry of the tree; children are held by value. */
    struct Item
    {
        Item() = default;
        explicit Item (const MarkdownLink& link);

        /** Copies every field but the parent; the copied children point at the copy. */
        Item (const Item& other);
        Item& operator= (const Item& other);

        bool isValid() const noexcept       { return url.getType() != MarkdownLink::Invalid; }

        /** Calls the function on this item and then depth first on the children; stops and
            answers true at the first call that does.
        */
        bool callRecursive (const std::function<bool (Item&)>& f);

        /** Appends a copy of this item and of every descendant, in pre-order. */
        void addFlatList (juce::Array<Item>& list) const;

        /** Appends a copy as the last child: its parent is this item, its inherited weight is
            this item's weight less 10 (and so on down), and an unresolved link takes this
            item's link type.
        */
        void addChild (Item item);

        void removeChild (int index);

        /** Sorts by explicit index (items without one last), then by title in natural order. */
        void sortChildren();

        int getWeight() const noexcept;
        void setDefaultWeight (int newWeight);

        /** An item without colour takes the given one and hands its own to the children. */
        void setColourRecursive (juce::Colour c);

        juce::ValueTree createValueTree() const;
        void loadFromValueTree (const juce::ValueTree& v);

        /** The branch as the exported site's table of contents: "URL", "Title", "Colour" and
            "Children".
        */
        juce::var toJSONObject() const;

        static int compareByIndex (const Item& first, const Item& second);

        /** True when a keyword, the description or the title holds the text, both sides
            lower-cased, without slashes, brackets, back quotes, asterisks and blanks, and cut
            to 64 characters.
        */
        bool matchesSearch (const juce::String& searchText) const;

        juce::String tocString;
        MarkdownLink url;
        juce::StringArray keywords;
        juce::String description;
        bool isAlwaysOpen = false;
        juce::Colour colour { 0x00000000 };
        juce::String icon;
        int index = -1;
        int deltaWeight = 0;
        int absoluteWeight = -1;
        int defaultWeight = 100;
        Item* parent = nullptr;
        std::vector<Item> children;

    private:
        void setParentOfChildren();
    };

    //==============================================================================
    /** Gives the database one root item each; owned by the database. */
    class ItemGeneratorBase
    {
    public:
        ItemGeneratorBase (const juce::File& root, juce::Colour c) : colour (c), rootDirectory (root) {}
        virtual ~ItemGeneratorBase() = default;

        virtual Item createRootItem (MarkdownDataBase& parent) = 0;

        /** The page file of the link built on the generator's root. */
        juce::File getFileForUrl (const juce::String& url) const;

        juce::Colour colour;
        juce::File rootDirectory;
        Item rootItem;

        JUCE_DECLARE_NON_COPYABLE (ItemGeneratorBase)
    };

    class DirectoryItemGenerator;

    //==============================================================================
    MarkdownDataBase() = default;
    ~MarkdownDataBase() = default;

    void setRoot (const juce::File& newRootDirectory)   { rootDirectory = newRootDirectory; }
    juce::File getRoot() const                          { const juce::ScopedLock sl (contentLock); return rootDirectory; }

    /** Takes ownership. */
    void addItemGenerator (ItemGeneratorBase* generator)    { itemGenerators.add (generator); }
    void clearItemGenerators()                              { itemGenerators.clear(); }
    int getNumItemGenerators() const noexcept               { return itemGenerators.size(); }

    /** Reads "content.dat" of the root when the cache is to be used and the file expands;
        otherwise asks every generator in turn (ending early when a background thread is asked
        to stop) and sorts the top level.
    */
    void buildDataBase (bool useCache);

    /** The items of the tree in pre-order, made from the first tree it sees after a clear. */
    juce::Array<Item> getFlatList();
    void clearFlatList();

    /** Off the rebuilding thread, walk it only under the content lock. */
    Item& getRootItem() noexcept                            { return rootItem; }
    void resetRootItem()                                    { rootItem = {}; }

    /** Held by takeContentFrom() and by readers that walk the root item on another thread than
        the rebuilding one.
    */
    const juce::CriticalSection& getContentLock() const noexcept  { return contentLock; }

    /** Takes the other database's root item, root directory and generators (leaving it none)
        and forgets the cached flat list; the footer setting and progress counter stay.
    */
    void takeContentFrom (MarkdownDataBase& other);

    void setProgressCounter (std::atomic<double>* counter) noexcept { progressCounter = counter; }

    /** Told the same shares as the counter while building, for an owner whose counter may be
        taken away during the build.
    */
    void setProgressCallback (std::function<void (double)> callback)  { progressCallback = std::move (callback); }
    std::atomic<double>* getProgressCounter() const noexcept  { return progressCounter; }

    /** The link of the text; an unresolved page link becomes the link of the item with the
        same address, when there is one.
    */
    MarkdownLink getLink (const juce::String& urlText);

    /** One entry per titled child of every titled item: "key", "url", "weight", "color". */
    juce::var getHtmlSearchDatabaseDump();

    bool getCreateFooter() const noexcept                   { return createFooter; }
    void setCreateFooter (bool shouldCreateFooter) noexcept { createFooter = shouldCreateFooter; }

private:
    Item rootItem;
    bool createFooter = true;
    juce::Array<Item> cachedFlatList;
    juce::CriticalSection contentLock;
    juce::File rootDirectory;
    juce::OwnedArray<ItemGeneratorBase> itemGenerators;
    std::atomic<double>* progressCounter = nullptr;
    std::function<void (double)> progressCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownDataBase)
};

} // namespace orvo
