#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace mcl
{

/** A titled line of the document: a custom "//!" bookmark or the first line of a fold range. */
struct Bookmark
{
    juce::String title;
    int lineNumber = 0;
};

/** A block of lines that can be folded to its first line; a node of the tree of fold ranges.

    The language manager builds a fresh tree from the code; the text document's Holder takes it,
    carries the folded state over from the previous tree and keeps the rows that are hidden and
    the rows inside marker ranges. The start and end follow edits until the next rebuild.
*/
class FoldableLineRange  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FoldableLineRange>;
    using WeakPtr = juce::WeakReference<FoldableLineRange>;
    using List = juce::ReferenceCountedArray<FoldableLineRange>;

    /** Told when a range is folded or unfolded and when the tree is replaced. */
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }

        /** The range whose state changed, or empty when several may have changed. */
        virtual void foldStateChanged (WeakPtr rangeThatHasChanged) = 0;

        virtual void rangesRebuilt (WeakPtr /*unused*/) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** Owns the current tree and the row sets derived from it, and moves the ranges of the
        tree with the document's edits.
    */
    class Holder
    {
    public:
        explicit Holder (juce::CodeDocument* d) : doc (d), editWatcher (*this) {}
        ~Holder();

        void setRanges (List newRoots);
        void toggleFoldState (int line);

        /** Unfolds every range containing the line, so that it is never hidden. */
        void unfold (int line);

        void updateFoldState (WeakPtr changed);

        bool isHidden (int row) const      { return row >= 0 && foldedRows[row]; }
        bool isMarkerRow (int row) const   { return row >= 0 && markerRows[row]; }

        WeakPtr getRangeContaining (int line) const;
        WeakPtr getRangeStartingAt (int line) const;
        juce::Range<int> getFoldRangeAt (int line) const;
        int getInnermostStartLine (int line) const;

        /** 0 no range, 1 first line of an open range, 2 first line of a folded range, 3 inside an
            open range, 4 hidden inside a folded range, 5 last line of a range.
        */
        int getLineType (int line) const;

        const List& getRoots() const       { return roots; }
        const List& getAllRanges() const   { return allRanges; }

        void addListener (Listener* l);
        void removeListener (Listener* l);

    private:
        /** Moves the held ranges with the document's edits. */
        struct EditWatcher  : public juce::CodeDocument::Listener
        {
            explicit EditWatcher (Holder& h) : holder (h) {}
            void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
            void codeDocumentTextDeleted (int startIndex, int endIndex) override;
            Holder& holder;
        };

        juce::CodeDocument* doc;
        EditWatcher editWatcher;
        juce::BigInteger foldedRows;
        juce::BigInteger markerRows;
        juce::Array<juce::WeakReference<Listener>> listeners;
        List allRanges;
        List roots;

        JUCE_DECLARE_NON_COPYABLE (Holder)
    };

    FoldableLineRange (const juce::CodeDocument& d, juce::Range<int> lineRange, bool isFolded = false);
    ~FoldableLineRange() override;

    juce::Range<int> getLineRange() const;
    WeakPtr getParent() const          { return parent; }

    /** True when this range or an enclosing one is folded. */
    bool isFolded() const;
    void setFolded (bool shouldBeFolded) { folded = shouldBeFolded; }
    void setEnd (int charIndex);

    /** Moves the start and end as the document moves its maintained positions on an edit;
        the holder calls them for the ranges it holds.
    */
    void moveAfterInsert (int insertIndex, int length);
    void moveAfterDelete (int startIndex, int endIndex, int totalChars);

    bool operator== (const FoldableLineRange& other) const;
    bool containsRange (const FoldableLineRange& other) const;
    int getInnermostStartLine (int line) const;

    /** Visits this range and its children depth first until the function returns true. */
    bool forEach (const std::function<bool (WeakPtr)>& f);

    Bookmark getBookmark() const;

    List children;
    WeakPtr parent;
    bool marker = false;
    juce::CodeDocument::Position start;
    juce::CodeDocument::Position end;

private:
    const juce::CodeDocument* owner;
    bool folded = false;
    JUCE_DECLARE_WEAK_REFERENCEABLE (FoldableLineRange)
    JUCE_DECLARE_NON_COPYABLE (FoldableLineRange)
};

} // namespace mcl
