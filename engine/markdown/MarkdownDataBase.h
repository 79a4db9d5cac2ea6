#pragma once

#include "engine/markdown/MarkdownHeader.h"
#include "engine/markdown/MarkdownLink.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

        /** The item of the link: its page's keywords, summary and title; a folder lists its
            entries as children (not sorted), a page adds its headlines.
        */
        explicit Item (const MarkdownLink& link);

        /** An item whose link is the file's path relative to the root. */
        Item (const juce::File& root, const juce::File& file, const juce::StringArray& keywords,
              const juce::String& description);

        /** Copies every field but the parent; the copied children point at the copy. */
        Item (const Item& other);
        Item& operator= (const Item& other);

        /** Takes the fields and the children, which then point at this item; the parent is
            left as it was, as a copy leaves it.
        */
        Item (Item&& other) noexcept;
        Item& operator= (Item&& other) noexcept;

        bool isValid() const noexcept       { return url.getType() != MarkdownLink::Invalid; }

        /** Calls the function on this item and then depth first on the children; stops and
            answers true at the first call that does.
        */
        bool callRecursive (const std::function<bool (Item&)>& f);

        /** Appends a copy of this item and of every descendant, in pre-order. The entries hold
            no children (each descendant is an entry of its own): a deep tree read from a
            cache would otherwise hold every subtree once per level above it.
        */
        void addFlatList (juce::Array<Item>& list) const;

        /** Appends a copy as the last child: its parent is this item, its inherited weight is
            this item's weight less 10 (and so on down), and an unresolved link takes this
            item's link type.
        */
        void addChild (Item item);

        void removeChild (int index);

        /** Exchanges the children with the list. */
        void swapChildren (std::vector<Item>& otherChildren);

        /** This item or the first descendant, depth first, whose last URL path segment is the
            name; an empty item when none is.
        */
        Item getChildWithName (const juce::String& name) const;

        /** Puts the item in place of the first direct child of that name and hands the child
            back through it; false when no child has the name.
        */
        bool swapChildWithName (Item& itemToSwap, const juce::String& name);

        /** A new item of this item's colour whose link is this one's followed by the sub-path. */
        Item createChildItem (const juce::String& subPath) const;

        /** Fills the item again from its page, when that exists, with the page's headlines as
            children.
        */
        void addTocChildren (const juce::File& root);

        /** Sorts by explicit index (items without one last), then by title in natural order. */
        void sortChildren();

        int getWeight() const noexcept;
        void setDefaultWeight (int newWeight);

        /** "50!" sets the absolute weight, "+20" and "-5" the delta; other text changes nothing. */
        void applyWeightString (const juce::String& weightString);
        void applyHeaderWeight (const MarkdownHeader& header)    { applyWeightString (header.getKeyValue ("weight")); }

        /** A non-empty "index" value becomes the index. */
        void applyHeaderIndex (const MarkdownHeader& header);

        /** Reads the keywords, title, summary, icon, colour, index and weight from the header
            of the item's page; nothing changes when the page does not exist.
        */
        void fillMetadataFromURL();

        /** A copy of the list, heaviest first. */
        static juce::Array<Item> sortByWeight (const juce::Array<Item>& list);

        /** An item without colour takes the given one and hands its own to the children. */
        void setColourRecursive (juce::Colour c);

        juce::ValueTree createValueTree() const;
        void loadFromValueTree (const juce::ValueTree& v);

        /** The branch as the exported site's table of contents: "URL", "Title", "Colour" and
            "Children".
        */
        juce::var toJSONObject() const;

        /** The branch as nested "details" elements of the exported table of contents. */
        juce::String generateHtml() const;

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
        void copyFieldsFrom (const Item& other);

        /** Item from a link; folders met again or past the depth limit are not listed. */
        void fillFromLink (int depth, std::vector<std::string>& foldersInScan);
    };

    /** How deep folders are listed: a folder tree from outside must not make the recursion
        deep.
    */
    static constexpr int maxFolderDepth = 32;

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

    /** Pages that moved: the first pair whose first link equals the link gives its second. */
    void addForward (const std::pair<MarkdownLink, MarkdownLink>& forward)  { forwards.push_back (forward); }
    MarkdownLink getForwardedLink (const MarkdownLink& link) const;

    /** One entry per titled child of every titled item: "key", "url", "weight", "color". */
    juce::var getHtmlSearchDatabaseDump();

    bool getCreateFooter() const noexcept                   { return createFooter; }
    void setCreateFooter (bool shouldCreateFooter) noexcept { createFooter = shouldCreateFooter; }

private:
    Item rootItem;
    bool createFooter = true;
    std::vector<std::pair<MarkdownLink, MarkdownLink>> forwards;
    juce::Array<Item> cachedFlatList;
    juce::CriticalSection contentLock;
    juce::File rootDirectory;
    juce::OwnedArray<ItemGeneratorBase> itemGenerators;
    std::atomic<double>* progressCounter = nullptr;
    std::function<void (double)> progressCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownDataBase)
};

} // namespace orvo
