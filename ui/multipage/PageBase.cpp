#include "ui/multipage/PageBase.h"

#include "ui/multipage/ComponentWithSideTab.h"
#include "ui/multipage/Element.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/UndoableVarAction.h"
#include "ui/multipage/elements/Container.h"
#include "ui/multipage/elements/DisplayElements.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::multipage
{

namespace
{
    using simple_css::ComponentStyleProperties;

    simple_css::Selector selectorFor (const juce::var& infoObject)
    {
        const auto idText = infoObject[PropertyId::ID].toString();

        if (idText.isNotEmpty())
            return simple_css::Selector ("#" + idText);

        return simple_css::Selector (simple_css::ElementType::Panel);
    }

    const juce::Identifier inlineStyleKey ("inline-style");

    State* stateFor (Dialog::PageBase& element)
    {
        // Elements inside an editing host use the host's state.
        if (auto* host = element.findParentComponentOfClass<ComponentWithSideTab>())
            if (auto* main = host->getMainState())
                return main;

        return element.getRootDialog().getState();
    }
}

Dialog::PageBase::PageBase (Dialog& dialog, int, const juce::var& info)
    : simple_css::FlexboxComponent (selectorFor (info)),
      rootDialog (dialog),
      infoObject (info)
{
    if (auto* s = dialog.getState())
        stateObject = s->getGlobalState();

    updateStyleSheetInfo (false);

    const auto helpText = info[PropertyId::Help].toString();

    if (helpText.isNotEmpty())
    {
        helpButton = std::make_unique<HelpButton> (helpText, dialog);
        helpButton->setWantsKeyboardFocus (false);
        ComponentStyleProperties::writeSelectorsToProperties (*helpButton, { ".help-button" });
        ComponentStyleProperties::setInlineStyle (*helpButton, "order: 1000; height: 24px; width: 32px;");
        addFlexItem (*helpButton);
    }

    if (info.hasProperty (PropertyId::Value))
        initValue = info[PropertyId::Value];

    const auto idText = info[PropertyId::ID].toString();

    if (idText.isNotEmpty())
        id = juce::Identifier (idText);
}

Dialog::PageBase::~PageBase()
{
    modalHelp.reset();
    rootDialog.refreshBroadcaster.removeListener (this);
    masterReference.clear();
}

void Dialog::PageBase::init()
{
    rootDialog.refreshBroadcaster.addListener (*this, [] (PageBase& p, bool) { p.refresh(); });
    updateStyleSheetInfo (false);

    if (! initValue.isVoid() && ! initValue.isUndefined())
    {
        writeState (initValue);
        initValue = juce::var();
    }
}

juce::Component& Dialog::PageBase::getStyleTarget()
{
    if (isWrapper() && getNumChildComponents() > 0)
        return *getChildComponent (0);

    return *this;
}

void Dialog::PageBase::updateStyleSheetInfo (bool forceUpdate)
{
    auto& target = getStyleTarget();
    const auto hadBeenApplied = classHash != 0 || styleHash != 0;
    bool changed = false;

    const auto classText = infoObject[PropertyId::Class].toString();
    const auto newClassHash = classText.isEmpty() ? 0 : classText.hashCode();

    if (newClassHash != classHash || forceUpdate)
    {
        classHash = newClassHash;
        std::vector<simple_css::Selector> classes;

        for (auto token : juce::StringArray::fromTokens (classText, " ", ""))
        {
            token = token.trim();

            if (token.isEmpty())
                continue;

            classes.emplace_back (token.startsWithChar ('.') ? token : "." + token);
        }

        ComponentStyleProperties::writeClassSelectors (target, classes, false);
        changed = true;
    }

    const auto styleText = infoObject[PropertyId::Style].toString();
    const auto newStyleHash = styleText.isEmpty() ? 0 : styleText.hashCode();

    if (newStyleHash != styleHash || forceUpdate)
    {
        styleHash = newStyleHash;
        target.getProperties().set (inlineStyleKey, styleText);
        ComponentStyleProperties::invalidateCache (target);
        changed = true;
    }

    if (changed && hadBeenApplied)
    {
        if (auto* cssRoot = simple_css::CSSRootComponent::findInParents (this))
        {
            callRecursive<PageBase> (this, [cssRoot] (PageBase* p) { cssRoot->css.clearCache (p); return false; });

            if (! rootDialog.restyleSuspended)
                rootDialog.getBody().setCSS (cssRoot->css);
        }
    }
}

void Dialog::PageBase::forwardInlineStyleToChildren()
{
    const auto text = getProperties()[inlineStyleKey].toString();

    if (text.isEmpty())
        return;

    for (auto* child : getChildren())
    {
        child->getProperties().set (inlineStyleKey, text);
        ComponentStyleProperties::invalidateCache (*child);
    }

    getProperties().set (inlineStyleKey, juce::String());
    ComponentStyleProperties::invalidateCache (*this);
}

void Dialog::PageBase::setElementInlineStyle (const juce::String& cssText)
{
    getProperties().set (inlineStyleKey, cssText);
    ComponentStyleProperties::invalidateCache (*this);
}

bool Dialog::PageBase::applyPropertyChange (const juce::Identifier& changedId)
{
    switch ((UpdateKind) getUpdateKind (changedId))
    {
        case UpdateKind::Element:
            postInit();
            rebuildLayout();
            repaint();
            return true;

        case UpdateKind::ParentElement:
            if (auto* parent = findParentPage())
                parent->postInit();
            return true;

        case UpdateKind::ContainerLayout:
            if (auto* parent = findParentPage())
                parent->rebuildLayout();
            return true;

        case UpdateKind::Style:
            updateStyleSheetInfo (true);

            if (auto* cssRoot = simple_css::CSSRootComponent::findInParents (this))
                cssRoot->css.clearCache (this);

            return true;

        case UpdateKind::Page:
            if (auto* d = findParentDialog())
                d->refreshCurrentPage();
            return true;
    }

    return false;
}

//==============================================================================
juce::var Dialog::PageBase::getValueFromGlobalState (const juce::var& defaultValue) const
{
    if (id.isNull())
        return defaultValue;

    return stateObject.getProperty (id, defaultValue);
}

juce::String Dialog::PageBase::getValueAsString() const
{
    const auto text = getValueFromGlobalState (juce::String()).toString();

    if (text.contains ("${"))
        if (auto* s = rootDialog.getState())
            return s->loadText (text, true);

    return text;
}

void Dialog::PageBase::writeState (const juce::var& newValue)
{
    if (id.isNull() || ! stateObject.isObject())
        return;

    if (stateObject.getProperty (id, {}) == newValue)
        return;

    if (auto* s = rootDialog.getState(); s != nullptr && stateObject == s->getGlobalState())
        rootDialog.logMessage (MessageType::ValueChange, "state." + id.toString() + " = " + juce::JSON::toString (newValue, true, 15));

    rootDialog.getUndoManager().perform (new UndoableVarAction (stateObject, id, newValue));
}

juce::StringArray Dialog::PageBase::getItemsAsStringArray() const
{
    juce::StringArray items;
    const auto value = infoObject[PropertyId::Items];

    if (auto* array = value.getArray())
    {
        for (const auto& entry : *array)
            items.add (entry.toString().trim());
    }
    else
    {
        items = juce::StringArray::fromLines (value.toString());
        items.trim();
    }

    items.removeEmptyStrings();
    return items;
}

juce::Result Dialog::PageBase::check (const juce::var& globalState)
{
    if (customCheck)
    {
        auto result = customCheck (*this, globalState);

        if (result.failed())
        {
            rootDialog.setCurrentErrorElement (this);
            return result;
        }
    }

    auto result = checkGlobalState (globalState);

    if (result.failed() && rootDialog.getCurrentErrorElement() == nullptr)
        rootDialog.setCurrentErrorElement (this);

    return result;
}

juce::String Dialog::PageBase::getBoundCallbackName (const juce::String& code)
{
    if (! code.startsWith ("{BIND::"))
        return {};

    const auto rest = code.substring (7);
    return rest.containsChar ('}') ? rest.upToFirstOccurrenceOf ("}", false, false) : rest;
}

void Dialog::PageBase::removeEventListener (const juce::String& eventType, const juce::var& function)
{
    eventListeners.removeIf ([&] (const std::pair<juce::String, juce::var>& l)
    {
        return l.first == eventType && l.second == function;
    });
}

void Dialog::PageBase::callOnValueChange (const juce::String& eventType, juce::DynamicObject::Ptr thisObject)
{
    if (rootDialog.valueChangeCallback)
    {
        if (customCheck)
        {
            const auto result = customCheck (*this, getValueFromGlobalState());

            if (result.failed())
                showFailureInModalHelp (result.getErrorMessage());

            rootDialog.setCurrentErrorElement (result.failed() ? this : nullptr);
        }

        rootDialog.valueChangeCallback();
    }

    auto* s = stateFor (*this);

    if (s == nullptr)
        return;

    const auto code = infoObject[PropertyId::Code].toString();
    const auto callbackName = getBoundCallbackName (code);

    if (callbackName.isNotEmpty())
    {
        rootDialog.clearErrorIfCurrent (this);

        juce::var args[] = { id.toString(), stateObject.getProperty (id, {}) };

        try
        {
            s->callNativeFunction (callbackName, juce::var::NativeFunctionArgs (s->getGlobalState(), args, 2));
        }
        catch (const juce::Result& failure)
        {
            showFailureInModalHelp (failure.getErrorMessage());
            rootDialog.setCurrentErrorElement (this);
        }

        return;
    }

    const auto trimmedCode = code.trim();

    if (trimmedCode.isEmpty() && eventListeners.isEmpty())
        return;

    auto& engine = s->getJavascriptEngine();

    if (thisObject == nullptr)
        thisObject = new Element (*s, infoObject);

    engine.registerNativeObject ("this", thisObject.get());
    auto result = juce::Result::ok();

    if (trimmedCode.isNotEmpty())
        result = engine.execute (trimmedCode);

    // A copy: a listener may add or remove listeners.
    const auto listeners = eventListeners;

    for (const auto& l : listeners)
    {
        if (result.failed())
            break;

        if (l.first == eventType)
            engine.callFunctionObject (thisObject.get(), l.second, juce::var::NativeFunctionArgs (juce::var (thisObject.get()), nullptr, 0), &result);
    }

    if (result.failed())
    {
        rootDialog.setCurrentErrorElement (this);
        showFailureInModalHelp (result.getErrorMessage());
    }

    engine.registerNativeObject ("this", nullptr);
    thisObject = nullptr;
}

void Dialog::PageBase::setCustomCheckFunction (CheckFunction f)
{
    if (! customCheck)
        customCheck = std::move (f);
}

bool Dialog::PageBase::isCurrentError() const
{
    return rootDialog.getCurrentErrorElement() == this;
}

simple_css::FlexboxComponent::VisibleState Dialog::PageBase::getVisibility() const
{
    const auto text = infoObject[PropertyId::Visibility].toString();

    if (text == "Default")     return { false, false, false };
    if (text == "Hidden")      return { false, true, false };
    if (text == "Placeholder") return { false, true, true };

    return { true, false, false };
}

juce::var Dialog::PageBase::getPropertyFromInfoObject (const juce::Identifier& propertyId) const
{
    return infoObject.getProperty (propertyId, juce::String());
}

Asset::Ptr Dialog::PageBase::getAsset (const juce::Identifier& propertyId) const
{
    if (auto* s = rootDialog.getState())
        return s->getAsset (infoObject, propertyId);

    return nullptr;
}

//==============================================================================
Dialog::PageBase::HelpButton::HelpButton (const juce::String& textToShow, PathFactory& dialog)
    : OrvoShapeButton ("help", nullptr, dialog),
      helpText (textToShow)
{
    onClick = [this]
    {
        if (auto* element = findParentComponentOfClass<PageBase>())
            element->setModalHelp (helpText);
    };
}

Dialog::PageBase::ModalHelp::ModalHelp (const juce::String& text, PageBase& element)
    : simple_css::FlexboxComponent (simple_css::Selector (".help-popup")),
      closeButton ("close", nullptr, element.getRootDialog())
{
    ComponentStyleProperties::writeSelectorsToProperties (display, { ".help-text" });
    ComponentStyleProperties::setInlineStyle (display, "width: 100%;");
    ComponentStyleProperties::writeSelectorsToProperties (closeButton, { ".help-close" });
    display.resizeToFit = true;

    const auto width = juce::jmax (400, element.getWidth() + 20);
    display.setSize (width, 20);
    display.setText (text);

    addFlexItem (display);
    addFlexItem (closeButton);

    if (auto* cssRoot = simple_css::CSSRootComponent::findInParents (&element))
        setCSS (cssRoot->css);

    juce::Component::SafePointer<PageBase> safeElement (&element);
    // Later: the popup is deleted, and it owns this button.
    closeButton.onClick = [safeElement]
    {
        juce::MessageManager::callAsync ([safeElement]
        {
            if (auto* e = safeElement.getComponent())
                e->hideModalHelp();
        });
    };

    setSize (width, juce::jmax (1, (int) getAutoHeightForWidth ((float) width)));
}

juce::Rectangle<int> Dialog::PageBase::getHelpPopupBounds (juce::Rectangle<int> area, int popupWidth, int popupHeight,
                                                           juce::Rectangle<int> host)
{
    const auto w = juce::jmin (juce::jmax (500, popupWidth), host.getWidth());
    const auto h = juce::jmin (popupHeight, host.getHeight());
    auto x = area.getX() + (area.getWidth() - juce::jmax (500, popupWidth)) / 2;
    auto y = area.getBottom() - 6;

    x = juce::jlimit (host.getX(), juce::jmax (host.getX(), host.getRight() - w), x);
    y = juce::jlimit (host.getY(), juce::jmax (host.getY(), host.getBottom() - h), y);
    return { x, y, w, h };
}

void Dialog::PageBase::setModalHelp (const juce::String& text)
{
    if (modalHelp != nullptr)
    {
        modalHelp.reset();
        return;
    }

    auto* host = getTopLevelComponent();

    // Collected first: deleting a popup changes the child list the walk runs over.
    juce::Array<juce::Component::SafePointer<PageBase>> elements;
    callRecursive<PageBase> (host, [&elements] (PageBase* p) { elements.add (p); return false; });

    for (auto& e : elements)
        if (auto* p = e.getComponent())
            p->hideModalHelp();

    if (text.isEmpty() || host == nullptr)
        return;

    modalHelp = std::make_unique<ModalHelp> (text, *this);
    host->addAndMakeVisible (*modalHelp);
    modalHelp->toFront (false);

    const auto area = host->getLocalArea (this, getLocalBounds());
    modalHelp->setBounds (getHelpPopupBounds (area, modalHelp->getWidth(), modalHelp->getHeight(), host->getLocalBounds()));
}

void Dialog::PageBase::evaluateProperty (juce::String& result, const juce::Identifier& propertyId) const
{
    result = infoObject[propertyId].toString();

    if (auto* s = rootDialog.getState())
        result = factory::MarkdownText::resolveStateVariables (result, *s);
}

void Dialog::PageBase::deleteFromParent()
{
    auto* container = findParentContainer();

    if (container == nullptr)
        return;

    const auto children = container->getInfoObject()[PropertyId::Children];

    if (auto* list = children.getArray())
    {
        const auto index = list->indexOf (infoObject);

        if (index < 0)
            return;

        // The page rebuild below deletes this element, so take what it needs first.
        auto& d = rootDialog;
        d.getUndoManager().perform (new UndoableVarAction (children, index, juce::var()));
        d.refreshCurrentPage();
    }
}

void Dialog::PageBase::duplicateInParent()
{
    auto* container = findParentContainer();

    if (container == nullptr)
        return;

    const auto children = container->getInfoObject()[PropertyId::Children];

    if (auto* list = children.getArray())
    {
        const auto index = list->indexOf (infoObject);

        if (index < 0)
            return;

        auto& d = rootDialog;
        d.getUndoManager().perform (new UndoableVarAction (children, index, infoObject.clone()));
        d.refreshCurrentPage();
    }
}

factory::Container* Dialog::PageBase::findParentContainer() const
{
    return findParentComponentOfClass<factory::Container>();
}

Dialog::PageBase* Dialog::PageBase::findParentPage() const
{
    return findParentComponentOfClass<PageBase>();
}

Dialog* Dialog::PageBase::findParentDialog() const
{
    return findParentComponentOfClass<Dialog>();
}

} // namespace orvo::multipage
