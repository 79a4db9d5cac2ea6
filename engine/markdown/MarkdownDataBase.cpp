/*
 * Builds the tree of documentation items, each with its link, title, keywords, colour and weight,
 * and turns it into a cache tree, JSON, HTML, a flat list or a search dump. A build fills the root
 * item from the compressed cache file or else from one generator after another. Items hold their
 * children by value and point back at their parent, so code that copies or moves items has to set
 * those pointers again. Link look-ups, the flat list, the search dump and the takeover of another
 * database's tree hold the content lock.
 */
#include "engine/markdown/MarkdownDataBase.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/markdown/DocumentationCacheFiles.h"
#include "engine/markdown/Markdown2HtmlConverter.h"
#include "engine/markdown/MarkdownParser.h"

#include <algorithm>
#include <filesystem>

namespace orvo
{

namespace ItemIds
{
    static const juce::Identifier item ("Item");
    static const juce::Identifier description ("Description");
    static const juce::Identifier keywords ("Keywords");
    static const juce::Identifier url ("URL");
    static const juce::Identifier linkType ("LinkType");
    static const juce::Identifier tocString ("TocString");
    static const juce::Identifier colour ("Colour");
    static const juce::Identifier icon ("Icon");
    static const juce::Identifier alwaysOpen ("AlwaysOpen");
    static const juce::Identifier index ("Index");
    static const juce::Identifier deltaWeight ("DeltaWeight");
    static const juce::Identifier absoluteWeight ("AbsoluteWeight");
}

namespace
{
    constexpr int weightStep = 10;

    /** A child's weight below its parent's, held at the lowest int. */
    int lighterBy (int weight, int step)
    {
        // Compared before subtracting, as the subtraction itself could overflow: with a step of
        // 10, a weight of 100 gives 90, while the lowest int plus 3 gives the lowest int. The step
        // must not be negative.
        return weight < std::numeric_limits<int>::min() + step ? std::numeric_limits<int>::min() : weight - step;
    }

    bool isBackgroundThreadAskedToStop()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        // A build on the message thread runs to its end. Elsewhere the current JUCE thread's exit
        // flag decides, and a thread JUCE did not start counts as not asked.
        if (mm != nullptr && mm->isThisTheMessageThread())
            return false;

        return juce::Thread::currentThreadShouldExit();
    }
}

//==============================================================================
MarkdownDataBase::Item::Item (const MarkdownLink& link)
    : url (link)
{
    std::vector<std::string> foldersInScan;
    fillFromLink (0, foldersInScan);
}

MarkdownDataBase::Item::Item (const juce::File& root, const juce::File& file, const juce::StringArray& keywordsToUse,
                              const juce::String& descriptionToUse)
    : url (root, file.getRelativePathFrom (root).replaceCharacter ('\\', '/')),
      keywords (keywordsToUse),
      description (descriptionToUse)
{
}

void MarkdownDataBase::Item::fillFromLink (int depth, std::vector<std::string>& foldersInScan)
{
    const auto fullContent = url.toString (MarkdownLink::Format::FullContent);
    const auto headerText = fullContent.contains ("---") ? fullContent.upToLastOccurrenceOf ("---\n", true, false)
                                                         : juce::String();

    if (headerText.isNotEmpty())
    {
        MarkdownParser parser (headerText);
        parser.parse();
        const auto& header = parser.getHeader();
        keywords = header.getKeywords();
        description = header.getDescription();
        tocString = header.getFirstKeyword();
    }

    if (url.getType() == MarkdownLink::Folder)
    {
        const auto folder = url.toFile (MarkdownLink::Directory);

        std::error_code error;
        const auto resolved = std::filesystem::canonical (folder.getFullPathName().toStdString(), error).string();

        // A folder link that leads back up the tree, or a tree deeper than any real one.
        if (error || depth >= maxFolderDepth
            || std::find (foldersInScan.begin(), foldersInScan.end(), resolved) != foldersInScan.end())
            return;

        // The list is the path from the first folder down to this one, not every folder seen.
        // Taking the entry off after the loop lets two siblings that lead to the same folder both
        // be scanned, while a link to a folder above is stopped.
        foldersInScan.push_back (resolved);

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        {
            Item child;
            child.url = MarkdownLink (url.getRoot(), url.toString (MarkdownLink::Format::UrlWithAnchor) + "/"
                                                       + entry.getFileNameWithoutExtension());
            child.fillFromLink (depth + 1, foldersInScan);
            // The child's default is set after its own scan, so the weights its children got in
            // there rest on an older value and are set again in the loop below. From a folder at
            // 100 without other weights, a child gets 90 and a grandchild 80.
            child.defaultWeight = lighterBy (getWeight(), weightStep);

            for (auto& grandChild : child.children)
                grandChild.setDefaultWeight (lighterBy (child.getWeight(), weightStep));

            if (child.url.getType() == MarkdownLink::FileOrFolder)
                child.url.setType (url.getType());

            children.push_back (std::move (child));
        }

        setParentOfChildren();
        foldersInScan.pop_back();
    }
    else if (url.getType() == MarkdownLink::File)
    {
        MarkdownParser::fillItemFromFile (url.getRoot(), *this, url.toFile (MarkdownLink::ContentFile), colour);
    }
}

MarkdownDataBase::Item::Item (const Item& other)
    : children (other.children)
{
    copyFieldsFrom (other);
    setParentOfChildren();
}

MarkdownDataBase::Item& MarkdownDataBase::Item::operator= (const Item& other)
{
    if (this == &other)
        return *this;

    copyFieldsFrom (other);

    // Copy first: the source may be one of our own descendants.
    auto newChildren = other.children;
    children = std::move (newChildren);
    setParentOfChildren();
    return *this;
}

// A moved child list keeps its elements where they are, so their parent pointers would still name
// the source. Resetting them here also keeps them right when a vector of items regrows or is
// sorted. Being noexcept lets a growing vector move items instead of copying whole subtrees.
MarkdownDataBase::Item::Item (Item&& other) noexcept
    : tocString (std::move (other.tocString)), url (std::move (other.url)), keywords (std::move (other.keywords)),
      description (std::move (other.description)), isAlwaysOpen (other.isAlwaysOpen), colour (other.colour),
      icon (std::move (other.icon)), index (other.index), deltaWeight (other.deltaWeight),
      absoluteWeight (other.absoluteWeight), defaultWeight (other.defaultWeight),
      children (std::move (other.children))
{
    setParentOfChildren();
}

MarkdownDataBase::Item& MarkdownDataBase::Item::operator= (Item&& other) noexcept
{
    if (this == &other)
        return *this;

    // The source may be one of our own descendants: its fields are taken before the old
    // children (and with them the source) go.
    tocString = std::move (other.tocString);
    url = std::move (other.url);
    keywords = std::move (other.keywords);
    description = std::move (other.description);
    isAlwaysOpen = other.isAlwaysOpen;
    colour = other.colour;
    icon = std::move (other.icon);
    index = other.index;
    deltaWeight = other.deltaWeight;
    absoluteWeight = other.absoluteWeight;
    defaultWeight = other.defaultWeight;

    auto newChildren = std::move (other.children);
    children = std::move (newChildren);
    setParentOfChildren();
    return *this;
}

// Serves the copy constructor, copy assignment and the flat list; children and parent are left to
// the caller. A new field has to be added here, in both move operations and, to survive the cache,
// in createValueTree() and loadFromValueTree().
void MarkdownDataBase::Item::copyFieldsFrom (const Item& other)
{
    tocString = other.tocString;
    url = other.url;
    keywords = other.keywords;
    description = other.description;
    isAlwaysOpen = other.isAlwaysOpen;
    colour = other.colour;
    icon = other.icon;
    index = other.index;
    deltaWeight = other.deltaWeight;
    absoluteWeight = other.absoluteWeight;
    defaultWeight = other.defaultWeight;
}

void MarkdownDataBase::Item::setParentOfChildren()
{
    for (auto& c : children)
        c.parent = this;
}

// Visits an item before its children, depth first. True from the function ends the whole walk, so
// a search stops at its first match; a function that wants every item returns false throughout.
bool MarkdownDataBase::Item::callRecursive (const std::function<bool (Item&)>& f)
{
    if (f (*this))
        return true;

    for (auto& c : children)
        if (c.callRecursive (f))
            return true;

    return false;
}

// Entries are bare copies without children or parent, in the tree's parent-first order. The page
// footer relies on that order when it steps over a page's headlines to find the next page.
void MarkdownDataBase::Item::addFlatList (juce::Array<Item>& list) const
{
    Item entry;
    entry.copyFieldsFrom (*this);
    list.add (std::move (entry));

    for (const auto& c : children)
        c.addFlatList (list);
}

void MarkdownDataBase::Item::addChild (Item item)
{
    item.parent = this;
    // The default comes from this item's weight at this moment, so an absolute or delta weight
    // given to the parent afterwards does not reach the child; set the parent's weights first.
    item.defaultWeight = lighterBy (getWeight(), weightStep);

    for (auto& grandChild : item.children)
        grandChild.setDefaultWeight (lighterBy (item.getWeight(), weightStep));

    if (item.url.getType() == MarkdownLink::FileOrFolder)
        item.url.setType (url.getType());

    // Only a list that moved needs every child pointed at it again: walking them all after
    // each append made a folder or cache of many siblings quadratic to build.
    const auto* before = children.data();
    children.push_back (std::move (item));

    if (children.data() != before)
        setParentOfChildren();
    else
        children.back().parent = this;
}

void MarkdownDataBase::Item::removeChild (int indexToRemove)
{
    if (juce::isPositiveAndBelow (indexToRemove, (int) children.size()))
    {
        children.erase (children.begin() + indexToRemove);
        setParentOfChildren();
    }
}

void MarkdownDataBase::Item::swapChildren (std::vector<Item>& otherChildren)
{
    children.swap (otherChildren);
    setParentOfChildren();
}

MarkdownDataBase::Item MarkdownDataBase::Item::getChildWithName (const juce::String& name) const
{
    if (url.toString (MarkdownLink::Format::LastPathSegment) == name)
        return *this;

    for (const auto& c : children)
    {
        auto found = c.getChildWithName (name);

        if (found.isValid())
            return found;
    }

    return {};
}

bool MarkdownDataBase::Item::swapChildWithName (Item& itemToSwap, const juce::String& name)
{
    // Looks at direct children only. After a match the caller's item holds the former child with
    // its subtree, and the tree holds a copy of what was passed in; without one both stay as they
    // were.
    for (auto& c : children)
    {
        if (c.url.toString (MarkdownLink::Format::LastPathSegment) != name)
            continue;

        Item replaced (c);
        c = itemToSwap;
        c.parent = this;
        itemToSwap = replaced;
        return true;
    }

    return false;
}

MarkdownDataBase::Item MarkdownDataBase::Item::createChildItem (const juce::String& subPath) const
{
    Item child;
    child.url = MarkdownLink (url.getRoot(), url.toString (MarkdownLink::Format::UrlWithAnchor) + "/" + subPath);
    child.colour = colour;
    return child;
}

void MarkdownDataBase::Item::addTocChildren (const juce::File& root)
{
    const auto page = url.toFile (MarkdownLink::ContentFile);

    if (page.existsAsFile())
        MarkdownParser::fillItemFromFile (root, *this, page, colour);
}

// Negative when the first goes before the second. An index of -1 means none, and an item with an
// index precedes one without, whatever their titles. With no index on either side titles compare
// naturally and without case, so "Page 2" comes before "Page 10".
int MarkdownDataBase::Item::compareByIndex (const Item& first, const Item& second)
{
    const bool firstHasIndex = first.index != -1;
    const bool secondHasIndex = second.index != -1;

    if (firstHasIndex && secondHasIndex)
        return first.index < second.index ? -1 : (first.index > second.index ? 1 : 0);

    if (firstHasIndex != secondHasIndex)
        return firstHasIndex ? -1 : 1;

    return first.tocString.compareNatural (second.tocString, false);
}

void MarkdownDataBase::Item::sortChildren()
{
    if (children.size() < 2)
        return;

    // Stable: the headlines of a folder page share one index and keep their page order.
    std::stable_sort (children.begin(), children.end(),
                      [] (const Item& a, const Item& b) { return compareByIndex (a, b) < 0; });
    setParentOfChildren();
}

// An absolute weight replaces the inherited default, with -1 standing for none, and the delta is
// added to either: a default of 90 with a delta of 15 gives 105, an absolute weight of 50 gives
// 65.
int MarkdownDataBase::Item::getWeight() const noexcept
{
    // Summed wide and held at the range's ends: the weights may come from a cache.
    const auto sum = (juce::int64) (absoluteWeight != -1 ? absoluteWeight : defaultWeight) + deltaWeight;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), sum);
}

// Each child's default depends on its parent's full weight, so a change runs down the whole
// subtree. Below an item with an absolute weight the defaults follow that weight, not the new one.
void MarkdownDataBase::Item::setDefaultWeight (int newWeight)
{
    defaultWeight = newWeight;

    for (auto& c : children)
        c.setDefaultWeight (lighterBy (getWeight(), weightStep));
}

// The marks are tested in this order and the first one found decides: "50!" sets the absolute
// weight to 50, "+20" the delta to 20 and "-20" the delta to -20. A text without a mark changes
// nothing.
void MarkdownDataBase::Item::applyWeightString (const juce::String& weightString)
{
    if (weightString.containsChar ('!'))
        absoluteWeight = weightString.upToFirstOccurrenceOf ("!", false, false).getIntValue();
    else if (weightString.containsChar ('+'))
        deltaWeight = weightString.fromFirstOccurrenceOf ("+", false, false).getIntValue();
    else if (weightString.containsChar ('-'))
        deltaWeight = -weightString.fromFirstOccurrenceOf ("-", false, false).getIntValue();
}

void MarkdownDataBase::Item::applyHeaderIndex (const MarkdownHeader& header)
{
    const auto value = header.getKeyValue ("index");

    // A page without the key keeps the index it had. Text that is not a number reads as 0, which
    // still counts as an index and sorts before higher ones.
    if (value.isNotEmpty())
        index = value.getIntValue();
}

void MarkdownDataBase::Item::fillMetadataFromURL()
{
    // Without a page file the item keeps what it has. With one, title, keywords, description and
    // icon are replaced even by empty values, while the colour changes only when the header's is
    // not transparent.
    if (! url.toFile (MarkdownLink::ContentFile, url.getRoot()).existsAsFile())
        return;

    MarkdownParser parser (url.toString (MarkdownLink::Format::ContentHeader));
    parser.parse();
    const auto& header = parser.getHeader();

    keywords = header.getKeywords();
    tocString = header.getFirstKeyword();
    description = header.getDescription();
    icon = header.getIcon();

    const auto headerColour = header.getColour();

    if (! headerColour.isTransparent())
        colour = headerColour;

    applyHeaderIndex (header);
    applyHeaderWeight (header);
}

juce::Array<MarkdownDataBase::Item> MarkdownDataBase::Item::sortByWeight (const juce::Array<Item>& list)
{
    auto sorted = list;
    std::sort (sorted.begin(), sorted.end(), [] (const Item& a, const Item& b) { return a.getWeight() > b.getWeight(); });
    return sorted;
}

void MarkdownDataBase::Item::setColourRecursive (juce::Colour c)
{
    // A visible colour of its own is kept and becomes the one passed down: red given to a folder
    // that is already blue leaves it blue and turns its uncoloured pages blue too.
    if (colour.getAlpha() == 0)
        colour = c;

    for (auto& child : children)
        child.setColourRecursive (colour);
}

// The default weight is not stored, as loading derives it again through addChild().
juce::ValueTree MarkdownDataBase::Item::createValueTree() const
{
    juce::ValueTree v (ItemIds::item);
    v.setProperty (ItemIds::description, description, nullptr);
    v.setProperty (ItemIds::keywords, keywords.joinIntoString (";"), nullptr);
    v.setProperty (ItemIds::url, url.toString (MarkdownLink::Format::Everything), nullptr);
    v.setProperty (ItemIds::linkType, (int) url.getType(), nullptr);
    v.setProperty (ItemIds::tocString, tocString, nullptr);
    v.setProperty (ItemIds::colour, juce::String::toHexString ((int) colour.getARGB()), nullptr);
    v.setProperty (ItemIds::icon, icon, nullptr);
    v.setProperty (ItemIds::alwaysOpen, isAlwaysOpen, nullptr);
    v.setProperty (ItemIds::index, index, nullptr);
    v.setProperty (ItemIds::deltaWeight, deltaWeight, nullptr);
    v.setProperty (ItemIds::absoluteWeight, absoluteWeight, nullptr);

    for (const auto& c : children)
        v.appendChild (c.createValueTree(), nullptr);

    return v;
}

void MarkdownDataBase::Item::loadFromValueTree (const juce::ValueTree& v)
{
    keywords = juce::StringArray::fromTokens (v[ItemIds::keywords].toString(), ";", "");
    description = v[ItemIds::description].toString();
    url = MarkdownLink ({}, v[ItemIds::url].toString());

    // A type outside the enumeration (a damaged cache) reads as an unresolved page.
    const int storedType = DocumentationCacheFiles::readInt (v[ItemIds::linkType], (int) MarkdownLink::FileOrFolder);
    url.setType (juce::isPositiveAndBelow (storedType, (int) MarkdownLink::numTypes)
                    ? (MarkdownLink::Type) storedType : MarkdownLink::FileOrFolder);

    tocString = v[ItemIds::tocString].toString();
    // Read through 64 bits, since the stored ARGB value of an opaque colour, such as ff3a6666,
    // lies above the signed 32-bit range.
    colour = juce::Colour ((juce::uint32) v[ItemIds::colour].toString().getHexValue64());
    icon = v.getProperty (ItemIds::icon, "").toString();
    isAlwaysOpen = (bool) v.getProperty (ItemIds::alwaysOpen, false);
    deltaWeight = DocumentationCacheFiles::readInt (v[ItemIds::deltaWeight], 0);
    absoluteWeight = DocumentationCacheFiles::readInt (v[ItemIds::absoluteWeight], -1);
    index = DocumentationCacheFiles::readInt (v[ItemIds::index], -1);

    // Children come last because addChild() derives their weight from this item's, which has to be
    // loaded by then. They are appended to the list, so the item must start without children.
    for (const auto& child : v)
    {
        Item c;
        c.loadFromValueTree (child);
        addChild (std::move (c));
    }
}

namespace
{
    juce::String toHtmlColour (juce::Colour c)
    {
        // Alpha is dropped and the rest padded to six digits: an opaque 0xff00000a would otherwise
        // give a single digit instead of #00000A.
        return "#" + juce::String::toHexString ((int) (c.getARGB() & 0xffffffu)).paddedLeft ('0', 6).toUpperCase();
    }
}

juce::var MarkdownDataBase::Item::toJSONObject() const
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("URL", url.toString (MarkdownLink::Format::HtmlLink));
    o->setProperty ("Title", tocString);
    o->setProperty ("Colour", toHtmlColour (colour));

    juce::Array<juce::var> childList;

    for (const auto& c : children)
        childList.add (c.toJSONObject());

    o->setProperty ("Children", childList);
    return juce::var (o);
}

juce::String MarkdownDataBase::Item::generateHtml() const
{
    const auto tag = [] (const juce::String& content, const juce::String& name, const juce::String& attributes)
    {
        return "<" + name + (attributes.isNotEmpty() ? " " + attributes : juce::String()) + ">" + content + "</" + name + ">\n";
    };

    const auto link = tag (Markdown2HtmlConverter::escapeText (tocString), "a", "href=\"" + Markdown2HtmlConverter::escapeAttribute (url.toString (MarkdownLink::Format::HtmlLink)) + "\"");
    auto html = tag (link, "summary", "style=\"padding-left: 10px; border-left: 3px solid " + toHtmlColour (colour) + "\"");

    for (const auto& c : children)
        html << c.generateHtml();

    return tag (html, "details", {});
}

MarkdownLink MarkdownDataBase::getForwardedLink (const MarkdownLink& link) const
{
    for (const auto& f : forwards)
        if (f.first == link)
            return f.second;

    return {};
}

MarkdownLink MarkdownDataBase::getLink (const juce::String& urlText)
{
    MarkdownLink link ({}, urlText);

    // A link with a settled type is returned without the lock or a search. An unresolved one is
    // replaced by the link of the first item with the same address, or comes back unresolved when
    // the tree has none.
    if (link.getType() != MarkdownLink::FileOrFolder)
        return link;

    const auto address = link.toString (MarkdownLink::Format::UrlWithAnchor);
    const juce::ScopedLock sl (contentLock);

    rootItem.callRecursive ([&] (Item& item)
    {
        if (item.url.toString (MarkdownLink::Format::UrlWithAnchor) != address)
            return false;

        link = item.url;
        return true;
    });

    return link;
}

juce::var MarkdownDataBase::getHtmlSearchDatabaseDump()
{
    juce::Array<juce::var> list;

    // The export runs on the updater's thread while another rebuild may move a tree in.
    const juce::ScopedLock sl (contentLock);
    const MarkdownLink apiRoot (rootDirectory, "/scripting/scripting-api/");

    rootItem.callRecursive ([&] (Item& item)
    {
        if (item.children.empty() || item.tocString.isEmpty())
            return false;

        for (const auto& c : item.children)
        {
            if (c.tocString.isEmpty())
                continue;

            // An anchor below the API root marks a method: item "Synth" with child "addNoteOn"
            // gives the key "Synth.addNoteOn()", while page "Guide" with child "Setup" gives
            // "Guide: Setup".
            const bool isApiMethod = c.url.isChildOf (apiRoot)
                                       && c.url.toString (MarkdownLink::Format::Anchor).isNotEmpty();

            auto* entry = new juce::DynamicObject();
            entry->setProperty ("key", isApiMethod ? item.tocString + "." + c.tocString + "()"
                                                   : item.tocString + ": " + c.tocString);
            entry->setProperty ("url", c.url.toString (MarkdownLink::Format::HtmlLink));
            entry->setProperty ("weight", c.getWeight());
            entry->setProperty ("color", toHtmlColour (c.colour));
            list.add (juce::var (entry));
        }

        return false;
    });

    return list;
}

//==============================================================================
juce::File MarkdownDataBase::ItemGeneratorBase::getFileForUrl (const juce::String& urlText) const
{
    const MarkdownLink link (rootDirectory, urlText);
    return link.toFile (MarkdownLink::ContentFile, link.getRoot());
}

//==============================================================================
void MarkdownDataBase::buildDataBase (bool useCache)
{
    // The content lock is not taken during a build, so no other thread may read this database
    // meanwhile; takeContentFrom() hands a finished tree to one that is being read.
    rootItem = {};
    rootItem.url = MarkdownLink (rootDirectory, "/");

    const auto cacheFile = rootDirectory.getChildFile (DocumentationCacheFiles::content);

    if (useCache && rootDirectory != juce::File() && cacheFile.existsAsFile())
    {
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (2, DocumentationCacheFiles::compressionLevel);
        juce::ValueTree v;

        // A cache that cannot be expanded falls through to the generators. A readable one is used
        // as it stands, in its stored order and without a progress report.
        if (compressor.expand (cacheFile, v).wasOk() && v.isValid())
        {
            rootItem = {};
            rootItem.loadFromValueTree (v);
            return;
        }
    }

    const int numGenerators = itemGenerators.size();

    for (int i = 0; i < numGenerators; ++i)
    {
        // The share counts the generators already done: with four of them the reports are 0, 0.25,
        // 0.5 and 0.75, and 1 is not sent from here.
        const auto share = (double) i / (double) numGenerators;

        if (progressCounter != nullptr)
            *progressCounter = share;

        if (progressCallback)
            progressCallback (share);

        // A stopped build keeps the items made so far and still sorts them, so the tree alone does
        // not show that it is incomplete.
        if (isBackgroundThreadAskedToStop())
            break;

        rootItem.addChild (itemGenerators[i]->createRootItem (*this));
    }

    rootItem.sortChildren();
}

juce::Array<MarkdownDataBase::Item> MarkdownDataBase::getFlatList()
{
    // Filled on first use by whichever thread asks, and handed out as a copy: the rebuilding
    // thread may replace the content meanwhile.
    const juce::ScopedLock sl (contentLock);

    if (cachedFlatList.isEmpty())
        rootItem.addFlatList (cachedFlatList);

    return cachedFlatList;
}

void MarkdownDataBase::clearFlatList()
{
    const juce::ScopedLock sl (contentLock);
    cachedFlatList.clear();
}

void MarkdownDataBase::takeContentFrom (MarkdownDataBase& other)
{
    const juce::ScopedLock sl (contentLock);
    // The tree is copied, so the other database keeps its own, but it ends up without generators:
    // they are swapped in here and the ones this database had are cleared. Only this side's lock
    // is held, so nothing may change the other during the call.
    rootItem = other.rootItem;
    rootDirectory = other.rootDirectory;
    itemGenerators.swapWith (other.itemGenerators);
    other.itemGenerators.clear();
    clearFlatList();
}

//==============================================================================
bool MarkdownDataBase::Item::matchesSearch (const juce::String& searchText) const
{
    const auto normalise = [] (const juce::String& t)
    {
        // Search text and item texts are folded alike, so "Synth.addNoteOn()" and "synth.add note
        // on" both become "synth.addnoteon". The cut applies to both sides: a description is
        // searched only in its first 64 remaining characters.
        return t.toLowerCase().removeCharacters ("\\/[]()`* ").substring (0, 64);
    };

    // A search made up only of removed characters becomes empty, and as an empty text is contained
    // in any other, it matches every item.
    const auto wanted = normalise (searchText);

    for (const auto& k : keywords)
        if (normalise (k).contains (wanted))
            return true;

    return normalise (description).contains (wanted) || normalise (tocString).contains (wanted);
}

} // namespace orvo
