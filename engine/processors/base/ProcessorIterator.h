#pragma once

#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/Processor.h"

#include <type_traits>

namespace orvo
{

class GlobalModulatorContainer;

/** Visits every module of one class below a root processor.

    The constructor takes a snapshot of the tree (pre-order: a processor before its
    children, children by index, internal chains first) under the controller's iterator
    lock; next() then hands out the modules without any lock and skips those that were
    deleted meanwhile. Modules added after the snapshot are not visited. Not copyable, and
    meant for one thread.
*/
template <class ElementType>
class ProcessorIterator
{
public:
    /** Takes the snapshot of the root and its subtree; nothing for a null root. With
        useHierarchy, the depth of each collected module below the root (the root is 0) is
        kept beside it, for views that indent the tree.
    */
    explicit ProcessorIterator (Processor* root, bool useHierarchy = false)
        : keepsHierarchy (useHierarchy)
    {
        if (root == nullptr)
            return;

        const LockHelpers::ScopedTypeLock sl (root->getMainController(), LockHelpers::IteratorLock, true);
        collect (root, 0);
    }

    /** The next module of the class that still exists, or null once the snapshot is used up. */
    ElementType* next()
    {
        while (position < snapshot.size())
        {
            auto* p = snapshot.getReference (position).get();
            currentDepth = keepsHierarchy ? depths.getUnchecked (position) : -1;
            ++position;

            if (p == nullptr)
                continue;

            if constexpr (std::is_same_v<ElementType, Processor>)
                return p;
            else if (auto* e = dynamic_cast<ElementType*> (p))
                return e;
        }

        return nullptr;
    }

    /** The same as next(): the walk's name where typed lists are built from it. */
    ElementType* getNextProcessor()                         { return next(); }

    /** The depth below the root of the module that next() returned last; -1 without a
        hierarchy or before the first call.
    */
    int getHierarchyForCurrentProcessor() const noexcept    { return currentDepth; }

    /** Adds the processor (when it is of the class) and then its subtree to the snapshot,
        counting depths from the given one.
    */
    void collect (Processor* p, int depth = 0)
    {
        if (p == nullptr)
            return;

        if (isElement (p))
        {
            snapshot.add (p);

            if (keepsHierarchy)
                depths.add (depth);
        }

        for (int i = 0; i < p->getNumChildProcessors(); ++i)
            collect (p->getChildProcessor (i), depth + 1);
    }

private:
    static bool isElement (Processor* p)
    {
        if constexpr (std::is_same_v<ElementType, Processor>)
            return true;
        else
            return dynamic_cast<ElementType*> (p) != nullptr;
    }

    const bool keepsHierarchy;
    int position = 0;
    int currentDepth = -1;
    juce::Array<juce::WeakReference<Processor>> snapshot;
    juce::Array<int> depths;

    JUCE_DECLARE_NON_COPYABLE (ProcessorIterator)
};

/** Every module of the class at or below the root, parents before children, as weak
    references: the list outlives the iterator lock, so users test each entry before use.
*/
template <class ElementType>
juce::Array<juce::WeakReference<Processor>> getListOfProcessorsWithType (Processor* root)
{
    juce::Array<juce::WeakReference<Processor>> list;
    ProcessorIterator<ElementType> iter (root);

    while (auto* p = iter.getNextProcessor())
        list.add (dynamic_cast<Processor*> (p));

    return list;
}

/** The root when it is of the class, else the first module of the class below it, or null. */
template <class ElementType>
ElementType* getFirstProcessorWithType (Processor* root)
{
    ProcessorIterator<ElementType> iter (root);
    return iter.getNextProcessor();
}

/** The first global modulator container at or below the root, or null. */
template <class ContainerType = GlobalModulatorContainer>
ContainerType* findFirstGlobalModulatorContainer (Processor* root)
{
    ProcessorIterator<ContainerType> iter (root);
    return iter.next();
}

} // namespace orvo
