/*
 * Exposes a panel's C++ methods to scripts by registering one small lambda per script call. Each
 * lambda receives the object the call was made on, casts it back to the panel, converts the
 * loosely typed arguments and forwards them, so the panel's state stays in the panel. Calls
 * without a result answer undefined. Three bindings also check their arguments or the outcome and
 * report a soft error to the script.
 */
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/PathObject.h"

namespace orvo::ScriptingApi
{

// The script methods of a panel: one binding each, registered in one place.

namespace
{
    using V = juce::var;
    using Panel = Content::ScriptPanel;

    // The cast is unchecked: it relies on these bindings being registered by a panel, for itself.
    Panel& panelOf (ApiClass* a)        { return *static_cast<Panel*> (a); }
}

// The lambdas capture nothing and get the panel as an argument, so a binding holds no reference to
// it. The digit in addFunctionN is the number of script arguments that follow the object.
void Content::ScriptPanel::registerApiMethods()
{
    addFunction0 ("repaint", [] (ApiClass* a) -> V                      { panelOf (a).triggerRepaint(); return V::undefined(); });
    // Takes the same path as repaint, so a script gets no stronger timing from it.
    addFunction0 ("repaintImmediately", [] (ApiClass* a) -> V           { panelOf (a).triggerRepaint(); return V::undefined(); });
    addFunction1 ("setPaintRoutine", [] (ApiClass* a, V f) -> V         { panelOf (a).setPaintRoutine (f); return V::undefined(); });

    addFunction3 ("setImage", [] (ApiClass* a, V imageName, V x, V y) -> V
    {
        auto& p = panelOf (a);

        // The casts cut off fractions, so an offset of 0.4 counts as 0. With 10 and 20 the clip
        // area comes out empty and a blank image is drawn if the call goes on after the report.
        if ((int) x != 0 && (int) y != 0)
            p.reportSoftError ("Can't offset both dimensions. Either x or y must be 0");

        // Also drops the paint routine. With x = 10 and y = 0, a 100 x 50 image on a 50 x 50 panel
        // shows the 50 x 50 part starting at x = 10.
        p.setImage (imageName.toString(), (int) x, (int) y);
        return V::undefined();
    });

    addFunction1 ("setMouseCallback", [] (ApiClass* a, V f) -> V        { panelOf (a).setMouseCallback (f); return V::undefined(); });
    // A value that can't be called unregisters the panel from preload notifications.
    addFunction1 ("setLoadingCallback", [] (ApiClass* a, V f) -> V      { panelOf (a).setLoadingCallback (f); return V::undefined(); });
    addFunction1 ("setTimerCallback", [] (ApiClass* a, V f) -> V        { panelOf (a).setTimerCallback (f); return V::undefined(); });

    addFunction3 ("setFileDropCallback", [] (ApiClass* a, V level, V wildcard, V f) -> V
    {
        panelOf (a).setFileDropCallback (level.toString(), wildcard.toString(), f);
        return V::undefined();
    });

    // Zero or a negative interval is raised to 1 ms, so only stopTimer ends the ticking.
    addFunction1 ("startTimer", [] (ApiClass* a, V ms) -> V             { panelOf (a).startTimer ((int) ms); return V::undefined(); });
    addFunction0 ("stopTimer", [] (ApiClass* a) -> V                    { panelOf (a).stopTimer(); return V::undefined(); });

    addFunction2 ("loadImage", [] (ApiClass* a, V imageName, V prettyName) -> V
    {
        auto& p = panelOf (a);
        const auto countBefore = p.getNumLoadedImages();
        p.loadImage (imageName.toString(), prettyName.toString());

        // An unchanged count alone proves no failure: the pretty name may have been loaded before,
        // and then the lookup still finds an image.
        if (p.getNumLoadedImages() == countBefore && p.getLoadedImage (prettyName.toString()).isNull())
            p.reportSoftError ("Image " + imageName.toString() + " not found. ");

        return V::undefined();
    });

    addFunction0 ("unloadAllImages", [] (ApiClass* a) -> V              { panelOf (a).unloadAllImages(); return V::undefined(); });
    addFunction1 ("isImageLoaded", [] (ApiClass* a, V prettyName) -> V  { return panelOf (a).isImageLoaded (prettyName.toString()); });
    addFunction1 ("setDraggingBounds", [] (ApiClass* a, V area) -> V    { panelOf (a).setDraggingBounds (area); return V::undefined(); });

    addFunction2 ("setPopupData", [] (ApiClass* a, V data, V position) -> V
    {
        panelOf (a).setPopupData (data, position);
        return V::undefined();
    });

    addFunction3 ("setPanelValueWithUndo", [] (ApiClass* a, V oldValue, V newValue, V actionName) -> V
    {
        panelOf (a).setPanelValueWithUndo (oldValue, newValue, actionName);
        return V::undefined();
    });

    addFunction1 ("showAsPopup", [] (ApiClass* a, V closeOthers) -> V   { panelOf (a).showAsPopup ((bool) closeOthers); return V::undefined(); });
    addFunction0 ("closeAsPopup", [] (ApiClass* a) -> V                 { panelOf (a).closeAsPopup(); return V::undefined(); });
    addFunction1 ("setIsModalPopup", [] (ApiClass* a, V modal) -> V     { panelOf (a).setIsModalPopup ((bool) modal); return V::undefined(); });
    addFunction0 ("isVisibleAsPopup", [] (ApiClass* a) -> V             { return panelOf (a).isVisibleAsPopup(); });
    addFunction0 ("addChildPanel", [] (ApiClass* a) -> V                { return V (panelOf (a).addChildPanel()); });
    addFunction0 ("removeFromParent", [] (ApiClass* a) -> V             { return panelOf (a).removeFromParent(); });
    addFunction0 ("getChildPanelList", [] (ApiClass* a) -> V            { return panelOf (a).getChildPanelList(); });
    addFunction0 ("getParentPanel", [] (ApiClass* a) -> V               { return panelOf (a).getParentPanel(); });

    addFunction3 ("setMouseCursor", [] (ApiClass* a, V pathIcon, V colour, V hitPoint) -> V
    {
        auto& p = panelOf (a);

        // A string is let through unchecked, and an unknown cursor name falls back to the normal
        // cursor. For any other value that is no path, the stored cursor stays as it was.
        if (! pathIcon.isString() && dynamic_cast<ScriptingObjects::PathObject*> (pathIcon.getObject()) == nullptr)
            p.reportSoftError ("pathIcon is not a path");

        p.setMouseCursor (pathIcon, colour, hitPoint);
        return V::undefined();
    });

    // On the audio thread this can return an empty value, when the script still holds on to the
    // earlier data objects and no spare is ready.
    addFunction0 ("getAnimationData", [] (ApiClass* a) -> V             { return panelOf (a).getAnimationData(); });
    addFunction1 ("setAnimation", [] (ApiClass* a, V text) -> V         { panelOf (a).setAnimation (text.toString()); return V::undefined(); });
    // From the audio thread the frame is limited to the published frame count and applied later on
    // the message thread, though getAnimationData reads it back at once.
    addFunction1 ("setAnimationFrame", [] (ApiClass* a, V frame) -> V   { panelOf (a).setAnimationFrame ((int) frame); return V::undefined(); });

    addFunction3 ("startExternalFileDrag", [] (ApiClass* a, V files, V move, V finished) -> V
    {
        return panelOf (a).startExternalFileDrag (files, (bool) move, finished);
    });

    addFunction1 ("startInternalDrag", [] (ApiClass* a, V data) -> V    { return panelOf (a).startInternalDrag (data); });
}

} // namespace orvo::ScriptingApi
