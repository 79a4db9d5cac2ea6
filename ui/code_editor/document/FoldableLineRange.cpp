#include "ui/code_editor/document/FoldableLineRange.h"

#include <algorithm>
#include <vector>

namespace mcl
{

FoldableLineRange::FoldableLineRange (const juce::CodeDocument& d, juce::Range<int> lineRange, bool isFolded)
    : start (d, lineRange.getStart(), 0),
      end (d, lineRange.getEnd(), 0),
      owner (&d),
      folded (isFolded)
{
    // Not maintained by the document: its list of maintained positions costs a scan per
    // position added or removed, the square of the ranges for a deeply nested text. The
    // holder moves the ranges it holds on every edit instead.
}

void FoldableLineRange::moveAfterInsert (int insertIndex, int length)
{
    for (auto* p : { &start, &end })
        if (p->getPosition() >= insertIndex)
            p->setPosition (p->getPosition() + length);
}

void FoldableLineRange::moveAfterDelete (int startIndex, int endIndex, int totalChars)
{
    for (auto* p : { &start, &end })
    {
        if (p->getPosition() > startIndex)
            p->setPosition (juce::jmax (startIndex, p->getPosition() + startIndex - endIndex));

        if (p->getPosition() > totalChars)
            p->setPosition (totalChars);
    }
}

FoldableLineRange::~FoldableLineRange()
{
    // Ranges nest as deeply as the text's brackets do: releasing the children one level at a
    // time from here, rather than each from its parent's destructor, keeps the stack flat.
    List pending;
    pending.swapWith (children);

    while (! pending.isEmpty())
    {
        Ptr last = pending.removeAndReturn (pending.size() - 1);

        if (last->getReferenceCount() == 1)
        {
            pending.addArray (last->children);
            last->children.clear();
        }
    }
}

juce::Range<int> FoldableLineRange::getLineRange() const
{
    auto s = start.getLineNumber();
    return { s, juce::jmax (s, end.getLineNumber() + 1) };
}

bool FoldableLineRange::isFolded() const
{
    for (auto* r = this; r != nullptr; r = r->parent.get())
        if (r->folded)
            return true;

    return false;
}

void FoldableLineRange::setEnd (int charIndex)
{
    end.setPosition (charIndex);
}

bool FoldableLineRange::operator== (const FoldableLineRange& other) const
{
    return start.getPosition() == other.start.getPosition();
}

bool FoldableLineRange::containsRange (const FoldableLineRange& other) const
{
    return other.getLineRange().getStart() >= getLineRange().getStart()
        && other.getLineRange().getEnd() <= getLineRange().getEnd();
}

int FoldableLineRange::getInnermostStartLine (int line) const
{
    if (! getLineRange().contains (line))
        return -1;

    // Down through the first child holding the line, level by level.
    for (auto* r = this;;)
    {
        const FoldableLineRange* inner = nullptr;

        for (auto* c : r->children)
        {
            if (c->getLineRange().contains (line))
            {
                inner = c;
                break;
            }
        }

        if (inner == nullptr)
            return r->getLineRange().getStart();

        r = inner;
    }
}

bool FoldableLineRange::forEach (const std::function<bool (WeakPtr)>& f)
{
    // Depth first with a stack of its own: nesting can be as deep as the text's brackets.
    juce::Array<FoldableLineRange*> stack { this };

    while (! stack.isEmpty())
    {
        auto* r = stack.removeAndReturn (stack.size() - 1);

        if (f (WeakPtr (r)))
            return true;

        for (int i = r->children.size(); --i >= 0;)
            stack.add (r->children.getObjectPointerUnchecked (i));
    }

    return false;
}

Bookmark FoldableLineRange::getBookmark() const
{
    Bookmark b;
    b.lineNumber = getLineRange().getStart();
    juce::CodeDocument::Position lineEnd (*owner, b.lineNumber + 1, 0);
    auto text = owner->getTextBetween (start, lineEnd);
    b.title = text.trimCharactersAtStart ("#").trim();
    return b;
}

//==============================================================================
namespace
{
    /** Drops one-line ranges; stops at the first range whose parent link is broken. */
    // Both walks keep a stack of their own: nesting can be as deep as the text's brackets.
    bool removeSingleLineRanges (FoldableLineRange::List& roots)
    {
        auto prune = [] (FoldableLineRange::List& list)
        {
            for (int i = list.size(); --i >= 0;)
                if (list[i]->getLineRange().getLength() <= 1)
                    list.remove (i);
        };

        prune (roots);
        juce::Array<std::pair<FoldableLineRange*, FoldableLineRange*>> stack; // range, its expected parent

        for (int i = roots.size(); --i >= 0;)
            stack.add ({ roots.getObjectPointerUnchecked (i), nullptr });

        while (! stack.isEmpty())
        {
            auto [r, expectedParent] = stack.removeAndReturn (stack.size() - 1);

            if (r->parent.get() != expectedParent)
                return false;

            prune (r->children);

            for (int i = r->children.size(); --i >= 0;)
                stack.add ({ r->children.getObjectPointerUnchecked (i), r });
        }

        return true;
    }

    void addPreOrder (FoldableLineRange::List& target, const FoldableLineRange::List& roots)
    {
        juce::Array<FoldableLineRange*> stack;

        for (int i = roots.size(); --i >= 0;)
            stack.add (roots.getObjectPointerUnchecked (i));

        while (! stack.isEmpty())
        {
            auto* r = stack.removeAndReturn (stack.size() - 1);
            target.add (r);

            for (int i = r->children.size(); --i >= 0;)
                stack.add (r->children.getObjectPointerUnchecked (i));
        }
    }
}

void FoldableLineRange::Holder::setRanges (List newRoots)
{
    removeSingleLineRanges (newRoots);

    List newAll;
    addPreOrder (newAll, newRoots);

    auto oldRoots = roots;
    roots = newRoots;

    // The folded states go over by start; a sorted list keeps this linear in the ranges.
    std::vector<int> foldedStarts;

    for (auto* old : allRanges)
        if (old->folded)
            foldedStarts.push_back (old->start.getPosition());

    std::sort (foldedStarts.begin(), foldedStarts.end());
    foldedStarts.erase (std::unique (foldedStarts.begin(), foldedStarts.end()), foldedStarts.end());

    // Only the first new range of a start takes the state: nested ranges opened on one line
    // share it, and a click on the line toggles only the first of them.
    std::vector<bool> taken (foldedStarts.size(), false);

    if (! foldedStarts.empty())
    {
        for (auto* n : newAll)
        {
            const auto it = std::lower_bound (foldedStarts.begin(), foldedStarts.end(), n->start.getPosition());

            if (it != foldedStarts.end() && *it == n->start.getPosition())
            {
                const auto index = (size_t) (it - foldedStarts.begin());

                if (! taken[index])
                {
                    taken[index] = true;
                    n->setFolded (true);
                }
            }
        }
    }

    allRanges = newAll;

    // Told first of the document's next edits (its listeners hear in reverse order of
    // joining), so that other listeners already read the moved ranges.
    if (doc != nullptr)
    {
        doc->removeListener (&editWatcher);
        doc->addListener (&editWatcher);
    }

    for (auto& l : juce::Array<juce::WeakReference<Listener>> (listeners))
        if (auto* p = l.get())
            p->rangesRebuilt ({});

    updateFoldState ({});
}

FoldableLineRange::Holder::~Holder()
{
    if (doc != nullptr)
        doc->removeListener (&editWatcher);
}

void FoldableLineRange::Holder::EditWatcher::codeDocumentTextInserted (const juce::String& newText, int insertIndex)
{
    const auto length = newText.length();

    for (auto* r : holder.allRanges)
        r->moveAfterInsert (insertIndex, length);
}

void FoldableLineRange::Holder::EditWatcher::codeDocumentTextDeleted (int startIndex, int endIndex)
{
    const auto totalChars = holder.doc->getNumCharacters();

    for (auto* r : holder.allRanges)
        r->moveAfterDelete (startIndex, endIndex, totalChars);
}

void FoldableLineRange::Holder::toggleFoldState (int line)
{
    for (auto* r : allRanges)
    {
        if (r->getLineRange().getStart() == line)
        {
            r->folded = ! r->folded;
            updateFoldState (WeakPtr (r));
            return;
        }
    }
}

void FoldableLineRange::Holder::unfold (int line)
{
    for (auto* r : allRanges)
        if (r->getLineRange().contains (line))
            r->folded = false;

    updateFoldState ({});
}

void FoldableLineRange::Holder::updateFoldState (WeakPtr changed)
{
    foldedRows.clear();
    markerRows.clear();

    for (auto* r : allRanges)
    {
        // Only folded and marker ranges mark rows: walking the rows of every open range costs
        // the square of the nesting depth.
        if (! r->marker && ! r->folded)
            continue;

        auto lr = r->getLineRange();
        const auto numRows = lr.getLength() - 1;

        if (numRows <= 0)
            continue;

        if (r->marker)
            markerRows.setRange (lr.getStart() + 1, numRows, true);

        if (r->folded)
            foldedRows.setRange (lr.getStart() + 1, numRows, true);
    }

    for (auto& l : juce::Array<juce::WeakReference<Listener>> (listeners))
        if (auto* p = l.get())
            p->foldStateChanged (changed);
}

FoldableLineRange::WeakPtr FoldableLineRange::Holder::getRangeContaining (int line) const
{
    for (auto* r : allRanges)
        if (r->getLineRange().contains (line))
            return WeakPtr (r);

    return {};
}

FoldableLineRange::WeakPtr FoldableLineRange::Holder::getRangeStartingAt (int line) const
{
    for (auto* r : allRanges)
        if (r->getLineRange().getStart() == line)
            return WeakPtr (r);

    return {};
}

juce::Range<int> FoldableLineRange::Holder::getFoldRangeAt (int line) const
{
    if (auto r = getRangeContaining (line))
        return r->folded ? juce::Range<int> (line, line + 1) : r->getLineRange();

    return {};
}

int FoldableLineRange::Holder::getInnermostStartLine (int line) const
{
    for (auto* r : allRanges)
    {
        if (r->getLineRange().contains (line))
        {
            for (auto* c : r->children)
            {
                auto l = c->getInnermostStartLine (line);

                if (l != -1)
                    return l;
            }

            return r->getLineRange().getStart();
        }
    }

    return line;
}

int FoldableLineRange::Holder::getLineType (int line) const
{
    bool insideAny = false;
    int result = 0;

    for (auto* r : allRanges)
    {
        auto lr = r->getLineRange();

        // The ranges are in document order: none starting below the line can hold it.
        if (lr.getStart() > line)
            break;

        if (line == lr.getStart())
            return r->isFolded() ? 2 : 1;

        if (lr.contains (line) && r->isFolded())
            return 4;

        insideAny = insideAny || lr.contains (line);
        result = insideAny ? 3 : 0;

        if (lr.getEnd() == line + 1)
            return 5;
    }

    return result;
}

void FoldableLineRange::Holder::addListener (Listener* l)
{
    for (auto& w : listeners)
        if (w.get() == l)
            return;

    listeners.add (l);
}

void FoldableLineRange::Holder::removeListener (Listener* l)
{
    for (int i = listeners.size(); --i >= 0;)
        if (listeners[i].get() == l || listeners[i].get() == nullptr)
            listeners.remove (i);
}

} // namespace mcl
