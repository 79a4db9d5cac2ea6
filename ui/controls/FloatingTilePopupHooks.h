#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo
{

/** What the controls need of the floating tiles, which are built on top of the controls and so
    are not known here: showing a tile made from layout JSON in the root tile's popup next to a
    control, closing that popup again, and telling whether a control already lies inside such a
    popup. The script interface installs the functions; without them no popup opens.
*/
struct FloatingTilePopupHooks
{
    struct Functions
    {
        /** Builds a tile from the JSON for the controller of the tile tree around the anchor,
            sizes it to the area's width and height and shows it in the root tile's popup at the
            area's position relative to the anchor. Returns the popup, or null when the anchor
            lies in no tile.
        */
        std::function<juce::Component* (juce::Component& anchor, const juce::var& data, juce::Rectangle<int> area)> show;

        /** Closes a popup that show() returned. */
        std::function<void (juce::Component& anchor, juce::Component& popup)> close;

        /** True when the component lies inside a floating-tile popup. */
        std::function<bool (juce::Component&)> isInsidePopup;
    };

    /** Replaces the functions of the process; empty ones switch popups off. Message thread. */
    static void setFunctions (Functions newFunctions)          { getFunctions() = std::move (newFunctions); }

    /** The toggle of a control that carries popup data: nothing inside a popup; else a popup
        this control opened and that still shows is closed and forgotten; else a new one opens
        and is remembered in currentPopup.
    */
    static void togglePopup (juce::Component& anchor, const juce::var& data, juce::Rectangle<int> area,
                             juce::Component::SafePointer<juce::Component>& currentPopup)
    {
        auto& f = getFunctions();

        if (! f.show || ! f.close || ! f.isInsidePopup || f.isInsidePopup (anchor))
            return;

        if (auto* shown = currentPopup.getComponent(); shown != nullptr && shown->isVisible())
        {
            currentPopup = nullptr;
            f.close (anchor, *shown);
            return;
        }

        currentPopup = f.show (anchor, data, area);
    }

private:
    static Functions& getFunctions()
    {
        static Functions functions;
        return functions;
    }
};

} // namespace orvo
