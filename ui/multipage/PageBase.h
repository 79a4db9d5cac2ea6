#pragma once

#include "ui/multipage/PageInfo.h"
#include "engine/markdown/SimpleMarkdownDisplay.h"
#include "ui/css/FlexboxComponent.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace orvo::multipage
{

namespace factory { class Container; }

/** Every item of a dialog page: layout containers, inputs, texts, actions, tasks and
    constants. It is made from one element object of the description, binds the state value
    under its ID, keeps its classes and inline style in step with the description, checks its
    value before the page is left and runs the callbacks attached to it. Everything runs on
    the message thread.
*/
class Dialog::PageBase  : public simple_css::FlexboxComponent
{
public:
    using CheckFunction = PageInfo::CheckFunction;

    /** The button an element with a Help text shows; a click toggles the element's help. */
    class HelpButton  : public OrvoShapeButton
    {
    public:
        HelpButton (const juce::String& text, PathFactory& dialog);

        const juce::String helpText;
    };

    /** The small markdown box under an element that shows its help or its error. */
    class ModalHelp  : public simple_css::FlexboxComponent
    {
    public:
        ModalHelp (const juce::String& text, PageBase& element);

        SimpleMarkdownDisplay display;
        OrvoShapeButton closeButton;
    };

    PageBase (Dialog& rootDialog, int width, const juce::var& infoObject);
    ~PageBase() override;

    //==============================================================================
    /** Builds the content once the element is in its parent; overrides call init() first. */
    virtual void postInit() {}

    /** The properties a new description of this type starts with. */
    virtual juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const { return {}; }

    virtual void setStateObject (const juce::var& newStateObject)   { stateObject = newStateObject; }
    virtual void clearInitValue()   { initValue = juce::var(); }

    /** True while a job runs that the page must wait for. */
    virtual bool waitsForJob() const { return false; }

    /** Validates the value and writes it to the state on success. */
    virtual juce::Result checkGlobalState (const juce::var& globalState) = 0;

    /** The dialog's refresh broadcast. */
    virtual void refresh()   { repaint(); }

    //==============================================================================
    /** Subscribes to the refresh broadcast, applies class and style, writes the initial value once. */
    void init();

    void updateStyleSheetInfo (bool forceUpdate = false);
    void forwardInlineStyleToChildren();
    void setElementInlineStyle (const juce::String& css);

    /** Refreshes what a changed description property affects. */
    bool applyPropertyChange (const juce::Identifier& id);

    //==============================================================================
    juce::var getValueFromGlobalState (const juce::var& defaultValue = {}) const;

    /** The value as text; a text holding "${" is resolved as an asset reference. */
    juce::String getValueAsString() const;

    /** Stores the value under the ID through the undo manager, logging changes of the global state. */
    void writeState (const juce::var& newValue);

    /** The Items property as trimmed texts without empty ones. */
    juce::StringArray getItemsAsStringArray() const;

    /** The custom check, then checkGlobalState; a failure marks the element. */
    juce::Result check (const juce::var& globalState);

    /** Runs the element's native binding, or its code and the listeners of the event type,
        after a user change.
    */
    void callOnValueChange (const juce::String& eventType, juce::DynamicObject::Ptr thisObject = nullptr);

    /** Script listeners of this element's events, called in the order they were added. */
    void addEventListener (const juce::String& eventType, const juce::var& function)   { eventListeners.add ({ eventType, function }); }
    void removeEventListener (const juce::String& eventType, const juce::var& function);
    int getNumEventListeners() const noexcept   { return eventListeners.size(); }

    void setCustomCheckFunction (CheckFunction f);
    bool hasCustomCheck() const noexcept   { return customCheck != nullptr; }
    bool isCurrentError() const;

    /** The three child visibility flags for the Visibility text. */
    VisibleState getVisibility() const;

    juce::var getPropertyFromInfoObject (const juce::Identifier& id) const;
    Asset::Ptr getAsset (const juce::Identifier& id) const;

    /** Shows the text in the help popup under the element; a second call hides it again,
        and showing it hides the help of every other element in the same window.
    */
    void setModalHelp (const juce::String& text);
    void hideModalHelp()   { modalHelp.reset(); }

    /** Shows a failure's text in the help popup, replacing a popup that is still open: a
        toggle would hide the message of a second failure.
    */
    void showFailureInModalHelp (const juce::String& text)   { hideModalHelp(); setModalHelp (text); }
    ModalHelp* getModalHelp() const noexcept   { return modalHelp.get(); }
    HelpButton* getHelpButton() const noexcept   { return helpButton.get(); }

    /** Where a help popup of the size goes under an area: centred, overlapping its bottom by
        6 pixels, at least 500 wide, and kept inside the host.
    */
    static juce::Rectangle<int> getHelpPopupBounds (juce::Rectangle<int> elementArea, int popupWidth, int popupHeight,
                                                    juce::Rectangle<int> hostArea);

    /** The text of the property with the "$" state variables resolved as text elements do. */
    void evaluateProperty (juce::String& result, const juce::Identifier& propertyId) const;

    /** Editor operations on the parent container's Children: both go through the dialog's
        undo manager and rebuild the current page; without a parent container nothing happens.
    */
    void deleteFromParent();
    void duplicateInParent();

    factory::Container* findParentContainer() const;
    PageBase* findParentPage() const;
    Dialog* findParentDialog() const;

    const juce::Identifier& getId() const noexcept   { return id; }
    const juce::var& getInfoObject() const noexcept  { return infoObject; }
    const juce::var& getStateObject() const noexcept { return stateObject; }
    const juce::var& getInitValue() const noexcept   { return initValue; }
    Dialog& getRootDialog() const noexcept   { return rootDialog; }

    /** The text between "{BIND::" and "}" of a Code text, or empty when it binds nothing. */
    static juce::String getBoundCallbackName (const juce::String& code);

protected:
    juce::Array<std::pair<juce::String, juce::var>> eventListeners;
    juce::Identifier id;
    Dialog& rootDialog;
    juce::var initValue;
    CheckFunction customCheck;
    juce::var stateObject;
    juce::var infoObject;

private:
    std::unique_ptr<HelpButton> helpButton;
    std::unique_ptr<ModalHelp> modalHelp;

    juce::Component& getStyleTarget();

    int styleHash = 0;
    int classHash = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PageBase)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageBase)
};

//==============================================================================
/** Visits the root and everything below it depth first, calling the function for each T, and
    stops at the first call that returns true. Deferred, the walk runs later on the message
    thread if the root still exists, and false is returned at once.
*/
template <typename T>
bool callRecursive (juce::Component* root, const std::function<bool (T*)>& f, bool deferred = false)
{
    if (root == nullptr)
        return false;

    if (deferred)
    {
        juce::Component::SafePointer<juce::Component> safeRoot (root);

        juce::MessageManager::callAsync ([safeRoot, f]
        {
            if (auto* r = safeRoot.getComponent())
                callRecursive<T> (r, f, false);
        });

        return false;
    }

    if (auto* t = dynamic_cast<T*> (root))
        if (f (t))
            return true;

    for (auto* child : root->getChildren())
        if (callRecursive<T> (child, f, false))
            return true;

    return false;
}

} // namespace orvo::multipage
