#pragma once

#include "ui/css/StyleSheet.h"

#include "engine/markdown/MarkdownStyleData.h"

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace orvo::simple_css
{

/** Every style sheet one CSS text produced, and the answer to "which style applies to this
    component?": the matching rules ordered by specificity, merged with the inherited
    properties of the parent's and the universal style and the component's own style texts,
    cached per component. It also resolves "@font-face" and "@import" through a data provider.
    A CSS root component owns one; everything runs on the message thread.
*/
class StyleSheet::Collection
{
public:
    /** The resources a collection and its images reach through the owner of the root. */
    struct DataProvider
    {
        virtual ~DataProvider() = default;

        virtual juce::Font loadFont (const juce::String& fontName, const juce::String& url) = 0;

        /** The CSS text of an imported sheet, empty when there is none. */
        virtual juce::String importStyleSheet (const juce::String& url) = 0;

        virtual juce::Image loadImage (const juce::String& url) = 0;
    };

    Collection() = default;

    /** Takes the sheets over; the array is left empty. */
    explicit Collection (List& newSheets);
    explicit Collection (List&& newSheets);

    Collection (Collection&&) = default;
    Collection& operator= (Collection&&) = default;

    //==============================================================================
    bool isNotEmpty() const;
    StyleSheet::Ptr getFirst() const    { return sheets.getFirst(); }
    const List& getSheets() const noexcept   { return sheets; }

    void setAnimator (Animator* a);
    void forEach (const std::function<void (StyleSheet::Ptr)>& f) const;
    void setPropertyVariable (const juce::Identifier& name, const juce::var& value);

    //==============================================================================
    /** The merged sheet of the component, or null when no style applies. */
    StyleSheet::Ptr getForComponent (juce::Component* c);

    /** The merge of the sheets whose rule is the single selector, or null. */
    StyleSheet::Ptr getWithAllStates (juce::Component* c, const Selector& s);

    /** The first sheet that matches the selector alone, or null. */
    StyleSheet::Ptr getForSelector (const Selector& s) const;

    /** Null empties both caches; a component drops its merged sheet. True when something went. */
    bool clearCache (juce::Component* c = nullptr);

    /** The merged sheets both caches hold, live components' and not yet swept ones'. */
    size_t getNumCachedSheets() const noexcept   { return componentSheetCache.size() + stateSheetCache.size(); }

    /** The components that have sheet lists of their own. */
    size_t getNumComponentSheetLists() const noexcept   { return componentSheetLists.size(); }

    /** Gives the component (and those below it) sheets of their own from a style-sheet text. */
    void setComponentStyleSheet (juce::Component* c, const juce::String& code, Collection&& parsed);

    /** Makes the other collection's main list the component's own sheet list. */
    void setComponentSheets (juce::Component* c, const Collection& other);

    /** Gives every component whose style text is the given one the new collection's sheets,
        keeping the variables their old sheets had.
    */
    void updateComponentStyleSheets (const juce::String& code, const Collection& newCollection);

    /** Stores the sheet as the component's in both caches, restyles its outermost flexbox and
        repaints it.
    */
    void replaceCachedSheet (juce::Component* c, StyleSheet::Ptr sheet);

    /** The first sheet of the main list for the component's element type alone, or null. */
    StyleSheet::Ptr getForElement (juce::Component* c) const;

    /** True when the ancestor is the component or above it, looking no further than the
        first CSS root.
    */
    static bool isInsideRoot (juce::Component* ancestor, juce::Component* c);

    /** Runs the "@font-face" and "@import" rules. An import that fails to parse, or that
        imports a sheet already being imported, fails the result naming the sheet.
    */
    juce::Result performAtRules (DataProvider* provider);

    /** The markdown style of the component's sheet: its background, text colour and font
        (the bold font is that font boldened), the headline colour of the first "h1" to "h4"
        rule and each such rule's size factor and margins. The default style when no sheet
        applies. Sizes are read over the component's bounds.
    */
    MarkdownStyleData createMarkdownStyle (juce::Component* c);

    /** Merges another collection's sheets in, replacing sheets with the same selectors. A
        collection of component lists merges them into each list; with no list yet, a given
        component gets a list of its own for them.
    */
    void addSheetsFrom (const Collection& other, juce::Component* c = nullptr);

    /** The main list as CSS-like text. */
    juce::String toString() const;

    /** Imports nest no deeper than this, and one run of the at-rules imports no more sheets
        than maxImports: sheets that import each other would otherwise multiply without end.
    */
    static constexpr int maxImportDepth = 16;
    static constexpr int maxImports = 64;

    /** The component whose properties are read for styling: an "invisibleParent" wrapper hands
        over to its first child.
    */
    static juce::Component* skipInvisibleParents (juce::Component* c);

private:
    struct Match
    {
        Specificity specificity;
        StyleSheet::Ptr sheet;
    };

    /** The selectors of a component's ancestors (up to the root) as one set: the ancestor part
        of a rule needs each of its selectors somewhere above, in any order.
    */
    struct AncestorSelectors
    {
        void add (const Selector& s);
        bool matches (const ComplexSelector& cs) const;

        std::unordered_set<juce::String> keys;
        bool hasUniversal = false;
    };

    /** The main list's sheets by the one selector of each rule that a component must have (an
        ID, else a class, else its type), so that styling looks only at rules that can match.
        Built when first needed, dropped whenever the main list changes.
    */
    struct SheetIndex
    {
        bool built = false;
        std::unordered_map<juce::String, std::vector<int>> byKey;
        std::vector<int> always;        // rules whose own part needs nothing (".panel *")
        std::vector<int> universal;     // the "*" rules, in order
    };

    struct CacheEntry
    {
        juce::Component::SafePointer<juce::Component> component;
        StyleSheet::Ptr sheet;
    };

    struct StateEntry
    {
        juce::Component::SafePointer<juce::Component> component;
        bool hadComponent = false;
        Selector selector;
        StyleSheet::Ptr sheet;
    };

    static juce::String keyOf (const Selector& s);

    const SheetIndex& getIndex();
    void forgetIndex() noexcept   { index = {}; }

    /** The sheets of the main list that can match a component with these selectors, in order. */
    std::vector<int> getCandidates (const std::vector<Selector>& own);

    void addMatches (StyleSheet::Ptr& universal, const std::vector<Selector>& own, const AncestorSelectors& parents,
                     std::vector<Match>& matches, const List& list);

    /** The merged sheet of one component whose parent's sheet is known (null for none). */
    StyleSheet::Ptr buildSheetFor (juce::Component* c, bool hasParent, StyleSheet::Ptr parentSheet,
                                   const AncestorSelectors& parents);

    /** Caches hold safe pointers: once they have grown to twice the size of the last sweep,
        the entries of deleted components go, with their sheets.
    */
    void dropEntriesOfDeletedComponents();

    void removeListsOfDeletedComponents();

    juce::Result performAtRules (DataProvider* provider, List& list, juce::StringArray& importStack, bool importsToo);

    std::vector<const List*> getSearchedLists (juce::Component* c) const;

    int numImportsThisRun = 0;
    bool componentListsOnly = false;
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, juce::String>> componentStyleTexts;
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, List>> componentSheetLists;

    SheetIndex index;
    std::map<std::pair<juce::Component*, juce::String>, StateEntry> stateSheetCache;
    std::unordered_map<juce::Component*, CacheEntry> componentSheetCache;
    size_t cacheSizeAfterSweep = 0;
    Animator* animator = nullptr;
    std::vector<std::pair<juce::String, juce::Font>> fonts;
    List sheets;
};

} // namespace orvo::simple_css
