#include "scripting/components/ContentPanelMethods.h"

#include "scripting/components/ScriptPanel.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    /** "addPanel": (name) adds at 0, 0; (name, x, y) at x, y. Undefined outside the init
        callback or when a component of another type has the name.
    */
    juce::var addPanelFromScript (const juce::var::NativeFunctionArgs& args)
    {
        auto* content = dynamic_cast<Content*> (args.thisObject.getObject());

        if (content == nullptr || args.numArguments < 1)
            return juce::var::undefined();

        const juce::Identifier name (args.arguments[0].toString());

        if (! name.isValid())
            return juce::var::undefined();

        const auto x = args.numArguments == 1 ? 0 : (int) args.arguments[1];
        const auto y = args.numArguments >= 3 ? (int) args.arguments[2] : 0;

        if (auto* p = content->addComponent<Content::ScriptPanel> (name, x, y))
            return juce::var (p);

        return juce::var::undefined();
    }
}

void registerPanelAddMethod (Content& content)
{
    content.setMethod ("addPanel", addPanelFromScript);
}

void clearPanelScriptReferences (Content::ScriptComponent& component)
{
    if (auto* p = dynamic_cast<Content::ScriptPanel*> (&component))
        p->clearForRecompile();
}

//==============================================================================
void Content::addPopupPanel (ScriptPanel* panel, bool closeOthers)
{
    if (closeOthers)
    {
        // Closing repaints: work on a copy, the list is emptied right after.
        const auto listed = popupPanels;

        for (auto* c : listed)
            if (auto* other = dynamic_cast<ScriptPanel*> (c); other != nullptr && other != panel)
                other->closeAsPopup();

        popupPanels.clear();
    }

    popupPanels.add (panel);
}

Content::ScriptComponent* Content::getPopupPanel (int index) const noexcept
{
    return popupPanels[index].get();
}

} // namespace ScriptingApi
} // namespace orvo
