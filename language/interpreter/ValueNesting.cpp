#include "language/interpreter/ValueNesting.h"
#include "language/interpreter/tree/VarTypeTags.h"
#include "language/interpreter/NativeStack.h"
#include "engine/foundation/variant/GlobalVariableObject.h"

#include <set>
#include <utility>
#include <vector>

namespace orvo
{

namespace
{
    /** A list is named by its element storage, which its copies share; an object by itself. */
    const void* getContainer (const juce::var& v) noexcept
    {
        if (auto* a = v.getArray())
            return a;

        if (auto* o = v.getDynamicObject())
            return dynamic_cast<const void*> (o);

        return nullptr;
    }

    int getNumChildren (const juce::var& v)
    {
        if (auto* a = v.getArray())
            return a->size();

        if (auto* o = v.getDynamicObject())
            return o->getProperties().size();

        return 0;
    }

    const juce::var& getChild (const juce::var& v, int i)
    {
        if (auto* a = v.getArray())
            return a->getReference (i);

        return *v.getDynamicObject()->getProperties().getVarPointerAt (i);
    }
}

ValueNesting::Shape ValueNesting::getShape (const juce::var& v, int depthLimit)
{
    if (getContainer (v) == nullptr)
        return Shape::tree;

    struct Frame
    {
        juce::var value;
        const void* container;
        int next;
    };

    std::vector<Frame> path;
    std::set<const void*> onPath, finished;

    // The globals are walked as a copy (other threads change them), named by the original.
    path.push_back ({ GlobalVariableObject::getWalkableValue (v), getContainer (v), 0 });
    onPath.insert (path.back().container);

    while (! path.empty())
    {
        auto& top = path.back();

        if (top.next >= getNumChildren (top.value))
        {
            onPath.erase (top.container);
            finished.insert (top.container);
            path.pop_back();
            continue;
        }

        const auto child = getChild (top.value, top.next++);
        const auto* container = getContainer (child);

        if (container == nullptr || finished.count (container) != 0)
            continue;

        if (onPath.count (container) != 0)
            return Shape::holdsItself;

        if ((int) path.size() >= depthLimit)
            return Shape::tooDeep;

        path.push_back ({ GlobalVariableObject::getWalkableValue (child), container, 0 });
        onPath.insert (container);
    }

    return Shape::tree;
}

juce::String ValueNesting::getErrorText (Shape s, int depthLimit)
{
    switch (s)
    {
        case Shape::holdsItself:  return "The value holds itself";
        case Shape::tooDeep:      return "The value is nested more than " + juce::String (depthLimit) + " levels deep";
        case Shape::tree:         break;
    }

    return {};
}

int ValueNesting::getDepthLimitForThisThread()
{
    NativeStack::learnThisThread();
    const auto remaining = NativeStack::getRemaining();

    if (remaining <= NativeStack::reserve)
        return 0;

    return (int) juce::jmin ((size_t) maxDepth, (remaining - NativeStack::reserve) / NativeStack::bytesPerValueLevel);
}

void ValueNesting::throwUnlessTree (const juce::var& v)
{
    // A fixed depth is not enough: these routines may run on a thread with a small stack.
    const auto limit = getDepthLimitForThisThread();
    const auto shape = getShape (v, limit);

    if (shape != Shape::tree)
        throw getErrorText (shape, limit);
}

namespace
{
    enum class Answer { equal, different, undecided };

    /** Element by element, as juce::var compares lists (the right list's element first, so the
        sides swap at each level), within a depth and a number of comparisons; undecided past
        them. Allocates nothing, so small lists compare on the audio thread as before.
    */
    Answer compareWithin (const juce::Array<juce::var>& x, const juce::Array<juce::var>& y, int depth, int& budget)
    {
        if (&x == &y)
            return Answer::equal;

        if (depth > 32 || --budget < 0)
            return Answer::undecided;

        if (x.size() != y.size())
            return Answer::different;

        for (int i = 0; i < x.size(); ++i)
        {
            const auto& ex = x.getReference (i);
            const auto& ey = y.getReference (i);

            if (ex.isArray() && ey.isArray())
            {
                const auto r = compareWithin (*ey.getArray(), *ex.getArray(), depth + 1, budget);

                if (r != Answer::equal)
                    return r;
            }
            else if (! ey.equals (ex))
            {
                return Answer::different;
            }
        }

        return Answer::equal;
    }
}

bool ValueNesting::equals (const juce::var& a, const juce::var& b)
{
    if (! (a.isArray() && b.isArray()))
        return a.equals (b);

    int budget = 4096;
    const auto quick = compareWithin (*a.getArray(), *b.getArray(), 0, budget);

    if (quick != Answer::undecided)
        return quick == Answer::equal;

    // Pairs of lists still to compare; a pair taken up once is not compared again, which ends
    // cycles (a pair met again is equal there as far as the rest decides) and sharing.
    std::vector<std::pair<const juce::Array<juce::var>*, const juce::Array<juce::var>*>> pending;
    std::set<std::pair<const void*, const void*>> taken;

    pending.emplace_back (a.getArray(), b.getArray());

    while (! pending.empty())
    {
        const auto [x, y] = pending.back();
        pending.pop_back();

        if (x == y || ! taken.insert ({ x, y }).second)
            continue;

        if (x->size() != y->size())
            return false;

        for (int i = 0; i < x->size(); ++i)
        {
            const auto& ex = x->getReference (i);
            const auto& ey = y->getReference (i);

            if (ex.isArray() && ey.isArray())
                pending.emplace_back (ey.getArray(), ex.getArray());
            else if (! ey.equals (ex))
                return false;
        }
    }

    return true;
}

//==============================================================================
namespace
{
    /** The shared object of a list or a plain object, or none. */
    juce::ReferenceCountedObject* getReleasableObject (const juce::var& v) noexcept
    {
        const auto tag = VarTypeTags::of (v);

        if (tag == VarTypeTags::arrayLayout.tag)
            return VarTypeTags::valueOf<juce::ReferenceCountedObject*> (v);

        if (tag == VarTypeTags::objectTag)
        {
            // Only plain objects: other classes keep their own invariants over their properties.
            auto* o = VarTypeTags::valueOf<juce::ReferenceCountedObject*> (v);

            if (o != nullptr && typeid (*o) == typeid (juce::DynamicObject))
                return o;
        }

        return nullptr;
    }

    /** The values held directly by a list or plain object. */
    template <typename Visitor>
    void forEachChild (juce::var& v, Visitor&& visit)
    {
        if (auto* a = VarTypeTags::getArray (v))
        {
            for (auto& e : *a)
                visit (e);

            return;
        }

        auto& properties = static_cast<juce::DynamicObject*> (v.getObject())->getProperties();

        for (int i = 0; i < properties.size(); ++i)
            visit (*properties.getVarPointerAt (i));
    }

    /** A stack of values to take apart: the first few on the native stack, more on the heap. */
    class PendingValues
    {
    public:
        bool isEmpty() const noexcept   { return numLocal == 0 && spilled.empty(); }

        void push (juce::var&& v)
        {
            if (spilled.empty() && numLocal < numLocalSlots)
                local[numLocal++] = std::move (v);
            else
                spilled.push_back (std::move (v));
        }

        juce::var pop()
        {
            if (! spilled.empty())
            {
                auto v = std::move (spilled.back());
                spilled.pop_back();
                return v;
            }

            return std::move (local[--numLocal]);
        }

    private:
        static constexpr int numLocalSlots = 16;
        juce::var local[numLocalSlots];
        int numLocal = 0;
        std::vector<juce::var> spilled;
    };
}

bool ValueNesting::holdsSoleContainer (const juce::var& v) noexcept
{
    auto* o = getReleasableObject (v);
    return o != nullptr && o->getReferenceCount() == 1;
}

void ValueNesting::releaseProperties (juce::DynamicObject& object)
{
    auto& properties = object.getProperties();

    for (int i = 0; i < properties.size(); ++i)
        release (*properties.getVarPointerAt (i));
}

void ValueNesting::release (juce::var& v)
{
    juce::var dropped (std::move (v));
    v = juce::var();

    if (! holdsSoleContainer (dropped))
        return;

    PendingValues pending;
    pending.push (std::move (dropped));

    while (! pending.isEmpty())
    {
        auto next = pending.pop();

        // A part that something else holds loses one holder only; a part met twice inside the
        // value is taken apart when its last holder here comes round.
        if (! holdsSoleContainer (next))
            continue;

        forEachChild (next, [&] (juce::var& child)
        {
            if (getReleasableObject (child) != nullptr)
            {
                pending.push (std::move (child));
                child = juce::var();
            }
        });

        // next now holds no list or plain object: its destructor does not recurse.
    }
}

} // namespace orvo
