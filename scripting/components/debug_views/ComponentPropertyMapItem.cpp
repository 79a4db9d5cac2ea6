/*
 * Shows the live values of chosen properties of a script component in rows, with the component's
 * name as title. create() reads the component and the property names from a script value, and the
 * constructor gives each name a row with its own reading function. The rows fetch the values
 * through that function, so paint() draws nothing but the title.
 */
#include "scripting/components/debug_views/ComponentPropertyMapItem.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "scripting/components/debug_views/LiveUpdateVarBody.h"

namespace orvo
{
namespace ScriptingObjects
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;

ComponentPropertyMapItem::ComponentPropertyMapItem (ScriptComponent* c, const juce::Array<juce::Identifier>& ids)
    : MapItemWithScriptComponentConnection (c, 180, 24)
{
    setLayoutMode (vertical);
    setMargins (24, 5, 5, 5);

    // The rows' functions capture this weak reference, so a row does not keep the component alive
    // and can tell when it is gone.
    juce::WeakReference<ScriptComponent> weak (c);
    const auto* scriptLock = scriptLockOf (c);

    for (auto& id : ids)
    {
        // The script sets the properties on its own thread: while it holds its lock, a row
        // keeps the value it last read rather than wait on the message thread.
        addChildWithPreferredSize (std::make_unique<LiveUpdateVarBody> (updaterOf (c), id,
            [weak, scriptLock, lastSeen = juce::var()] (const juce::Identifier& property) mutable
        {
            // The try lock needs some section to refer to. Without a script lock it gets this
            // local one, which no other thread can hold, so the read goes ahead.
            juce::CriticalSection unused;
            const LockHelpers::ScopedTrySectionLock sl (scriptLock != nullptr ? *scriptLock : unused);

            if (! sl.isLocked())
                return lastSeen;

            // A deleted component gives an empty value, while a busy lock gives the last one read.
            if (auto* sc = weak.get())
                lastSeen = sc->getScriptObjectProperty (property);
            else
                lastSeen = juce::var();

            return lastSeen;
        }));
    }
}

// Returns null when "component" holds no script component. "properties" may be an array or a
// single name: ["x", "", "y"] gives two rows, "x" gives one, and a missing entry leaves just the
// title.
std::unique_ptr<juce::Component> ComponentPropertyMapItem::create (const juce::var& value)
{
    auto* sc = dynamic_cast<ScriptComponent*> (value["component"].getObject());

    if (sc == nullptr)
        return {};

    juce::Array<juce::Identifier> ids;
    const auto properties = value["properties"];

    if (auto* a = properties.getArray())
    {
        // Empty names are skipped because a juce::Identifier must not be made from an empty
        // string.
        for (auto& p : *a)
            if (p.toString().isNotEmpty())
                ids.add (juce::Identifier (p.toString()));
    }
    else if (properties.toString().isNotEmpty())
    {
        ids.add (juce::Identifier (properties.toString()));
    }

    return std::make_unique<ComponentPropertyMapItem> (sc, ids);
}

void ComponentPropertyMapItem::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (LatoFonts::getBold (14.0f));

    // The title takes the top 28 pixels, or the full height of a lower item, and stays blank once
    // the component is gone.
    if (auto* sc = component.get())
        g.drawText (sc->getName().toString(), getLocalBounds().removeFromTop (juce::jmin (28, getHeight())),
                    juce::Justification::centred, true);
}

} // namespace ScriptingObjects
} // namespace orvo
