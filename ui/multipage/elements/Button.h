#pragma once

#include "ui/multipage/elements/LabelledComponent.h"

namespace orvo::multipage::factory
{

/** A tick box, text button or icon button. Buttons with one ID on a page form a radio group
    that stores the index of the ticked one; a Trigger button stores true and performs the
    first action with its ID.
*/
class Button  : public juce::Button::Listener,
                public LabelledComponent
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Button"); return id; }

    /** Makes the icon from the description's Icon text (path data, or a text asset holding it). */
    struct IconFactory  : public PathFactory
    {
        IconFactory (Dialog* d, const juce::var& info)   : rootDialog (d), description (info) {}

        juce::Path createPath (const juce::String& name) override;

        /** The dashed square with a cross that stands in for an empty icon, encoded. */
        static juce::String getPlaceholderIcon();

        Dialog* rootDialog = nullptr;
        juce::var description;
    };

    Button (Dialog& rootDialog, int width, const juce::var& description);
    ~Button() override;

    juce::Result loadFromInfoObject (const juce::var& description) override;
    void postInit() override;
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    juce::Result checkGlobalState (const juce::var& globalState) override;

    void buttonClicked (juce::Button* b) override;
    void buttonStateChanged (juce::Button*) override {}

    juce::String getButtonType() const;
    juce::Button& getButton() const noexcept   { return static_cast<juce::Button&> (*component); }
    int getGroupIndex() const noexcept   { return groupIndex; }
    int getNumGroupButtons() const noexcept   { return groupButtons.size(); }

private:
    bool trigger = false;
    juce::Array<juce::Component::SafePointer<juce::Button>> groupButtons;
    int groupIndex = -1;
    bool requiredTickState = false;
    std::unique_ptr<IconFactory> iconFactory;
};

//==============================================================================
/** A wrapping row of toggle buttons; the state holds the texts of the ticked ones in order. */
class TagList  : public Dialog::PageBase,
                 public juce::Button::Listener
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("TagList"); return id; }

    TagList (Dialog& rootDialog, int width, const juce::var& description);
    ~TagList() override;

    void postInit() override;
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }
    void buttonClicked (juce::Button*) override;

    int getNumTags() const noexcept   { return buttons.size(); }
    juce::TextButton* getTag (int index) const   { return buttons[index]; }

private:
    juce::OwnedArray<juce::TextButton> buttons;
};

//==============================================================================
/** A drop-down list that stores the chosen text, index or id. */
class Choice  : public LabelledComponent
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Choice"); return id; }

    Choice (Dialog& rootDialog, int width, const juce::var& description);

    juce::Result loadFromInfoObject (const juce::var& description) override;
    void postInit() override;
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    juce::Result checkGlobalState (const juce::var& globalState) override;

    juce::ComboBox& getComboBox() const noexcept   { return static_cast<juce::ComboBox&> (*component); }

    static juce::StringArray getValueModeNames()   { return { "Text", "Index", "ID" }; }

private:
    void writeValue();

    int valueMode = 0;
    bool custom = false;
};

} // namespace orvo::multipage::factory
