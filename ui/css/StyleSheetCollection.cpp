/*
 * Merges the rules that match a component, its parent's finished sheet and its own style texts
 * into one sheet, and caches the result. A lookup climbs to the nearest cached ancestor and then
 * builds downwards, since each level inherits from the one above it. While componentListsOnly is
 * off, an index of positions narrows the main list to rules worth testing; once it is on, rules
 * come from the lists given to single components and no parent sheet is inherited. The index and
 * both caches are derived from the lists, so code that changes a list must also drop what was
 * built from it.
 */
#include "ui/css/StyleSheetCollection.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/FlexboxComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Parser.h"

namespace orvo::simple_css
{

namespace
{
    // One bare "*" among the selectors makes the whole sheet universal, so "*, .a" counts while
    // ".panel *" does not, because it has an ancestor part. Universal sheets are kept apart from
    // the rules sorted by specificity.
    bool hasUniversalSelector (const StyleSheet& sheet)
    {
        for (auto* cs : sheet.selectors)
            if (cs->parentSelectors.empty() && cs->thisSelectors.size() == 1
                 && cs->thisSelectors[0].selector.type == SelectorType::All)
                return true;

        return false;
    }

    bool isRoot (juce::Component* c)
    {
        return dynamic_cast<CSSRootComponent*> (c) != nullptr;
    }

    // The component itself or an ancestor, up to and including the first CSS root.
    bool isSelfOrAncestorWithinRoot (juce::Component* ancestor, juce::Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
        {
            // Testing for the ancestor before testing for the root is what lets the root itself
            // count as a match; swapped, a sheet list owned by the root would reach nothing below
            // it. A null ancestor gives false, as the loop ends before c is null.
            if (c == ancestor)
                return true;

            if (isRoot (c))
                return false;
        }

        return false;
    }

    Selector getElementSelector (juce::Component* c)
    {
        // The address gives each living component a selector name of its own, so a parsed style
        // text can be addressed to this one component and found again by the same selector.
        return Selector (SelectorType::Element, juce::String::toHexString ((juce::pointer_sized_int) c));
    }

    const juce::Identifier invisibleParentId ("invisibleParent");
}

StyleSheet::Collection::Collection (List& newSheets)
{
    sheets.swapWith (newSheets);
}

StyleSheet::Collection::Collection (List&& newSheets)
{
    sheets.swapWith (newSheets);
}

juce::Component* StyleSheet::Collection::skipInvisibleParents (juce::Component* c)
{
    // Loops because wrappers may be nested. A wrapper without children ends in null, so callers
    // have to test the result before using it. A component without the property reads as false and
    // is returned unchanged.
    while (c != nullptr && (bool) c->getProperties()[invisibleParentId])
        c = c->getNumChildComponents() > 0 ? c->getChildComponent (0) : nullptr;

    return c;
}

bool StyleSheet::Collection::isNotEmpty() const
{
    // With component lists the texts decide, not the lists: setComponentStyleSheet with an empty
    // text erases the text entry but keeps the list, and the collection then counts as empty.
    return componentListsOnly ? ! componentStyleTexts.empty() : ! sheets.isEmpty();
}

void StyleSheet::Collection::setAnimator (Animator* a)
{
    // Kept as well as handed out, because sheets merged later take the animator from this member.
    // The lists in componentSheetLists are not visited by forEach, only the merged sheets in the
    // caches.
    animator = a;
    forEach ([a] (StyleSheet::Ptr s) { s->animator = a; });
}

void StyleSheet::Collection::forEach (const std::function<void (StyleSheet::Ptr)>& f) const
{
    // The callback may meet the same sheet twice, since replaceCachedSheet stores one sheet in
    // both caches. It must not add or remove cache entries, because the maps are being iterated
    // while it runs.
    for (auto* s : sheets)
        f (s);

    for (auto& [key, entry] : componentSheetCache)
        if (entry.component != nullptr && entry.sheet != nullptr)
            f (entry.sheet);

    for (auto& [key, e] : stateSheetCache)
        if (e.sheet != nullptr)
            f (e.sheet);
}

void StyleSheet::Collection::setPropertyVariable (const juce::Identifier& name, const juce::var& value)
{
    forEach ([&] (StyleSheet::Ptr s) { s->setPropertyVariable (name, value.toString()); });
}

//==============================================================================
juce::String StyleSheet::Collection::keyOf (const Selector& s)
{
    // The type number in front keeps selectors of different kinds apart when they share a name: a
    // class "x" and an ID "x" get different keys.
    return juce::String ((int) s.type) + ":" + s.name;
}

void StyleSheet::Collection::AncestorSelectors::add (const Selector& s)
{
    if (s.type == SelectorType::All)
        hasUniversal = true;
    else
        keys.insert (keyOf (s));
}

bool StyleSheet::Collection::AncestorSelectors::matches (const ComplexSelector& cs) const
{
    // For ".a .b .c" the keys of both "a" and "b" must be in the set; their order and distance are
    // not looked at. A "*" in the ancestor part demands nothing and is skipped, and one universal
    // ancestor satisfies every rule.
    if (cs.parentSelectors.empty() || hasUniversal)
        return true;

    for (auto& e : cs.parentSelectors)
        if (e.selector.type != SelectorType::All && keys.count (keyOf (e.selector)) == 0)
            return false;

    return true;
}

const StyleSheet::Collection::SheetIndex& StyleSheet::Collection::getIndex()
{
    // The index stores positions in the main list, not sheets. Inserting, removing or replacing a
    // sheet there makes them stale, so forgetIndex has to go with each such change.
    if (index.built)
        return index;

    index.built = true;

    for (int i = 0; i < sheets.size(); ++i)
    {
        auto* sheet = sheets.getObjectPointerUnchecked (i);

        // Sheets with a selector name are at-rules such as "font-face", which style no component
        // themselves.
        if (sheet->getSelectorName().isNotEmpty())
            continue;

        if (hasUniversalSelector (*sheet))
        {
            index.universal.push_back (i);
            continue;
        }

        for (auto* cs : sheet->selectors)
        {
            const Selector* key = nullptr;

            // The type loop is the outer one, so an ID wins over a class wherever it is written:
            // ".a#b" is filed under "b" as an ID. One key is enough, because a component lacking
            // it cannot match the rule; the full test follows in addMatches.
            for (auto type : { SelectorType::ID, SelectorType::Class })
                for (auto& e : cs->thisSelectors)
                    if (key == nullptr && e.selector.type == type)
                        key = &e.selector;

            for (auto& e : cs->thisSelectors)
                if (key == nullptr && e.selector.type != SelectorType::All)
                    key = &e.selector;

            auto& bucket = key != nullptr ? index.byKey[keyOf (*key)] : index.always;

            // For ".a.b, .a.c" both selectors pick class "a", and the sheet would enter that
            // bucket twice. As i only grows, comparing with the last entry is enough to prevent
            // it.
            if (bucket.empty() || bucket.back() != i)
                bucket.push_back (i);
        }
    }

    return index;
}

std::vector<int> StyleSheet::Collection::getCandidates (const std::vector<Selector>& own)
{
    auto& idx = getIndex();
    std::vector<int> candidates (idx.always);

    for (auto& s : own)
    {
        if (s.type == SelectorType::All)
        {
            // A component that is every element matches every rule.
            candidates.clear();

            for (int i = 0; i < sheets.size(); ++i)
                candidates.push_back (i);

            return candidates;
        }

        if (auto it = idx.byKey.find (keyOf (s)); it != idx.byKey.end())
            candidates.insert (candidates.end(), it->second.begin(), it->second.end());
    }

    // Sorting restores list order, which later decides between rules of equal specificity, and
    // std::unique needs equal values side by side. With always {3}, one bucket {0, 4} and another
    // {2, 4}, the list {3, 0, 4, 2, 4} becomes {0, 2, 3, 4}.
    std::sort (candidates.begin(), candidates.end());
    candidates.erase (std::unique (candidates.begin(), candidates.end()), candidates.end());
    return candidates;
}

void StyleSheet::Collection::addMatches (StyleSheet::Ptr& universal, const std::vector<Selector>& own,
                                         const AncestorSelectors& parents, std::vector<Match>& matches,
                                         const List& list)
{
    auto addMatchesOf = [&] (StyleSheet* sheet)
    {
        // A sheet enters once for each of its selectors that matches, each time with that
        // selector's specificity. With ".a, #b" on a component that has both, the sheet is
        // therefore copied at two places in the order.
        for (auto* cs : sheet->selectors)
            if (ComplexSelector::partMatches (cs->thisSelectors, own) && parents.matches (*cs))
                matches.push_back ({ Specificity (*cs, own), sheet });
    };

    // Compared by address, because the index holds positions of the main list only; other lists
    // are scanned in full. In both branches the last "*" sheet of the list replaces what universal
    // held, and a list without one leaves it alone.
    if (&list == &sheets)
    {
        if (! getIndex().universal.empty())
            universal = sheets[index.universal.back()];

        for (auto i : getCandidates (own))
            addMatchesOf (sheets.getObjectPointerUnchecked (i));

        return;
    }

    for (auto* sheet : list)
    {
        if (sheet->getSelectorName().isNotEmpty())
            continue;

        if (hasUniversalSelector (*sheet))
        {
            universal = sheet;
            continue;
        }

        addMatchesOf (sheet);
    }
}

StyleSheet::Ptr StyleSheet::Collection::getForComponent (juce::Component* c)
{
    c = skipInvisibleParents (c);

    if (c == nullptr)
        return nullptr;

    // Returns the entry rather than its sheet, so that an entry holding a null sheet still differs
    // from a miss. The pointer lives only until the cache entry is erased.
    auto cached = [this] (juce::Component* k) -> const CacheEntry*
    {
        auto it = componentSheetCache.find (k);

        if (it == componentSheetCache.end())
            return nullptr;

        // The address of a deleted component may come back as another one.
        if (it->second.component.getComponent() != k)
        {
            componentSheetCache.erase (it);
            return nullptr;
        }

        return &it->second;
    };

    if (auto* hit = cached (c))
        return hit->sheet;

    // Runs only after a miss, and before the walk below takes any pointer to a cache entry.
    dropEntriesOfDeletedComponents();

    // A wrapper flagged "invisibleParent" stands for its child, so it is no parent of it: asking
    // for the wrapper's sheet would come back to this component without end.
    auto isWrapper = [] (juce::Component* p) { return (bool) p->getProperties()[invisibleParentId]; };

    auto parentOf = [&] (juce::Component* k) -> juce::Component*
    {
        // Inheritance ends at a CSS root, which is styled as if it had no parent. With component
        // lists no component has one, so the chain below holds a single level.
        if (componentListsOnly || isRoot (k))
            return nullptr;

        auto* parent = k->getParentComponent();

        while (parent != nullptr && ! isRoot (parent) && isWrapper (parent))
            parent = parent->getParentComponent();

        return parent;
    };

    // The components from this one up to the first whose sheet is cached (or the root), styled
    // from the top down: each level needs its parent's sheet and the selectors of everything
    // above it, which grow by one level at each step instead of being asked for again.
    struct Level
    {
        juce::Component* component;
        juce::Component* parent;
    };

    std::vector<Level> chain;
    std::unordered_set<juce::Component*> inChain;
    StyleSheet::Ptr sheetAbove;

    for (auto* k = c; k != nullptr;)
    {
        auto* parent = parentOf (k);
        chain.push_back ({ k, parent });
        inChain.insert (k);

        if (parent == nullptr)
            break;

        auto* next = skipInvisibleParents (parent);

        if (next == nullptr)
            break;

        if (auto* hit = cached (next))
        {
            sheetAbove = hit->sheet;
            break;
        }

        // The parent can be a root that is itself flagged as a wrapper, and skipping it leads down
        // to its first child, which may already be in the chain. Without this check the walk would
        // circle forever.
        if (inChain.count (next) != 0)
            break;

        k = next;
    }

    AncestorSelectors ancestors;

    // Gathers the selectors above the topmost level, which a cached sheet does not record. Both
    // this walk and the one below stop before the root, so the root's own selectors never count as
    // ancestors.
    if (auto* topParent = chain.back().parent)
        for (auto* p = topParent; p != nullptr && ! isRoot (p); p = p->getParentComponent())
            if (! isWrapper (p))
                for (auto& s : ComponentStyleProperties::getSelectorsForComponent (*p))
                    ancestors.add (s);

    StyleSheet::Ptr result;

    // In reverse, level - 1 is the level above. For a label in a box in a panel, with the panel
    // directly below the root and nothing cached, the panel is built with no ancestor selectors,
    // the box with the panel's, and the label with those of both.
    for (auto level = chain.rbegin(); level != chain.rend(); ++level)
    {
        if (level != chain.rbegin())
        {
            // The level above is this one's parent, with the wrappers in between.
            for (auto* p = level->parent; p != nullptr && p != (level - 1)->component->getParentComponent() && ! isRoot (p);
                 p = p->getParentComponent())
                if (! isWrapper (p))
                    for (auto& s : ComponentStyleProperties::getSelectorsForComponent (*p))
                        ancestors.add (s);

            // A null result loses nothing here: buildSheetFor returns null only if the parent's
            // sheet was null too, so there was nothing to pass on.
            sheetAbove = result;
        }

        result = buildSheetFor (level->component, level->parent != nullptr, sheetAbove, ancestors);
    }

    return result;
}

StyleSheet::Ptr StyleSheet::Collection::buildSheetFor (juce::Component* c, bool hasParent, StyleSheet::Ptr parentSheet,
                                                       const AncestorSelectors& parents)
{
    static const AncestorSelectors none;
    auto& parentSelectors = hasParent ? parents : none;

    if (! hasParent)
        parentSheet = nullptr;

    auto universal = getWithAllStates (c, Selector (SelectorType::All, "*"));
    auto own = ComponentStyleProperties::getSelectorsForComponent (*c);
    std::vector<Match> matches;

    if (! componentListsOnly)
    {
        addMatches (universal, own, parentSelectors, matches, sheets);

        // Lists owned by components above this one add to the main list's matches. They are
        // appended after them and therefore come later among rules of equal specificity.
        for (auto& [component, list] : componentSheetLists)
            if (component != nullptr && component.getComponent() != c && component->isParentOf (c))
                addMatches (universal, own, parentSelectors, matches, list);
    }
    else
    {
        // The first owner in list order that encloses the component supplies all the rules; the
        // search ends there and no other list is read.
        for (auto& [component, list] : componentSheetLists)
        {
            if (component != nullptr && isSelfOrAncestorWithinRoot (component.getComponent(), c))
            {
                addMatches (universal, own, parentSelectors, matches, list);
                break;
            }
        }
    }

    auto styleText = c->getProperties()["style"].toString();
    auto inlineText = c->getProperties()["inline-style"].toString().trim();

    // Nothing applies, and this is not cached, so the next request works it out again. The same
    // holds for the shortcut below.
    if (matches.empty() && styleText.isEmpty() && inlineText.isEmpty() && parentSheet == nullptr && universal == nullptr)
        return nullptr;

    // With a single rule and nothing to merge, the rule's own sheet is returned instead of a copy.
    // Every component that takes this path shares it, so a change to the returned sheet shows on
    // all of them.
    if (matches.size() == 1 && styleText.isEmpty() && inlineText.isEmpty() && parentSheet == nullptr
         && universal == nullptr && ! componentListsOnly)
        return matches.front().sheet;

    // The sort has to be stable: the copies below run from the lowest specificity to the highest,
    // and equal ones must keep list order for the later rule to be copied last.
    std::stable_sort (matches.begin(), matches.end(), [] (const Match& a, const Match& b) { return a.specificity < b.specificity; });

    auto element = getElementSelector (c);
    StyleSheet::Ptr result;

    if (styleText.isNotEmpty())
    {
        // Text without a brace is taken as bare declarations and wrapped into a rule for this
        // element: "color: red" becomes the element's selector followed by "{ color: red; }". Text
        // with a brace is parsed as whole rules.
        auto code = styleText.containsChar ('{') ? styleText
                                                 : element.toString() + "{ " + styleText + (styleText.endsWithChar (';') ? "" : ";") + " }";
        Parser p (code);
        p.parse();
        result = p.getCSSValues().getForSelector (element);
    }

    // A style text without a rule for this element still styles it: start from an empty sheet.
    if (result == nullptr)
        result = new StyleSheet (element);

    // The sheet from the style text is the base. It first inherits from the universal and parent
    // sheets, then takes the matching rules, and the inline text is copied last. Changing it
    // touches no shared rule, because it was just parsed or newly made.
    result->inheritProperties (universal.get());
    result->inheritProperties (parentSheet.get());

    for (auto& m : matches)
        result->copyPropertiesFrom (*m.sheet);

    if (inlineText.isNotEmpty())
    {
        Parser p (element.toString() + "{" + inlineText + (inlineText.endsWithChar (';') ? "" : ";") + "}");
        p.parse();
        auto parsed = p.getCSSValues();
        // Has to come before getWithAllStates, which gives the merged sheet the animator of its
        // own collection, here the temporary one.
        parsed.setAnimator (animator);

        if (auto inlineSheet = parsed.getWithAllStates (nullptr, element))
            result->copyPropertiesFrom (*inlineSheet);
    }

    result->setPropertyVariable ("name", c->getName());
    result->customFonts = fonts;
    // The safe pointer beside the raw key lets a later lookup notice that the component was
    // deleted and its address used again.
    componentSheetCache[c] = { c, result };
    result->animator = animator;

    result->updateDrawableFlags();
    return result;
}

void StyleSheet::Collection::dropEntriesOfDeletedComponents()
{
    auto size = componentSheetCache.size() + stateSheetCache.size();

    // Doubling keeps sweeps rare as the caches grow. If 50 entries survive a sweep, the next waits
    // for 100; if 10 survive, the floor of 64 applies.
    if (size < juce::jmax ((size_t) 64, 2 * cacheSizeAfterSweep))
        return;

    for (auto it = componentSheetCache.begin(); it != componentSheetCache.end();)
        it = it->second.component == nullptr ? componentSheetCache.erase (it) : std::next (it);

    // A null safe pointer has two meanings here: the component was deleted, or the entry was made
    // without one. hadComponent tells them apart, and entries of the second kind stay.
    for (auto it = stateSheetCache.begin(); it != stateSheetCache.end();)
        it = (it->second.hadComponent && it->second.component == nullptr) ? stateSheetCache.erase (it) : std::next (it);

    cacheSizeAfterSweep = componentSheetCache.size() + stateSheetCache.size();
}

std::vector<const StyleSheet::List*> StyleSheet::Collection::getSearchedLists (juce::Component* c) const
{
    std::vector<const List*> lists;

    if (! componentListsOnly)
    {
        lists.push_back (&sheets);

        if (c != nullptr)
            for (auto& [component, list] : componentSheetLists)
                if (component != nullptr && component.getComponent() != c && component->isParentOf (c))
                    lists.push_back (&list);
    }
    else
    {
        // Without a component every list is searched. With one, each list whose owner encloses it
        // counts, not just the first.
        for (auto& [component, list] : componentSheetLists)
            if (c == nullptr || (component != nullptr && isSelfOrAncestorWithinRoot (component.getComponent(), c)))
                lists.push_back (&list);
    }

    return lists;
}

StyleSheet::Ptr StyleSheet::Collection::getWithAllStates (juce::Component* c, const Selector& s)
{
    c = skipInvisibleParents (c);
    // The key is formed after wrappers are skipped, so a wrapper and its child share an entry. A
    // null component, or a wrapper without children, uses the entries that belong to no component.
    auto cacheKey = std::make_pair (c, keyOf (s));

    if (auto it = stateSheetCache.find (cacheKey); it != stateSheetCache.end())
    {
        if (c == nullptr || it->second.component.getComponent() == c)
            return it->second.sheet;

        stateSheetCache.erase (it);   // a deleted component's address, come back as another one
    }

    auto universalSearch = s.type == SelectorType::All;
    List candidates;

    auto addCandidate = [&] (StyleSheet* sheet)
    {
        // Universal and ordinary searches exclude each other: "*" sheets answer only a search for
        // "*", so their properties do not leak into the merge for a class or type.
        if (sheet->getSelectorName().isNotEmpty() || hasUniversalSelector (*sheet) != universalSearch)
            return;

        // Only a rule made of this one selector counts: a search for class "a" takes ".a" but
        // neither ".a.b" nor ".panel .a". The index offers such sheets as candidates too, so this
        // test is needed after it.
        for (auto* cs : sheet->selectors)
            if (cs->parentSelectors.empty() && cs->thisSelectors.size() == 1
                 && selectorMatches (cs->thisSelectors[0].selector, s))
                candidates.add (sheet);
    };

    for (auto* list : getSearchedLists (c))
    {
        if (list == &sheets)
        {
            auto& idx = getIndex();

            if (universalSearch)
            {
                for (auto i : idx.universal)
                    addCandidate (sheets.getObjectPointerUnchecked (i));
            }
            else
            {
                for (auto i : getCandidates ({ s }))
                    addCandidate (sheets.getObjectPointerUnchecked (i));
            }

            continue;
        }

        for (auto* sheet : *list)
            addCandidate (sheet);
    }

    // A miss is not cached, so the lists are searched again on the next call.
    if (candidates.isEmpty())
        return nullptr;

    StyleSheet::Ptr result = new StyleSheet (s);

    for (auto* candidate : candidates)
        result->copyPropertiesFrom (*candidate);

    stateSheetCache[cacheKey] = { c, c != nullptr, s, result };
    result->animator = animator;
    return result;
}

StyleSheet::Ptr StyleSheet::Collection::getForSelector (const Selector& s) const
{
    std::vector<const List*> lists;

    if (componentListsOnly)
        for (auto& entry : componentSheetLists)
            lists.push_back (&entry.second);
    else
        lists.push_back (&sheets);

    StyleSheet::Ptr universal;

    for (auto* list : lists)
    {
        for (auto* sheet : *list)
        {
            if (! sheet->matchesRawList ({ s }))
                continue;

            // An ordinary rule ends the search at once, while a "*" sheet is only remembered as a
            // fallback, the last one seen replacing earlier ones. The result is the list's own
            // sheet, not a merged copy.
            if (! hasUniversalSelector (*sheet))
                return sheet;

            universal = sheet;
        }
    }

    return universal;
}

bool StyleSheet::Collection::clearCache (juce::Component* c)
{
    if (c == nullptr)
    {
        componentSheetCache.clear();
        stateSheetCache.clear();
        // Resets the sweep threshold to its floor of 64, since the old count no longer describes
        // the caches.
        cacheSizeAfterSweep = 0;
        return true;
    }

    // Only this component's merged sheet goes. Its entries in stateSheetCache stay, and so do the
    // cached sheets of components below it, with what they inherited. False can also mean that its
    // sheet was never cached.
    c = skipInvisibleParents (c);
    return componentSheetCache.erase (c) != 0;
}

void StyleSheet::Collection::removeListsOfDeletedComponents()
{
    // The lists and texts of deleted components go, else every component that ever had a sheet
    // of its own would keep it.
    auto isGone = [] (auto& e) { return e.first == nullptr; };
    componentSheetLists.erase (std::remove_if (componentSheetLists.begin(), componentSheetLists.end(), isGone),
                               componentSheetLists.end());
    componentStyleTexts.erase (std::remove_if (componentStyleTexts.begin(), componentStyleTexts.end(), isGone),
                               componentStyleTexts.end());
}

void StyleSheet::Collection::setComponentStyleSheet (juce::Component* c, const juce::String& code, Collection&& parsed)
{
    // Lookups ignore the main list from here on. The caches are left as they are, so a sheet
    // already merged for the component is still returned until clearCache is called.
    componentListsOnly = true;
    // Must come before the searches below, because erasing from the vectors invalidates their
    // iterators.
    removeListsOfDeletedComponents();

    auto entry = std::find_if (componentSheetLists.begin(), componentSheetLists.end(),
                               [c] (auto& e) { return e.first.getComponent() == c; });

    if (entry == componentSheetLists.end())
        componentSheetLists.push_back ({ c, std::move (parsed.sheets) });
    else
        entry->second = std::move (parsed.sheets);

    auto text = std::find_if (componentStyleTexts.begin(), componentStyleTexts.end(),
                              [c] (auto& e) { return e.first.getComponent() == c; });

    if (code.isEmpty())
    {
        if (text != componentStyleTexts.end())
            componentStyleTexts.erase (text);
    }
    else if (text == componentStyleTexts.end())
        componentStyleTexts.push_back ({ c, code });
    else
        text->second = code;
}

void StyleSheet::Collection::addSheetsFrom (const Collection& other, juce::Component* c)
{
    auto mergeInto = [&other] (List& list)
    {
        for (auto* incoming : other.sheets)
        {
            auto replaced = false;

            for (int i = 0; i < list.size(); ++i)
            {
                // A replacement takes the old sheet's position, so its rank among rules of equal
                // specificity stays the same; new sheets go to the end. The sheet objects are
                // shared with the other collection, and with several component lists each list
                // holds the same ones.
                if (list[i]->matchesSelectorList (incoming->selectors))
                {
                    list.set (i, incoming);
                    replaced = true;
                    break;
                }
            }

            if (! replaced)
                list.add (incoming);
        }
    };

    if (componentListsOnly)
    {
        removeListsOfDeletedComponents();

        // The component matters only when there is no list yet. With neither a list nor a
        // component, nothing is merged.
        if (componentSheetLists.empty() && c != nullptr)
            componentSheetLists.push_back ({ c, List() });

        for (auto& entry : componentSheetLists)
            mergeInto (entry.second);
    }
    else
    {
        mergeInto (sheets);
    }

    forgetIndex();
    clearCache();
}

//==============================================================================
juce::Result StyleSheet::Collection::performAtRules (DataProvider* provider)
{
    juce::StringArray importStack;
    // Reset only here, not in the overload that calls itself, so the cap covers all nested imports
    // of one run together.
    numImportsThisRun = 0;

    if (componentListsOnly)
    {
        auto result = juce::Result::ok();

        // A failure in one list does not stop the others, and the last failure is the one
        // returned. Imports are switched off here, so only fonts are loaded.
        for (auto& entry : componentSheetLists)
            if (auto r = performAtRules (provider, entry.second, importStack, false); r.failed())
                result = r;

        return result;
    }

    forgetIndex();
    return performAtRules (provider, sheets, importStack, true);
}

juce::Result StyleSheet::Collection::performAtRules (DataProvider* provider, List& list,
                                                     juce::StringArray& importStack, bool importsToo)
{
    auto result = juce::Result::ok();

    if (provider == nullptr)
        return result;

    for (int i = 0; i < list.size(); ++i)
    {
        StyleSheet::Ptr sheet = list[i];
        auto name = sheet->getSelectorName();

        if (name.isEmpty())
            continue;

        auto source = sheet->getPropertyValueString ({ "src", 0 });

        // Takes url("a.css") apart to a.css. Cutting at the last ")" keeps brackets inside the
        // address. An import may also give its source as plain text; any other rule without a url
        // has no source.
        if (source.startsWith ("url"))
            source = source.fromFirstOccurrenceOf ("url(", false, false).upToLastOccurrenceOf (")", false, false).unquoted();
        else if (name != "import")
            source = {};

        if (name == "font-face")
        {
            auto family = sheet->getPropertyValueString ({ "font-family", 0 });
            auto font = provider->loadFont (family, source);

            // A "font-face" rule stays in the list after it has run, so a second run meets it
            // again and would otherwise add the same font twice.
            auto exists = std::any_of (fonts.begin(), fonts.end(), [&] (auto& f) { return f.first == family && f.second == font; });

            if (! exists)
                fonts.push_back ({ family, font });
        }
        else if (name == "import" && importsToo)
        {
            // A sheet that imports itself, directly or through others, would splice itself in
            // without end: the chain of sheets being imported is kept and capped.
            auto isCycle = importStack.contains (source);

            if (isCycle || importStack.size() >= maxImportDepth || numImportsThisRun >= maxImports)
            {
                result = juce::Result::fail ("Error at importing " + source + ": "
                                             + (isCycle ? "the sheet imports itself" : "too many imports"));
                // The next sheet slides into position i, and the decrement makes the loop visit
                // it. Removing the rule also keeps a later run from trying it again.
                list.remove (i--);
                continue;
            }

            ++numImportsThisRun;

            auto text = provider->importStyleSheet (source);

            // The rule stays in the list, so a later run asks the provider for it again.
            if (text.isEmpty())
                continue;

            Parser parser (text);
            auto parseResult = parser.parse();

            // A failed parse is reported but does not stop the import: the sheets the parser did
            // produce are still spliced in.
            if (parseResult.failed())
                result = juce::Result::fail ("Error at importing " + source + ": " + parseResult.getErrorMessage());

            auto imported = parser.getCSSValues();
            // The source is on the stack only while its own imports run. Taking it off afterwards
            // lets two sheets side by side import the same one without being seen as a cycle.
            importStack.add (source);

            if (auto r = performAtRules (provider, imported.sheets, importStack, true); r.failed())
                result = r;

            importStack.removeString (source);

            list.remove (i);

            for (int j = 0; j < imported.sheets.size(); ++j)
                list.insert (i + j, imported.sheets[j]);

            // The imported sheets have had their at-rules run already, so the loop moves past
            // them. With i = 2 and three sheets they fill 2 to 4, i becomes 4 and the loop goes on
            // at 5. With none, i becomes 1 and position 2 is visited again, now holding the next
            // sheet.
            i += imported.sheets.size() - 1;
        }
    }

    // Waits for the end of the loop, so that sheets standing before a "font-face" rule get its
    // font as well.
    if (! fonts.empty())
        for (auto* s : list)
            s->customFonts = fonts;

    return result;
}

juce::String StyleSheet::Collection::toString() const
{
    juce::String s;

    for (auto* sheet : sheets)
    {
        juce::StringArray selectorTexts;

        for (auto* cs : sheet->selectors)
            selectorTexts.add (cs->toString());

        auto selectorText = selectorTexts.joinIntoString (", ");

        // Each pseudo-element with properties gets a block of its own, and index 0 is the element
        // itself, written without a suffix. A sheet with properties in two slots thus repeats its
        // selectors in two blocks.
        for (int i = 0; i < numPseudoElements; ++i)
        {
            if (sheet->properties[i].empty())
                continue;

            s << selectorText;

            if (i != 0)
                s << "::" << getPseudoElementName ((PseudoElementType) i);

            s << " {\n";

            for (auto& p : sheet->properties[i])
                s << p.toString();

            s << "}\n";
        }
    }

    return s;
}

//==============================================================================
void StyleSheet::Collection::setComponentSheets (juce::Component* c, const Collection& other)
{
    componentSheetLists.erase (std::remove_if (componentSheetLists.begin(), componentSheetLists.end(),
                                               [] (auto& e) { return e.first == nullptr; }),
                               componentSheetLists.end());

    auto entry = std::find_if (componentSheetLists.begin(), componentSheetLists.end(),
                               [c] (auto& e) { return e.first.getComponent() == c; });

    // The list is copied but the sheets in it are shared with the other collection. No cache is
    // touched here, so the caller has to drop what was merged from the old list.
    if (entry == componentSheetLists.end())
        componentSheetLists.push_back ({ c, other.sheets });
    else
        entry->second = other.sheets;
}

void StyleSheet::Collection::updateComponentStyleSheets (const juce::String& code, const Collection& newCollection)
{
    stateSheetCache.clear();
    componentStyleTexts.erase (std::remove_if (componentStyleTexts.begin(), componentStyleTexts.end(),
                                               [] (auto& e) { return e.first == nullptr; }),
                               componentStyleTexts.end());

    juce::Array<juce::Component*> matching;

    for (auto& [component, text] : componentStyleTexts)
        if (text == code)
            matching.add (component.getComponent());

    for (auto* c : matching)
    {
        // The order matters: the old sheet is fetched while the old list is still in place, and
        // the pointer keeps it alive once the cache drops it. Only after the rebuild can its
        // variables be carried over.
        auto old = getForComponent (c);
        setComponentSheets (c, newCollection);
        clearCache (c);

        if (auto updated = getForComponent (c); updated != nullptr && old != nullptr)
            updated->copyVariablesFrom (*old);
    }
}

void StyleSheet::Collection::replaceCachedSheet (juce::Component* c, StyleSheet::Ptr sheet)
{
    if (c == nullptr)
        return;

    componentSheetCache[c] = { c, sheet };

    // Every state entry of the component gets this one sheet, whatever selector it was stored for.
    // No entry is added, so iterating the map stays valid.
    for (auto& [key, e] : stateSheetCache)
        if (e.component.getComponent() == c)
            e.sheet = sheet;

    // Each flexbox found on the way up overwrites the last, which leaves the one nearest the root.
    // The component itself is not considered, and without a flexbox above it only the repaint
    // happens.
    FlexboxComponent* outermost = nullptr;

    for (auto* p = c->getParentComponent(); p != nullptr && ! isRoot (p); p = p->getParentComponent())
        if (auto* f = dynamic_cast<FlexboxComponent*> (p))
            outermost = f;

    if (outermost != nullptr)
        outermost->setCSS (*this);

    c->repaint();
}

MarkdownStyleData StyleSheet::Collection::createMarkdownStyle (juce::Component* c)
{
    MarkdownStyleData style;
    auto sheet = getForComponent (c);

    // A sheet also proves that c is not null, so the code below may use c without testing it
    // again.
    if (sheet == nullptr)
        return style;

    constexpr int numHeadlines = 4;
    constexpr float defaultTopMargins[numHeadlines] = { 29.1f, 24.4f, 19.1f, 5.0f };
    constexpr float defaultBottomMargin = 10.1f;

    StyleSheet::Ptr headlines[numHeadlines];

    // Relies on the four headline types having consecutive values in ElementType.
    for (int i = 0; i < numHeadlines; ++i)
        headlines[i] = getForSelector (Selector ((ElementType) ((int) ElementType::Headline1 + i)));

    auto area = c->getLocalBounds().toFloat();

    style.bgColour = sheet->getColourOrGradient (area, { "background-color", 0 }, style.bgColour).colour;
    style.textColour = sheet->getColourOrGradient (area, { "color", 0 }, style.textColour).colour;
    style.font = sheet->getFont ({}, area);
    style.fontSize = style.font.getHeight();   // never 0: fonts keep a least height
    style.boldFont = style.font.boldened();
    style.useSpecialBoldFont = true;

    for (auto& h : headlines)
    {
        if (h != nullptr)
        {
            style.headlineColour = h->getColourOrGradient (area, { "color", 0 }, style.headlineColour).colour;
            break;
        }
    }

    size_t nextMargin = 0;

    for (int i = 0; i < numHeadlines; ++i)
    {
        auto& h = headlines[i];

        if (h == nullptr)
            continue;

        auto& factor = style.headlineFontSize[(size_t) i];
        // The default factor is turned into pixels as the fallback and then back into a ratio.
        // With a font size of 16 and a default factor of 2, "font-size: 24px" gives 24 / 16 = 1.5,
        // and a rule without a size gives 32 / 16 = 2 again. The font size must therefore be set
        // before this.
        factor = h->getPixelValue (area, { "font-size", 0 }, factor * style.fontSize) / style.fontSize;

        // Margins are packed without gaps: with rules for only the first and third headline they
        // fill slots 0 and 1. The element type stored in each one tells which headline it belongs
        // to.
        style.margins[nextMargin++] = { (int) ElementType::Headline1 + i,
                                        h->getPixelValue (area, { "margin-top", 0 }, defaultTopMargins[i]),
                                        h->getPixelValue (area, { "margin-bottom", 0 }, defaultBottomMargin) };
    }

    return style;
}

StyleSheet::Ptr StyleSheet::Collection::getForElement (juce::Component* c) const
{
    if (c == nullptr)
        return nullptr;

    return getForSelector (ComponentStyleProperties::getTypeSelectorForComponent (*c));
}

bool StyleSheet::Collection::isInsideRoot (juce::Component* ancestor, juce::Component* c)
{
    return isSelfOrAncestorWithinRoot (ancestor, c);
}

} // namespace orvo::simple_css
