/*
 * Builds the script object "Content" by storing one native function per method name on it. The add
 * methods of the component types are registered first, then the general ones. Most functions go
 * through a wrapper that turns the 'this' value into a Content, convert their arguments from
 * script values and hand the work to a member of Content; a few do it in place. Results go back as
 * script values, with void for methods that have nothing to report.
 */
#include "scripting/components/Content.h"

#include "engine/foundation/helpers/RegexHelpers.h"
#include "scripting/components/ComplexDataScriptComponent.h"
#include "scripting/components/ContentPanelMethods.h"
#include "language/interpreter/ValueNesting.h"
#include "scripting/objects/ScriptFile.h"
#include "scripting/components/ContentValueComponentMethods.h"
#include "scripting/components/ScriptImage.h"
#include "scripting/components/ScriptShader.h"
#include "scripting/components/MarkdownObject.h"
#include "scripting/components/PathObject.h"
#include "scripting/components/SVGObject.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptDynamicContainer.h"
#include "scripting/components/ScriptFloatingTile.h"
#include "scripting/components/ScriptMultipageDialog.h"
#include "scripting/components/ScriptWebView.h"
#include "scripting/components/ScriptedViewport.h"
#include "scripting/components/ScriptedLookAndFeel.h"

namespace orvo::ScriptingApi
{

// The methods of "Content" are native functions stored as properties of its dynamic object.
// Each one first finds the Content in its 'this' value and does nothing without one; none
// checks its argument count unless said so, a missing argument reads as void, and none raises
// a script error.
namespace ContentMethodHelpers
{
    using Args = juce::var::NativeFunctionArgs;

    Content* contentOf (const Args& a)
    {
        // A 'this' value that holds no dynamic object gives null here, and so does an object of
        // another type, for instance when a script has copied the function to an object of its
        // own.
        return dynamic_cast<Content*> (a.thisObject.getDynamicObject());
    }

    juce::var arg (const Args& a, int index)
    {
        // The argument array is as long as the call made it, so the count is tested before the
        // index is used.
        return index < a.numArguments ? a.arguments[index] : juce::var();
    }

    juce::Identifier nameArgument (const Args& a)
    {
        // JUCE does not allow an Identifier to be made from an empty string. A missing or empty
        // name becomes the null Identifier instead, which callers must test with isValid() before
        // a lookup.
        const auto text = arg (a, 0).toString();
        return text.isNotEmpty() ? juce::Identifier (text) : juce::Identifier();
    }

    /** Wraps a body that takes the Content and the arguments; void without a Content. */
    template <typename Body>
    juce::var::NativeFunction method (Body body)
    {
        // The body is copied into the returned function, which lives as long as the method stays
        // on the object. The bodies passed in below capture nothing and get their Content anew
        // with each call, so none of them holds a pointer that could outlive it.
        return [body] (const Args& a) -> juce::var
        {
            if (auto* c = contentOf (a))
                return body (*c, a);

            return {};
        };
    }
}

using namespace ContentMethodHelpers;

//==============================================================================
void Content::registerAddMethods()
{
    // Each type's file adds its own; the calls keep the order a script lists them in.
    registerValueComponentAddMethods (*this);      // "addButton", "addKnob", "addLabel", "addComboBox"
    registerComplexDataTableAddMethod (*this);
    registerImageAddMethod (*this);
    registerViewportAddMethod (*this);
    registerPanelAddMethod (*this);
    registerComplexDataWaveformAddMethod (*this);
    registerComplexDataSliderPackAddMethod (*this);
    registerFloatingTileAddMethod (*this);
    registerMultipageDialogAddMethod (*this);
    registerWebViewAddMethod (*this);
    registerDynamicContainerAddMethod (*this);
}

// The methods go on the object in the order a script that lists them sees.
void Content::registerScriptMethods()
{
    // Must stay first: the add methods come before the others in the order that a script sees.
    registerAddMethods();

    setMethod ("setContentTooltip", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.tooltip = arg (a, 0).toString();
        return {};
    }));

    // Accepts any arguments and does nothing, so a script that calls it runs on.
    setMethod ("setToolbarProperties", method ([] (Content&, const Args&) -> juce::var { return {}; }));

    setMethod ("setHeight", method ([] (Content& c, const Args& a) -> juce::var
    {
        // A missing argument is void and converts to 0, so setHeight() without one sets the height
        // to 0.
        c.setHeight ((int) arg (a, 0));
        return {};
    }));

    setMethod ("setWidth", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.setWidth ((int) arg (a, 0));
        return {};
    }));

    // The directory is a file object; a file name that leads out of it is refused.
    setMethod ("createScreenshot", method ([] (Content& c, const Args& a) -> juce::var
    {
        // Anything but a file object gives null here, and the screenshot is then skipped without a
        // message.
        const auto* directory = ScriptingObjects::ScriptFile::getFileOf (arg (a, 1));
        const auto fileName = arg (a, 2).toString();

        // The name is tested before the area is worked out. createScreenshot tests the target
        // again once the extension is in place, because it can also be called from elsewhere.
        if (directory != nullptr && fileName.isNotEmpty() && directory->getChildFile (fileName).isAChildOf (*directory))
            c.createScreenshot (Content::getScreenshotArea (arg (a, 0)), *directory, fileName);

        return {};
    }));

    setMethod ("addVisualGuide", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.addVisualGuide (arg (a, 0), arg (a, 1));
        return {};
    }));

    setMethod ("getInterfaceSize", method ([] (Content& c, const Args&) -> juce::var { return c.getInterfaceSize(); }));

    setMethod ("makeFrontInterface", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.makeFrontInterface ((int) arg (a, 0), (int) arg (a, 1));
        return {};
    }));

    setMethod ("makeFullScreenInterface", method ([] (Content& c, const Args&) -> juce::var
    {
        c.makeFullScreenInterface();
        return {};
    }));

    setMethod ("showModalTextInput", method ([] (Content& c, const Args& a) -> juce::var
    {
        // Returns before the user has answered: the answer goes to the function given as second
        // argument, not to the caller.
        c.showModalTextInput (arg (a, 0), arg (a, 1));
        return {};
    }));

    setMethod ("setName", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.name = arg (a, 0).toString();
        return {};
    }));

    setMethod ("getComponent", method ([] (Content& c, const Args& a) -> juce::var
    {
        // Needs exactly one argument; any other count gives void, as an unknown name does.
        if (a.numArguments != 1)
            return {};

        const auto componentName = nameArgument (a);

        // The validity test comes first, so the lookup never sees a null Identifier.
        if (auto* sc = componentName.isValid() ? c.getComponentById (componentName) : nullptr)
            return juce::var (sc);

        return {};
    }));

    setMethod ("getAllComponents", method ([] (Content& c, const Args& a) -> juce::var
    {
        // With another argument count the result is void and not an empty array, so a script that
        // loops over the result has to pass the pattern.
        if (a.numArguments != 1)
            return {};

        const auto pattern = arg (a, 0).toString();
        juce::Array<juce::var> found;

        for (int i = 0; i < c.getNumComponents(); ++i)
        {
            // Components are visited by index, so the result keeps the order of the Content's
            // list. The pattern ".*" takes every component without running the expression. Others
            // are searched for in the name, so a part of it is enough: "Knob" finds "Knob1" and
            // "BigKnob".
            auto* sc = c.getComponentByIndex (i);

            // A malformed expression finds nothing.
            if (pattern == ".*" || RegexHelpers::search (pattern, sc->getNameAsString()))
                found.add (juce::var (sc));
        }

        return found;
    }));

    setMethod ("componentExists", method ([] (Content& c, const Args& a) -> juce::var
    {
        const auto componentName = nameArgument (a);
        // Always a bool: a missing or empty name answers false where getComponent would answer
        // void.
        return componentName.isValid() && c.getComponentById (componentName) != nullptr;
    }));

    setMethod ("setPropertiesFromJSON", method ([] (Content& c, const Args& a) -> juce::var
    {
        const auto componentName = nameArgument (a);

        // Without a valid name nothing is passed on, and the script is not told.
        if (componentName.isValid())
            c.setPropertiesFromJSON (componentName, arg (a, 1));

        return {};
    }));

    setMethod ("setValuePopupData", method ([] (Content& c, const Args& a) -> juce::var
    {
        // Has to come before the clone, which descends into nested values and would not end on an
        // object that contains itself.
        ValueNesting::throwUnlessTree (arg (a, 0));
        // Stored as a copy of its own, so later changes to the script's object do not reach the
        // popup data.
        c.valuePopupData = arg (a, 0).clone();
        return {};
    }));

    // The automation data that this method stores is always empty.
    setMethod ("storeAllControlsAsPreset", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.storeAllControlsAsPreset (arg (a, 0).toString(), juce::ValueTree());
        return {};
    }));

    setMethod ("restoreAllControlsFromPreset", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.restoreAllControlsFromPreset (arg (a, 0).toString());
        return {};
    }));

    setMethod ("setUseHighResolutionForPanels", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.useHighResolutionForPanels = (bool) arg (a, 0);
        return {};
    }));

    // Acts only on a script component's 'this', which a Content never is.
    setMethod ("setColour", [] (const Args& a) -> juce::var
    {
        // Registered without the wrapper, which would look for a Content, while this body looks
        // for a component in 'this'.
        if (auto* sc = dynamic_cast<ScriptComponent*> (a.thisObject.getObject()))
            sc->setColour ((int) arg (a, 0), (int) arg (a, 1));

        return {};
    });

    setMethod ("clear", method ([] (Content& c, const Args&) -> juce::var
    {
        c.clear();
        return {};
    }));

    setMethod ("isCtrlDown", method ([] (Content&, const Args&) -> juce::var { return isCtrlDown(); }));

    setMethod ("createPath", method ([] (Content& c, const Args&) -> juce::var
    {
        return juce::var (new ScriptingObjects::PathObject (c.getContentOwner()));
    }));

    setMethod ("createShader", method ([] (Content& c, const Args& a) -> juce::var
    {
        // The shader takes part in screenshots with the image its draw action read back.
        auto* shader = new ScriptingObjects::ScriptShader (c.getContentOwner(), arg (a, 0).toString());
        // The list does not keep the shader alive: it lives by the references scripts hold, and
        // once it is deleted its entry reads as null and is skipped.
        c.addScreenshotListener (shader);
        return shader;
    }));

    setMethod ("setSuspendTimerCallback", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.setSuspendTimerCallback (arg (a, 0));
        return {};
    }));

    setMethod ("setKeyPressCallback", method ([] (Content& c, const Args& a) -> juce::var
    {
        c.setKeyPressCallback (arg (a, 0), arg (a, 1));
        return {};
    }));

    setMethod ("createMarkdownRenderer", method ([] (Content& c, const Args&) -> juce::var
    {
        return juce::var (new ScriptingObjects::MarkdownObject (c.getContentOwner()));
    }));

    setMethod ("createSVG", method ([] (Content& c, const Args& a) -> juce::var
    {
        return juce::var (new ScriptingObjects::SVGObject (c.getContentOwner(), arg (a, 0).toString()));
    }));

    setMethod ("getScreenBounds", method ([] (Content& c, const Args& a) -> juce::var
    {
        // The audio thread never waits for the message thread (nor starts a thread for it).
        auto* owner = c.getContentOwner();
        // On the audio thread mayWait is false, and the answer is the areas read last. Without an
        // owner the thread cannot be asked about, and waiting is allowed.
        return getScreenBounds ((bool) arg (a, 0), owner == nullptr || ! owner->isOnAudioThread());
    }));

    setMethod ("getCurrentTooltip", method ([] (Content&, const Args&) -> juce::var { return getCurrentTooltip(); }));

    setMethod ("createLocalLookAndFeel", method ([] (Content& c, const Args&) -> juce::var
    {
        auto* owner = c.getContentOwner();
        // A Content without an owner has no main controller either; both are then passed on as
        // null.
        auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
        return ScriptingObjects::ScriptedLookAndFeel::createLocal (owner, mc);
    }));

    setMethod ("isMouseDown", method ([] (Content&, const Args&) -> juce::var { return isMouseDown(); }));

    setMethod ("getComponentUnderMouse", method ([] (Content&, const Args&) -> juce::var { return getComponentUnderMouse(); }));

    setMethod ("callAfterDelay", method ([] (Content& c, const Args& a) -> juce::var
    {
        // The third argument counts as the 'this' object just when exactly three are given;
        // otherwise void is passed, and callAfterDelay leaves the function's own 'this' alone.
        c.callAfterDelay ((int) arg (a, 0), arg (a, 1), a.numArguments == 3 ? arg (a, 2) : juce::var());
        return {};
    }));

    setMethod ("getComponentUnderDrag", method ([] (Content& c, const Args&) -> juce::var
    {
        juce::var data;
        // The call reports through its last argument, and its return value is not used here. If
        // data is left void, the script gets an empty string.
        c.sendDragAction (3, nullptr, data);
        return data.toString();
    }));

    setMethod ("refreshDragImage", method ([] (Content& c, const Args&) -> juce::var
    {
        juce::var unused;
        // Here the return value is the answer; the variable is there because the call needs one to
        // refer to.
        return c.sendDragAction (2, nullptr, unused);
    }));
}

} // namespace orvo::ScriptingApi
