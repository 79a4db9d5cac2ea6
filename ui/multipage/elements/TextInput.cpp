#include "ui/multipage/elements/TextInput.h"

#include "engine/foundation/variant/IntFromVar.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

namespace orvo::multipage::factory
{

using simple_css::ComponentStyleProperties;

bool TextInput::Editor::keyPressed (const juce::KeyPress& key)
{
    if (! consumeUpDown && (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::downKey)))
        return false;

    return juce::TextEditor::keyPressed (key);
}

TextInput::TextInput (Dialog& d, int w, const juce::var& description)
    : LabelledComponent (d, w, description, new Editor())
{
    numVisibleRows = 4;
    editor().addListener (this);
    editor().addKeyListener (&navigator);

    parseArray = (bool) description[PropertyId::ParseArray];
    GlobalOrvoLookAndFeel::setTextEditorColours (editor());

    if (description.hasProperty (PropertyId::EmptyText))
    {
        emptyText = description[PropertyId::EmptyText].toString();
        editor().setTextToShowWhenEmpty (emptyText, editor().findColour (juce::TextEditor::textColourId).withAlpha (0.5f));
    }

    setWantsKeyboardFocus (false);
    editor().setSelectAllWhenFocused (false);
    editor().setTabKeyUsedAsCharacter (false);

    if (auto* cssRoot = dynamic_cast<simple_css::CSSRootComponent*> (&d))
        cssRoot->stateWatcher.registerComponent (&editor());

    loadFromInfoObject (description);

    const auto height = IntFromVar::clamped (description.getProperty (PropertyId::Height, minimumMultilineHeight), minimumMultilineHeight);

    if (editor().isMultiLine())
        ComponentStyleProperties::appendInlineStyle (editor(), "height:" + juce::String (height) + "px;");
    else
        resized();

    setSize (w, 0);
}

TextInput::~TextInput()
{
    stopTimer();
    editor().removeListener (this);
    editor().removeKeyListener (&navigator);
}

juce::Result TextInput::loadFromInfoObject (const juce::var& description)
{
    auto r = LabelledComponent::loadFromInfoObject (description);

    if ((bool) description[PropertyId::Multiline])
    {
        editor().setReturnKeyStartsNewLine (true);
        editor().setMultiLine (true, true);
        editor().setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
        editor().setTabKeyUsedAsCharacter (true);
        editor().consumeUpDown = true;
    }

    if (description.hasProperty (PropertyId::Items))
    {
        useDynamicAutocomplete = description[PropertyId::Items].toString() == "{DYNAMIC}";

        if (! useDynamicAutocomplete)
            items = getItemsAsStringArray();
    }

    return r;
}

void TextInput::postInit()
{
    LabelledComponent::postInit();
    callOnTyping = (bool) infoObject[PropertyId::CallOnTyping];

    if (editor().isMultiLine())
    {
        const auto h = juce::jmax (IntFromVar::clamped (infoObject.getProperty (PropertyId::Height, minimumMultilineHeight), minimumMultilineHeight), minimumMultilineHeight);
        setElementInlineStyle ("height:" + juce::String (h) + "px;");

        auto editorStyle = editor().getProperties()["inline-style"].toString().trim() + "vertical-align:top;";
        editorStyle << ((bool) infoObject[PropertyId::NoLabel] ? "height:" + juce::String (h) + "px;" : juce::String ("height:100%;"));
        editor().getProperties().set ("inline-style", editorStyle);
        ComponentStyleProperties::invalidateCache (editor());
    }
    else
    {
        editor().setFont (rootDialog.getStyleData().font);
    }

    const auto v = stateObject.getProperty (id, "");
    juce::String text;

    if (parseArray && v.isArray())
    {
        juce::StringArray parts;

        for (const auto& item : *v.getArray())
            parts.add (item.toString());

        text = parts.joinIntoString (", ");
    }
    else
    {
        text = v.toString();

        if (text.startsWith ("${"))
            if (auto* s = rootDialog.getState())
                text = s->loadText (text, true);
    }

    editor().setText (text, true);

    const auto headline = rootDialog.getStyleData().headlineColour;
    editor().setColour (juce::TextEditor::focusedOutlineColourId, headline);
    editor().setColour (juce::CaretComponent::caretColourId, headline);
    editor().setColour (juce::TextEditor::highlightColourId, headline);

    if ((bool) infoObject[PropertyId::Autofocus])
    {
        editor().selectAll();

        // Only a component on the screen can take the focus.
        if (editor().isShowing())
            editor().grabKeyboardFocus();
    }

    editor().repaint();
}

juce::Array<std::pair<juce::Identifier, juce::var>> TextInput::getDefaultProperties() const
{
    juce::Array<juce::var> suggestions { juce::var ("Autocomplete 1"), juce::var ("Autocomplete 2") };

    juce::Array<std::pair<juce::Identifier, juce::var>> defaults;
    defaults.add ({ PropertyId::Text, "Label" });
    defaults.add ({ PropertyId::ID, "textId" });
    defaults.add ({ PropertyId::Help, "" });
    defaults.add ({ PropertyId::Required, false });
    defaults.add ({ PropertyId::Multiline, false });
    defaults.add ({ PropertyId::Items, suggestions });
    return defaults;
}

void TextInput::writeText()
{
    const auto text = editor().getText();

    if (parseArray)
    {
        juce::Array<juce::var> parts;

        for (const auto& p : juce::StringArray::fromTokens (text, ",", ""))
            parts.add (p.trim());

        writeState (parts);
    }
    else
    {
        writeState (text);
    }
}

void TextInput::textEditorTextChanged (juce::TextEditor&)
{
    writeText();
    startTimer (typingPauseMs);
}

void TextInput::timerCallback()
{
    if (callOnTyping)
        callOnValueChange ("change");

    if (editor().hasKeyboardFocus (false))
        showAutocomplete (editor().getText());

    stopTimer();
}

void TextInput::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (auto* popup = getCurrentAutocomplete())
        popup->applySelection();

    dismissAutocomplete();
    if (rootDialog.isShowing())
        rootDialog.grabKeyboardFocus();
    callOnValueChange ("submit");
}

juce::Result TextInput::checkGlobalState (const juce::var&)
{
    if (required && editor().isEmpty())
        return juce::Result::fail (label + " must not be empty");

    writeText();
    return juce::Result::ok();
}

//==============================================================================
CodeEditor::CodeEditor (Dialog& d, int w, const juce::var& description)
    : LabelledComponent (d, w, description, new EditorType (description[PropertyId::Syntax].toString()))
{
    getEditor().getProperties().set ("inline-style", "height: 360px;");
    ComponentStyleProperties::invalidateCache (getEditor());
    setSize (w, 360);
}

void CodeEditor::postInit()
{
    LabelledComponent::postInit();
    getEditor().document.replaceAllContent (getValueFromGlobalState ("").toString());
    getEditor().syntax = infoObject[PropertyId::Syntax].toString();
}

juce::Result CodeEditor::checkGlobalState (const juce::var&)
{
    writeState (getEditor().document.getAllContent());
    return juce::Result::fail ("not implemented");
}

} // namespace orvo::multipage::factory
