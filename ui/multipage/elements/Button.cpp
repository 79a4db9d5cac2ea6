#include "ui/multipage/elements/Button.h"

#include "engine/foundation/helpers/Base64Helpers.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/Action.h"
#include "ui/controls/SubmenuComboBox.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace orvo::multipage::factory
{

using simple_css::ComponentStyleProperties;

namespace
{
    juce::Button* makeButton (const juce::var& description)
    {
        const auto type = description[PropertyId::ButtonType].toString();

        if (type == "Text")
            return new juce::TextButton (description[PropertyId::Text].toString());

        if (type == "Icon")
        {
            // The button only asks the factory while it is made; the dialog's assets come in postInit().
            Button::IconFactory icons (nullptr, description);
            return new OrvoShapeButton ("icon", nullptr, icons);
        }

        return new juce::ToggleButton();
    }
}

juce::String Button::IconFactory::getPlaceholderIcon()
{
    juce::Path p;
    const float s = 248.0f, c = 40.0f, d = 24.0f;

    // An L at each corner...
    for (auto [x, y, dx, dy] : { std::tuple { 0.0f, 0.0f, 1.0f, 1.0f }, { s, 0.0f, -1.0f, 1.0f },
                                 { 0.0f, s, 1.0f, -1.0f }, { s, s, -1.0f, -1.0f } })
    {
        p.startNewSubPath (x + dx * c, y);
        p.lineTo (x, y);
        p.lineTo (x, y + dy * c);
    }

    // ...two dashes on each side...
    for (auto t : { s * 0.33f, s * 0.58f })
    {
        p.startNewSubPath (t, 0.0f);   p.lineTo (t + d, 0.0f);
        p.startNewSubPath (t, s);      p.lineTo (t + d, s);
        p.startNewSubPath (0.0f, t);   p.lineTo (0.0f, t + d);
        p.startNewSubPath (s, t);      p.lineTo (s, t + d);
    }

    // ...and a cross at the centre.
    p.startNewSubPath (s * 0.4f, s * 0.4f);  p.lineTo (s * 0.6f, s * 0.6f);
    p.startNewSubPath (s * 0.6f, s * 0.4f);  p.lineTo (s * 0.4f, s * 0.6f);

    juce::Path stroked;
    juce::PathStrokeType (8.0f).createStrokedPath (stroked, p);

    juce::MemoryOutputStream out;
    stroked.writePathToStream (out);
    return out.getMemoryBlock().toBase64Encoding();
}

juce::Path Button::IconFactory::createPath (const juce::String&)
{
    auto text = description[PropertyId::Icon].toString();

    if (rootDialog != nullptr)
        if (auto* s = rootDialog->getState())
            text = s->loadText (text, false);

    // The icon text comes from the dialog's document: a damaged size is refused, not allocated.
    juce::MemoryBlock data;

    if (! Base64Helpers::decodeMemoryBlock (text, data) || data.isEmpty())
        Base64Helpers::decodeMemoryBlock (getPlaceholderIcon(), data);

    juce::Path p;
    p.loadPathFromData (data.getData(), data.getSize());

    // The button fits the icon into its bounds only when it paints, and a shape JUCE cannot fit
    // is drawn where its own coordinates lie (or as no numbers at all): such an icon shows
    // nothing. A fit into a square larger than any button stays finite for every smaller one.
    constexpr float largestButtonSide = 65536.0f;
    auto fitted = p;

    if (! PathFactory::scalePath (fitted, { 0.0f, 0.0f, largestButtonSide, largestButtonSide }))
        return {};

    return p;
}

//==============================================================================
Button::Button (Dialog& d, int w, const juce::var& description)
    : LabelledComponent (d, w, description, makeButton (description))
{
    getButton().setWantsKeyboardFocus (false);
    ComponentStyleProperties::writeSelectorsToProperties (getButton(), { getButtonType() == "Text" ? ".text-button" : ".toggle-button" });
    loadFromInfoObject (description);
    setSize (w, 32);
}

Button::~Button()
{
    getButton().removeListener (this);
}

juce::String Button::getButtonType() const
{
    if (dynamic_cast<OrvoShapeButton*> (component.get()) != nullptr)   return "Icon";
    if (dynamic_cast<juce::TextButton*> (component.get()) != nullptr)  return "Text";
    if (dynamic_cast<juce::ToggleButton*> (component.get()) != nullptr) return "Toggle";
    return "Undefined";
}

juce::Result Button::loadFromInfoObject (const juce::var& description)
{
    auto r = LabelledComponent::loadFromInfoObject (description);
    trigger = (bool) description[PropertyId::Trigger];
    getButton().setClickingTogglesState (! trigger);

    if (description.hasProperty (PropertyId::Required))
        requiredTickState = true;

    return r;
}

void Button::postInit()
{
    LabelledComponent::postInit();
    const auto& style = rootDialog.getStyleData();

    if (auto* icon = dynamic_cast<OrvoShapeButton*> (component.get()))
    {
        iconFactory = std::make_unique<IconFactory> (&rootDialog, infoObject);
        const auto shape = iconFactory->createPath ({});
        icon->setShapes (shape, shape);
        icon->setToggleModeWithColourChange (true);
        icon->onColour = style.headlineColour;
        icon->offColour = style.textColour;
        icon->refreshShape();
        icon->refreshButtonColours();
    }

    getButton().setButtonText (infoObject[PropertyId::Text].toString());

    // The group: every button with this ID below the nearest ancestor that is no page element.
    juce::Component* groupRoot = getParentComponent();

    while (groupRoot != nullptr && dynamic_cast<Dialog::PageBase*> (groupRoot) != nullptr)
        groupRoot = groupRoot->getParentComponent();

    groupButtons.clear();

    if (groupRoot != nullptr && ! id.isNull())
    {
        callRecursive<Button> (groupRoot, [this] (Button* b)
        {
            if (b->getId() == id)
                groupButtons.add (&b->getButton());

            return false;
        });
    }

    if (groupButtons.size() < 2)
    {
        groupButtons.clear();
        groupIndex = -1;
        getButton().setToggleState ((bool) stateObject.getProperty (id, false), juce::dontSendNotification);
    }
    else
    {
        for (int i = 0; i < groupButtons.size(); ++i)
            if (groupButtons[i].getComponent() == &getButton())
                groupIndex = i;

        const auto stored = (int) stateObject.getProperty (id, -1);

        for (int i = 0; i < groupButtons.size(); ++i)
            if (auto* b = groupButtons[i].getComponent())
                b->setToggleState (i == stored, juce::dontSendNotification);
    }

    getButton().removeListener (this);
    getButton().addListener (this);
    getButton().setColour (juce::ToggleButton::tickColourId, style.textColour);
}

juce::Array<std::pair<juce::Identifier, juce::var>> Button::getDefaultProperties() const
{
    juce::Array<std::pair<juce::Identifier, juce::var>> defaults;
    defaults.add ({ PropertyId::Text, "Label" });
    defaults.add ({ PropertyId::ID, "tickId" });
    defaults.add ({ PropertyId::Help, "" });
    defaults.add ({ PropertyId::Required, false });
    return defaults;
}

void Button::buttonClicked (juce::Button* clicked)
{
    if (trigger)
    {
        writeState (true);

        callRecursive<Action> (&rootDialog, [this] (Action* a)
        {
            if (a->getId() != id)
                return false;

            a->perform();
            return true;
        });
    }
    else
    {
        const auto index = groupButtons.indexOf (clicked);
        writeState (index >= 0 ? juce::var (index) : juce::var (clicked->getToggleState()));

        for (auto& g : groupButtons)
        {
            if (auto* b = g.getComponent())
            {
                const auto ticked = b == clicked;

                if (auto* icon = dynamic_cast<OrvoShapeButton*> (b))
                    icon->setToggleStateAndUpdateIcon (ticked, true);
                else
                    b->setToggleState (ticked, juce::dontSendNotification);
            }
        }
    }

    callOnValueChange ("click");
}

juce::Result Button::checkGlobalState (const juce::var&)
{
    if (trigger)
        return juce::Result::ok();

    if (required)
    {
        if (groupIndex == -1 && getButton().getToggleState() != requiredTickState)
            return juce::Result::fail ("You need to tick this button");

        if (groupIndex != -1)
        {
            bool anyTicked = false;

            for (auto& g : groupButtons)
                if (auto* b = g.getComponent())
                    anyTicked = anyTicked || b->getToggleState();

            if (! anyTicked)
                return juce::Result::fail ("You need to select one option");
        }
    }

    if (groupIndex == -1)
        writeState (getButton().getToggleState());
    else if (getButton().getToggleState())
        writeState (groupIndex);

    return juce::Result::ok();
}

//==============================================================================
TagList::TagList (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description)
{
    ComponentStyleProperties::setInlineStyle (*this, "display:flex;width:100%;height:auto;flex-wrap:wrap;");
    changeClass (simple_css::Selector (".tag-list"), true);
    setSize (w, 0);
}

TagList::~TagList()
{
    for (auto* b : buttons)
        removeFlexItem (*b);
}

void TagList::postInit()
{
    init();

    for (auto* b : buttons)
        removeFlexItem (*b);

    buttons.clear();

    const auto selected = stateObject.getProperty (id, juce::Array<juce::var>());

    for (const auto& tag : getItemsAsStringArray())
    {
        auto* b = buttons.add (new juce::TextButton (tag));
        b->setClickingTogglesState (true);
        b->setToggleState (selected.isArray() && selected.getArray()->contains (tag), juce::dontSendNotification);
        ComponentStyleProperties::writeSelectorsToProperties (*b, { ".tag-button" });
        b->addListener (this);
        addFlexItem (*b);
    }

    rebuildLayout();
}

juce::Array<std::pair<juce::Identifier, juce::var>> TagList::getDefaultProperties() const
{
    return { { PropertyId::Text, "### funkyNode" } };
}

void TagList::buttonClicked (juce::Button*)
{
    juce::Array<juce::var> ticked;

    for (auto* b : buttons)
        if (b->getToggleState())
            ticked.add (b->getButtonText());

    writeState (ticked);
    callOnValueChange ("click");
}

//==============================================================================
Choice::Choice (Dialog& d, int w, const juce::var& description)
    : LabelledComponent (d, w, description, new SubmenuComboBox())
{
    if (description.hasProperty (PropertyId::ValueMode))
        valueMode = getValueModeNames().indexOf (description[PropertyId::ValueMode].toString());

    LabelledComponent::loadFromInfoObject (description);
    getComboBox().clear (juce::dontSendNotification);
    getComboBox().addItemList (getItemsAsStringArray(), 1);

    custom = (bool) description[PropertyId::Custom];
    static_cast<SubmenuComboBox&> (getComboBox()).setUseCustomPopup (custom);

    GlobalOrvoLookAndFeel::setDefaultColours (getComboBox());
    getComboBox().onChange = [this]
    {
        writeValue();
        callOnValueChange ("change");
    };

    setSize (w, 32);
    resized();
}

juce::Result Choice::loadFromInfoObject (const juce::var& description)
{
    auto r = LabelledComponent::loadFromInfoObject (description);
    auto& combo = static_cast<SubmenuComboBox&> (getComboBox());
    combo.clear (juce::dontSendNotification);
    combo.addItemList (getItemsAsStringArray(), 1);

    if (custom)
        combo.rebuildPopupMenu();

    return r;
}

void Choice::postInit()
{
    LabelledComponent::postInit();
    auto& combo = static_cast<SubmenuComboBox&> (getComboBox());
    const auto v = stateObject.getProperty (id, {});
    combo.setTextWhenNothingSelected (infoObject[PropertyId::EmptyText].toString());

    switch (v.isVoid() ? -1 : valueMode)
    {
        case 0:
        {
            const auto text = v.toString();
            const auto items = getItemsAsStringArray();
            const auto index = items.indexOf (text);

            if (index >= 0)
                combo.setSelectedItemIndex (index, juce::dontSendNotification);
            else if (text.isNotEmpty())
                combo.setText (text, juce::dontSendNotification);

            break;
        }
        case 1: combo.setSelectedItemIndex ((int) v, juce::dontSendNotification); break;
        case 2: combo.setSelectedId ((int) v, juce::dontSendNotification); break;
        default: break;
    }

    combo.updateSubmenuTicks();
}

void Choice::writeValue()
{
    auto& combo = getComboBox();

    switch (valueMode)
    {
        case 0: writeState (combo.getText()); break;
        case 1: writeState (combo.getSelectedItemIndex()); break;
        case 2: writeState (combo.getSelectedId()); break;
        default: break;
    }
}

juce::Array<std::pair<juce::Identifier, juce::var>> Choice::getDefaultProperties() const
{
    juce::Array<std::pair<juce::Identifier, juce::var>> defaults;
    defaults.add ({ PropertyId::Text, "Label" });
    defaults.add ({ PropertyId::ID, "choiceId" });
    defaults.add ({ PropertyId::Help, "" });
    defaults.add ({ PropertyId::Items, juce::Array<juce::var> { juce::var ("Option 1"), juce::var ("Option 2") } });
    return defaults;
}

juce::Result Choice::checkGlobalState (const juce::var&)
{
    writeValue();
    return juce::Result::ok();
}

} // namespace orvo::multipage::factory
