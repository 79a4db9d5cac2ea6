#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/notification/AsyncCallTarget.h"
#include "engine/main_controller/AsyncValueTreePropertyListener.h"
#include "engine/main_controller/ControlledObject.h"
#include "scripting/components/ComplexDataScriptComponent.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptedLookAndFeel.h"
#include "ui/floating_tiles/ObjectWithDefaultProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

class ScriptContentComponent;

/** The on-screen side of one script component: it owns the real control (slider, button,
    label, combo box, panel...), keeps it in step with the script component's properties, and
    routes focus changes, fades, repaint requests and z-order changes between the two sides.

    The script content component makes one for every script component of its interface; the
    concrete types live in ScriptCreatedComponentWrappers. Property changes made on any thread
    arrive here on the message thread, coalesced per property. Message thread only.
*/
class ScriptCreatedComponentWrapper  : public AsyncValueTreePropertyListener,
                                       public ComplexDataUIBase::SourceListener,
                                       public juce::KeyListener,
                                       public juce::FocusChangeListener
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    /** The indices of the properties every component type shares; each type's own follow
        from numSharedProperties.
    */
    using Properties = ScriptComponent::Properties;
    static constexpr int numSharedProperties = ScriptComponent::numCommonProperties;

    //==============================================================================
    /** The small box that shows a control's value while it is dragged. It refreshes its text
        every 30 ms and resizes itself only when the text changed.
    */
    class ValuePopup  : public juce::Component,
                        public juce::Timer
    {
    public:
        /** The style of every value popup of one interface, read from the script's
            value-popup data.
        */
        class Properties  : public ObjectWithDefaultProperties,
                            public ControlledObject,
                            public juce::ReferenceCountedObject
        {
        public:
            using Ptr = juce::ReferenceCountedObjectPtr<Properties>;

            enum Index { fontName = 0, fontSize, borderSize, borderRadius, margin, bgColour, itemColour,
                         itemColour2, textColour, numProperties };

            Properties (MainController* mc, const juce::var& data);

            void restoreFromObject (const juce::var& object) override;
            juce::var getDefaultValue (int index) const override;
            int getNumDefaultProperties() const override          { return numProperties; }
            juce::Identifier getDefaultPropertyId (int index) const override;

            /** The value of the property, its default when the data lacked it. */
            juce::var get (Index index) const                     { return values[index]; }
            juce::Colour getColour (Index index) const;

            /** borderRadius, borderSize and margin. */
            juce::Array<float> getLayoutData() const;

            const juce::Font& getFont() const noexcept            { return font; }

        private:
            juce::var values[numProperties];
            juce::Font font;
        };

        explicit ValuePopup (ScriptCreatedComponentWrapper& owner);
        ~ValuePopup() override;

        /** Asks the wrapper for the text; resizes and repaints only when it changed. */
        void updateText();

        void timerCallback() override                             { updateText(); }
        void paint (juce::Graphics& g) override;

        const juce::String& getCurrentText() const noexcept       { return currentText; }

        static constexpr int refreshIntervalMs = 30;

        /** Whether the control's style sheet drew the last text. */
        bool isDrawnByStyleSheet() const noexcept                 { return drawnBySheet; }
        bool hasShadow() const noexcept                           { return shadow != nullptr; }

    private:
        Properties* getProperties() const;

        /** The control's style-sheet look-and-feel (alone or beside scripted functions), or none. */
        ScriptingObjects::ScriptedLookAndFeel::CSSLaf* getStyleSheetLookAndFeel() const;

        bool drawnBySheet = false;
        juce::String currentText;
        ScriptCreatedComponentWrapper& parent;
        std::unique_ptr<juce::DropShadower> shadow;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValuePopup)
    };

    /** Forwards the control's mouse events to one mouse-listener entry of the script
        component (AdditionalMouseCallback.h).
    */
    class AdditionalMouseCallback;

    /** Removes the value popup a while after a drag ended. */
    class ValuePopupHandler  : public juce::Timer
    {
    public:
        explicit ValuePopupHandler (ScriptCreatedComponentWrapper& p) : parent (p) {}
        void timerCallback() override;

    private:
        ScriptCreatedComponentWrapper& parent;
    };

    //==============================================================================
    /** Takes the script component of that index from the content component's content. */
    ScriptCreatedComponentWrapper (ScriptContentComponent* contentComponent, int index);

    /** Takes the given script component; the index is -1. */
    ScriptCreatedComponentWrapper (ScriptContentComponent* contentComponent, ScriptComponent* scriptComponent);

    ~ScriptCreatedComponentWrapper() override;

    //==============================================================================
    /** The queued delivery of a property change of the script component's own tree. */
    void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;

    /** The script component's tree was moved under another parent: re-parents the control. */
    void valueTreeParentChanged (juce::ValueTree& tree) override;

    /** Called for every wrapper once the content component finished a rebuild. */
    virtual void onInterfaceBuilt() {}

    /** Applies one property; the base handles the ones every type shares. Overrides hand
        the indices they do not handle themselves to the base.
    */
    virtual void onPropertyChange (int propertyIndex, const juce::var& newValue);

    /** Re-applies what depends on several properties at once. */
    virtual void refreshComponent() = 0;

    /** The script component's value changed. */
    virtual void onValueChange (const juce::var& newValue)       { juce::ignoreUnused (newValue); }

    /** The top-left corner of the value popup for the control's bounds in the content
        component.
    */
    virtual juce::Point<int> getPopupPosition (juce::Rectangle<int> componentArea);

    /** The text of the value popup. */
    virtual juce::String getPopupText()                          { return {}; }

    /** Hands a complex-data editor the script component's current data object. */
    virtual void refreshComplexData();

    //==============================================================================
    /** The script asked for another z-level: 0 back, 1 default, 2 front, 3 always on top. */
    void zLevelChanged (int newLevel);

    /** The script asked to take the keyboard focus away from the control. */
    void wantsToLoseFocus();

    /** The script asked the control to take the keyboard focus. */
    void wantsToGrabFocus();

    /** Takes the keyboard focus the script asked for, on the message thread. */
    virtual void grabFocusForScript();

    void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) override;

    bool keyPressed (const juce::KeyPress& key, juce::Component* originator) override;
    bool keyStateChanged (bool, juce::Component*) override       { return false; }

    void globalFocusChanged (juce::Component* focusedComponent) override;

    //==============================================================================
    juce::Component* getComponent() const noexcept               { return realComponent.get(); }
    ScriptComponent* getScriptComponent() const noexcept         { return dataComponent.get(); }
    int getIndex() const noexcept                                { return componentIndex; }
    ScriptContentComponent* getContentComponent() const noexcept { return host; }

    ValuePopup* getValuePopup() const noexcept                   { return popup.get(); }

    /** The extra mouse listeners, one per mouse-listener entry of the script component. */
    int getNumExtraMouseListeners() const noexcept               { return extraMouseListeners.size(); }
    AdditionalMouseCallback* getExtraMouseListener (int index) const noexcept { return extraMouseListeners[index]; }

    /** A path cursor's image: the path fitted into 80 x 80 pixels, filled in its colour. */
    static juce::Image createCursorImage (const ScriptingApi::Content::ScriptPanel::MouseCursorInfo& info);

    /** The hot spot: the fractions times 80, rounded, held inside the image. */
    static juce::Point<int> getCursorHotSpot (const ScriptingApi::Content::ScriptPanel::MouseCursorInfo& info);

    /** Shows a new value popup over the content component. */
    void showPopup();

    /** Moves the popup to where getPopupPosition() puts it. */
    void placePopup();

    /** Lets the popup go 200 ms from now. */
    void closePopupSoon();

    static constexpr int popupCloseDelayMs = 200;

    /** The size of the cursor image drawn from a panel's cursor path. */
    static constexpr int cursorImageSize = 80;

    /** The property of that index: stored value, else default, else void. */
    juce::var getProperty (int propertyIndex) const;

    /** A colour from a script value: a number holding ARGB, or a text of hexadecimal digits. */
    static juce::Colour getColourFrom (const juce::var& value);

protected:
    /** Called by every concrete constructor once it made the control. */
    void applyInitialProperties();

    /** Makes one extra mouse listener per mouse-listener entry of the script component and
        hangs it on the control (children included); part of applyInitialProperties().
    */
    void addExtraMouseListeners();

    /** The look-and-feel this wrapper made for its control, or none. */
    juce::LookAndFeel* getOwnLookAndFeel() const noexcept          { return ownLookAndFeel.get(); }
    void setOwnLookAndFeel (std::unique_ptr<juce::LookAndFeel> newLookAndFeel) { ownLookAndFeel = std::move (newLookAndFeel); }

    /** Fills the cursor when the script component or one of its parents defines one; a button
        that does not ask for its parent's cursor keeps its own (false).
    */
    static bool resolveMouseCursor (ScriptComponent* start, juce::MouseCursor& cursor);

    /** For complex-data components: refreshes the data when the property selects it. */
    bool refreshComplexDataForProperty (int propertyIndex);

    /** Keeps the data a complex-data editor shows alive until the editor is gone: declared
        before the control, so that it lets go after it.
    */
    ScriptingApi::Content::ComplexDataScriptComponent::ShownData shownData;

    std::unique_ptr<juce::Component> realComponent;
    ScriptContentComponent* host = nullptr;

    // The script thread's calls reach the real component through it: no weak reference of a
    // component is made off the message thread.
    AsyncCallTarget<ScriptCreatedComponentWrapper> asyncTarget { *this };

private:
    /** Hears the script component's z-level and focus requests on the script thread. A member
        rather than a base and calling no virtual function of the wrapper, so that a request
        never reads the wrapper's vtable, which each destructor rewrites before the base one
        takes this off the component's list.
    */
    struct ZLevelForwarder  : public ScriptComponent::ZLevelListener
    {
        explicit ZLevelForwarder (ScriptCreatedComponentWrapper& w) : owner (w) {}

        void zLevelChanged (int newLevel) override      { owner.zLevelChanged (newLevel); }
        void wantsToLoseFocus() override                { owner.wantsToLoseFocus(); }
        void wantsToGrabFocus() override                { owner.wantsToGrabFocus(); }

        ScriptCreatedComponentWrapper& owner;
    };

    ZLevelForwarder zLevelForwarder { *this };

    static ScriptComponent* getParentOf (ScriptComponent* sc);

    /** The script's fade: repaints, then fades the control in or out over the time. */
    void fadeComponent (int milliseconds, bool fadeIn);

    /** The script's repaint request; a style-sheet look first takes the pseudo-state. */
    void repaintComponent();

    std::unique_ptr<ValuePopup> popup;
    std::unique_ptr<juce::LookAndFeel> ownLookAndFeel;
    juce::OwnedArray<AdditionalMouseCallback> extraMouseListeners;
    bool hadFocus = false;
    ValuePopupHandler popupCloser { *this };
    ScriptComponent::Ptr dataComponent;
    int componentIndex = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptCreatedComponentWrapper)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptCreatedComponentWrapper)
};

/** The concrete wrapper types, one per script component type. */
namespace ScriptCreatedComponentWrappers {}

} // namespace orvo
