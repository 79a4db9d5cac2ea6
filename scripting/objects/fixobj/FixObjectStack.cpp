#include "scripting/objects/fixobj/FixObjectStack.h"

#include "engine/main_controller/MainController.h"
#include "scripting/objects/fixobj/FixObjectStackViewer.h"

namespace orvo
{
namespace fixobj
{

namespace
{
    using V = juce::var;

    Stack& stackOf (ApiClass* a) noexcept
    {
        return *static_cast<Stack*> (a);
    }
}

Stack::Stack (ScriptEngineOwner* owner, int length)
    : Array (owner, length)
{
    addFunction1 ("insert",        [] (ApiClass* a, V v) -> V { return stackOf (a).insert (v); });
    addFunction1 ("remove",        [] (ApiClass* a, V v) -> V { return stackOf (a).remove (v); });
    addFunction1 ("removeElement", [] (ApiClass* a, V i) -> V { return stackOf (a).removeElement ((int) i); });
    addFunction0 ("isEmpty",       [] (ApiClass* a) -> V { return stackOf (a).isEmpty(); });
    addFunction1 ("set",           [] (ApiClass* a, V v) -> V { return stackOf (a).set (v); });
    addFunction0 ("clearQuick",    [] (ApiClass* a) -> V { stackOf (a).clearQuick(); return V::undefined(); });

    // Registered again after the array's: the same operations, which go through the virtual
    // size() and clear().
    addFunction0 ("size",     [] (ApiClass* a) -> V { return stackOf (a).size(); });
    addFunction1 ("indexOf",  [] (ApiClass* a, V v) -> V { return stackOf (a).indexOf (v); });
    addFunction1 ("contains", [] (ApiClass* a, V v) -> V { return stackOf (a).contains (v); });
    addFunction0 ("clear",    [] (ApiClass* a) -> V { stackOf (a).clear(); return V::undefined(); });
}

Stack::~Stack() = default;

juce::Identifier Stack::getObjectName() const
{
    static const juce::Identifier id ("FixObjectStack");
    return id;
}

void Stack::clear() noexcept
{
    for (auto* item : items)
        item->resetToDefault();

    position = 0;
}

bool Stack::insert (const juce::var& value)
{
    auto* source = ObjectReference::fromVar (value);

    // A stack without slots has nowhere to copy to (its "last slot" would be slot -1), and a
    // stack of one slot that set() put in use has no slot after its element.
    if (source == nullptr || position >= items.size() || indexOf (value) != -1)
        return false;

    *items.getObjectPointerUnchecked (position) = *source;
    position = juce::jmin (items.size() - 1, position + 1);
    return true;
}

bool Stack::set (const juce::var& value)
{
    if (position != 0)
    {
        const auto index = indexOf (value);

        if (index != -1)
        {
            if (auto* source = ObjectReference::fromVar (value))
                *items.getObjectPointerUnchecked (index) = *source;

            return true;
        }

        if (position >= items.size() - 1)
            return false;
    }

    // Only a stack of length 1 puts its single slot in use here; one without slots stays empty.
    if (position >= items.size())
        return false;

    assign (position, value);
    ++position;
    return true;
}

bool Stack::removeElement (int index) noexcept
{
    if (index < 0 || index >= position)
        return false;

    --position;

    auto* last = items.getObjectPointerUnchecked (position);
    *items.getObjectPointerUnchecked (index) = *last;
    last->resetToDefault();
    return true;
}

bool Stack::remove (const juce::var& value)
{
    const auto index = indexOf (value);
    return index != -1 && removeElement (index);
}

juce::Component* Stack::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    return new Viewer (this, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
}

} // namespace fixobj
} // namespace orvo
