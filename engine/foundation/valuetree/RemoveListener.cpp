#include "engine/foundation/valuetree/RemoveListener.h"

#include "engine/foundation/valuetree/TreeFunctions.h"

#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace orvo::valuetree
{

/** The one JUCE listener on a root that every recursive listener watching below that root
    shares. With a JUCE listener each, every change anywhere in a large tree (a network of
    thousands of parameters) called all of them, and loading it took quadratic time; now a
    change reaches one listener and only a removal visits the watchers.
*/
class RemoveListener::RootHub  : private juce::ValueTree::Listener
{
public:
    static RootHub* join (const juce::ValueTree& root, RemoveListener* w)
    {
        const std::lock_guard<std::mutex> sl (getLock());
        auto& hubs = getHubs();
        RootHub* hub = nullptr;

        for (auto& h : hubs)
            if (h->root == root)
                hub = h.get();

        if (hub == nullptr)
        {
            hubs.push_back (std::unique_ptr<RootHub> (new RootHub (root)));
            hub = hubs.back().get();
        }

        hub->positions[w] = hub->watchers.insert (hub->watchers.end(), w);
        return hub;
    }

    void leave (RemoveListener* w)
    {
        std::unique_ptr<RootHub> gone;

        {
            const std::lock_guard<std::mutex> sl (getLock());

            if (auto it = positions.find (w); it != positions.end())
            {
                watchers.erase (it->second);
                positions.erase (it);
            }

            if (watchers.empty() && dispatching == 0)
                gone = release();
        }
    }

    ~RootHub() override
    {
        root.removeListener (this);
    }

private:
    explicit RootHub (const juce::ValueTree& r) : root (r)
    {
        root.addListener (this);
    }

    // Never destroyed: listeners of objects that outlive the statics leave at exit as well.
    static std::mutex& getLock()
    {
        static auto* m = new std::mutex();
        return *m;
    }

    static std::vector<std::unique_ptr<RootHub>>& getHubs()
    {
        static auto* h = new std::vector<std::unique_ptr<RootHub>>();
        return *h;
    }

    /** Takes this hub out of the registry (the lock is held). */
    std::unique_ptr<RootHub> release()
    {
        auto& hubs = getHubs();

        for (auto it = hubs.begin(); it != hubs.end(); ++it)
        {
            if (it->get() == this)
            {
                auto owned = std::move (*it);
                hubs.erase (it);
                return owned;
            }
        }

        return {};
    }

    void valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& child, int index) override
    {
        std::vector<RemoveListener*> toVisit;

        {
            const std::lock_guard<std::mutex> sl (getLock());
            toVisit.assign (watchers.begin(), watchers.end());
            ++dispatching;
        }

        // a callback may end or start other listeners: each one is checked before its call
        for (auto* w : toVisit)
        {
            {
                const std::lock_guard<std::mutex> sl (getLock());

                if (positions.count (w) == 0)
                    continue;
            }

            w->valueTreeChildRemoved (p, child, index);
        }

        bool emptied = false;

        {
            const std::lock_guard<std::mutex> sl (getLock());
            emptied = --dispatching == 0 && watchers.empty();
        }

        // JUCE is still walking the root's listeners: the hub goes once this message is done
        if (emptied && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            juce::MessageManager::callAsync ([this] { releaseIfIdle (this); });
    }

    /** Deletes the hub if it is still registered, without watchers and not dispatching. */
    static void releaseIfIdle (const RootHub* h)
    {
        std::unique_ptr<RootHub> gone;   // goes after the lock
        const std::lock_guard<std::mutex> sl (getLock());

        for (auto& existing : getHubs())
        {
            if (existing.get() == h && existing->watchers.empty() && existing->dispatching == 0)
            {
                gone = existing->release();
                break;
            }
        }
    }

    juce::ValueTree root;
    std::list<RemoveListener*> watchers;
    std::unordered_map<RemoveListener*, std::list<RemoveListener*>::iterator> positions;
    int dispatching = 0;
};

RemoveListener::~RemoveListener()
{
    stopDeliveries();
    leaveObservedTree();
}

void RemoveListener::leaveObservedTree()
{
    if (hub != nullptr)
        std::exchange (hub, nullptr)->leave (this);
    else
        observedTree.removeListener (this);
}

void RemoveListener::setCallback (juce::ValueTree tree, AsyncMode newMode, bool isRecursive, const Callback& f)
{
    leaveObservedTree();
    observedTree = {};

    if (tree.getParent().isValid())
    {
        observe (tree, newMode, isRecursive, f);
        return;
    }

    // The tree is not in place yet: try again once the current message is done.
    juce::WeakReference<Base> weakThis (this);

    juce::MessageManager::callAsync ([weakThis, tree, newMode, isRecursive, f]
    {
        if (auto* self = dynamic_cast<RemoveListener*> (weakThis.get()))
            if (tree.getParent().isValid())
                self->observe (tree, newMode, isRecursive, f);
    });
}

void RemoveListener::observe (juce::ValueTree tree, AsyncMode newMode, bool isRecursive, const Callback& f)
{
    leaveObservedTree();

    mode = newMode;
    recursive = isRecursive;
    watchedTree = tree;
    observedTree = recursive ? tree.getRoot() : tree.getParent();
    callback = f;

    if (recursive)
        hub = RootHub::join (observedTree, this);
    else
        observedTree.addListener (this);
}

void RemoveListener::reset()
{
    Base::reset();
    leaveObservedTree();
    observedTree = {};
    watchedTree = {};
    callback = {};
}

void RemoveListener::valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& child, int)
{
    const auto fires = recursive ? (isChildOf (watchedTree, child) && isChildOf (p, observedTree))
                                 : (p == observedTree && child == watchedTree);

    if (! fires)
        return;

    if (mode == AsyncMode::Asynchronously)
        triggerAsyncUpdate();
    else if (auto f = callback)     // a copy: the callback may reset or replace this listener
        f (child);
}

void RemoveListener::handleAsyncUpdate()
{
    // A copy: the callback may reset, replace or delete this listener and its member with it.
    if (auto f = callback)
    {
        auto tree = watchedTree;
        f (tree);
    }
}

} // namespace orvo::valuetree
