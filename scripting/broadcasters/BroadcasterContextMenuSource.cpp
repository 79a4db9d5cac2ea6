#include "scripting/broadcasters/BroadcasterItems.h"
#include "scripting/broadcasters/BroadcasterValues.h"

namespace orvo
{
namespace ScriptingObjects
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;

/** A function of the menu entry: reads the kept state for the item index. It holds the state,
    not the source: a menu built on the message thread while the script thread removes the
    source reads state that is still there. The state it holds also tells which source put the
    entry in.
*/
struct ScriptBroadcaster::ContextMenuListener::StateReader
{
    juce::var operator() (const juce::var::NativeFunctionArgs& a) const
    {
        if (! state->alive.load() || a.numArguments < 1)
            return juce::var::undefined();

        return read (*state, (int) a.arguments[0]);
    }

    State::Ptr state;
    juce::var (*read) (const State&, int);
};

juce::var ScriptBroadcaster::ContextMenuListener::makeStateReader (State::Ptr s, juce::var (*read) (const State&, int))
{
    return juce::var (juce::var::NativeFunction (StateReader { std::move (s), read }));
}

ScriptBroadcaster::ContextMenuListener::ContextMenuListener (ScriptBroadcaster* b, const juce::Array<juce::var>& list,
                                                             const juce::var& function, const juce::StringArray& items,
                                                             const Metadata& m, bool useLeftClick)
    : ListenerBase (m),
      broadcaster (b),
      itemList (items),
      stateFunction (b->getScriptProcessor(), b, b->getScriptEngine(), function, 2),
      state (new State (items))
{
    stateFunction.refreshFunction();

    // The menu reads the kept state; it may open while the script thread refreshes it.
    auto tickedReader = makeStateReader (state, [] (const State& l, int i) { return juce::var (l.isTicked (i)); });
    auto enabledReader = makeStateReader (state, [] (const State& l, int i) { return juce::var (l.isEnabled (i)); });
    auto textReader = makeStateReader (state, [] (const State& l, int position)
    {
        return juce::isPositiveAndBelow (position, l.itemList.size()) ? juce::var (l.getEntryText (position)) : juce::var::undefined();
    });

    for (const auto& c : list)
    {
        if (auto* sc = dynamic_cast<ScriptComponent*> (c.getObject()))
        {
            // A second menu of the same broadcaster replaces its first one.
            removeEntries (sc, b, true);
            sc->addMouseListener (b, menuCallbackLevel, tickedReader, enabledReader, textReader, {},
                                  useLeftClick ? leftClickTrigger : rightClickTrigger, menuDelayMs);
            components.add (sc);
        }
    }

    refresh();
}

ScriptBroadcaster::ContextMenuListener::~ContextMenuListener()
{
    state->alive.store (false);

    // Only the entries this source put in: where a later source of the broadcaster replaced
    // them, its menu stays.
    auto* b = broadcaster.get();

    for (const auto& c : components)
    {
        auto* sc = dynamic_cast<ScriptComponent*> (c.get());

        if (sc == nullptr || b == nullptr)
            continue;

        sc->removeMouseListenersIf ([this, b] (const ScriptComponent::MouseListenerEntry& e)
        {
            return e.listener.get() == b && isContextMenuEntry (e) && isOwnEntry (e);
        });
    }
}

bool ScriptBroadcaster::ContextMenuListener::isOwnEntry (const ScriptComponent::MouseListenerEntry& e) const
{
    const auto f = e.functions[2].getNativeFunction();
    const auto* reader = f.target<StateReader>();
    return reader != nullptr && reader->state == state;
}

juce::Identifier ScriptBroadcaster::ContextMenuListener::getItemType() const
{
    static const juce::Identifier id ("ContextMenu");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ContextMenuListener::getDebugChildren() const
{
    juce::Array<juce::var> children;

    for (const auto& c : components)
        children.add (juce::var (c.get()));

    return children;
}

void ScriptBroadcaster::ContextMenuListener::refresh()
{
    static const juce::var activeKey ("active"), enabledKey ("enabled"), textKey ("text");

    const auto n = getNumItems();
    juce::Array<bool> newTicked, newEnabled;
    juce::StringArray newTexts;

    for (int i = 0; i < n; ++i)
    {
        juce::var results[3];
        const juce::var* keys[3] = { &activeKey, &enabledKey, &textKey };

        for (int k = 0; k < 3; ++k)
        {
            if (! stateFunction.isCallable())
                break;

            juce::var args[2] = { *keys[k], i };
            stateFunction.callSync (args, 2, &results[k]);
        }

        newTicked.add ((bool) results[0]);
        newEnabled.add ((bool) results[1]);
        newTexts.add (BroadcasterValues::isDefined (results[2]) ? results[2].toString() : juce::String());
    }

    const juce::SpinLock::ScopedLockType sl (state->lock);
    state->ticked.swapWith (newTicked);
    state->enabled.swapWith (newEnabled);
    state->texts.swapWith (newTexts);
}

int ScriptBroadcaster::ContextMenuListener::getNumItems() const noexcept        { return state->entryOfItem.size(); }
bool ScriptBroadcaster::ContextMenuListener::isTicked (int index) const         { return state->isTicked (index); }
bool ScriptBroadcaster::ContextMenuListener::isEnabled (int index) const        { return state->isEnabled (index); }

juce::String ScriptBroadcaster::ContextMenuListener::getItemText (int index) const
{
    return juce::isPositiveAndBelow (index, state->entryOfItem.size()) ? state->getEntryText (state->entryOfItem[index]) : juce::String();
}

bool ScriptBroadcaster::ContextMenuListener::isHeaderOrSeparator (const juce::String& entry)
{
    return entry.startsWith ("**") || entry.startsWith ("__");
}

ScriptBroadcaster::ContextMenuListener::State::State (const juce::StringArray& items)
    : itemList (items)
{
    for (int position = 0; position < itemList.size(); ++position)
    {
        itemIndexOfEntry.add (entryOfItem.size());

        if (! isHeaderOrSeparator (itemList[position]))
            entryOfItem.add (position);
    }
}

bool ScriptBroadcaster::ContextMenuListener::State::isTicked (int index) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return ticked[index];
}

bool ScriptBroadcaster::ContextMenuListener::State::isEnabled (int index) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return enabled[index];
}

juce::String ScriptBroadcaster::ContextMenuListener::State::getEntryText (int position) const
{
    static const juce::String dynamicMarker ("{DYNAMIC}");

    auto text = itemList[position];

    if (! text.contains (dynamicMarker))
        return text;

    // A header before an item takes that item's text: the index of the items before it.
    juce::String dynamicText;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        dynamicText = texts[itemIndexOfEntry[position]];
    }

    return text.replace (dynamicMarker, dynamicText);
}

WeakCallbackHolder ScriptBroadcaster::ContextMenuListener::releaseStateFunction()
{
    WeakCallbackHolder released (nullptr, nullptr, juce::var(), 0);
    std::swap (stateFunction, released);
    return released;
}

bool ScriptBroadcaster::ContextMenuListener::isContextMenuEntry (const ScriptComponent::MouseListenerEntry& e)
{
    return e.callbackLevel == menuCallbackLevel && e.functions[2].isMethod();
}

void ScriptBroadcaster::ContextMenuListener::removeEntries (ScriptComponent* sc, ConstScriptingObject* listener, bool contextMenuEntries)
{
    if (sc == nullptr || listener == nullptr)
        return;

    // In one step: the interface may read the entries meanwhile, and must see the others.
    sc->removeMouseListenersIf ([listener, contextMenuEntries] (const ScriptComponent::MouseListenerEntry& e)
    {
        return e.listener.get() == listener && isContextMenuEntry (e) == contextMenuEntries;
    });
}

//==============================================================================
ScriptBroadcaster::ScriptCallListener::ScriptCallListener (const Metadata& m)
    : ListenerBase (m)
{
    metadata.colour = juce::Colour (colour);
}

juce::Identifier ScriptBroadcaster::ScriptCallListener::getItemType() const
{
    static const juce::Identifier id ("ScriptFunctionCalls");
    return id;
}

juce::Array<juce::var> ScriptBroadcaster::ScriptCallListener::getDebugChildren() const
{
    juce::Array<juce::var> children;
    const juce::SpinLock::ScopedLockType sl (itemLock);

    for (auto* i : items)
        children.add (juce::var (i));

    return children;
}

bool ScriptBroadcaster::ScriptCallListener::addCall (ScriptEngineOwner* p, const juce::Identifier& method,
                                                      const DebugableObjectBase::Location& l)
{
    ScriptCallItem::Ptr item (new ScriptCallItem (p, method, l));
    const juce::SpinLock::ScopedLockType sl (itemLock);

    for (auto* i : items)
        if (i->location.fileName == l.fileName && i->location.charNumber == l.charNumber)
            return false;

    items.add (item);
    return true;
}

} // namespace ScriptingObjects
} // namespace orvo
