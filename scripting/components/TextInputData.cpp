/*
 * Carries one text request from a script's description object to an on-screen editor and the
 * answer back to a script function. show() builds the editor from the stored properties, and the
 * editor's listener callbacks all end in finish(), which takes the editor down and reports. The
 * shown and finished flags let each step happen once, so an object serves a single request.
 */
#include "scripting/components/TextInputData.h"

#include "scripting/api/ScriptValueConversion.h"

namespace orvo
{

namespace TextInputDataHelpers
{
    // The fallback is ARGB: 0x88000000 is black at an alpha of 136 out of 255.
    juce::Colour colourOf (const juce::var& properties, const char* id, juce::uint32 fallback)
    {
        const auto* o = properties.getDynamicObject();

        if (o == nullptr || ! o->hasProperty (id))
            return juce::Colour (fallback);

        return juce::Colour (ScriptValueConversion::toColour (o->getProperty (id)));
    }

    // Presence decides, not content: a property set to an empty string is returned as it is,
    // without the fallback.
    juce::var propertyOr (const juce::var& properties, const char* id, const juce::var& fallback)
    {
        if (auto* o = properties.getDynamicObject(); o != nullptr && o->hasProperty (id))
            return o->getProperty (id);

        return fallback;
    }
}

using namespace TextInputDataHelpers;

//==============================================================================
ScriptingApi::Content::TextInputDataBase::TextInputDataBase (const juce::String& parentId)
    : parentComponentId (parentId)
{
}

//==============================================================================
TextInputData::TextInputData (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::var& p, const juce::var& f)
    : TextInputDataBase (propertyOr (p, "parentComponent", "").toString()),
      properties (p),
      callback (owner, engine, f, 2)
{
    callback.refreshFunction();
}

// An editor is left here only when finish() has not released it. Leaving its listener list first
// keeps its deletion from calling back into an object that is being destroyed.
TextInputData::~TextInputData()
{
    if (editor != nullptr)
        editor->removeListener (this);
}

void TextInputData::show (juce::Component* parentComponent)
{
    // A null parent returns before the flag is set, so a later call with a real parent can still
    // show the editor.
    if (shown || parentComponent == nullptr)
        return;

    shown = true;

    editor = std::make_unique<juce::TextEditor>();
    editor->addListener (this);
    parentComponent->addAndMakeVisible (*editor);

    auto x = (int) propertyOr (properties, "x", 0);
    auto y = (int) propertyOr (properties, "y", 0);
    auto w = (int) propertyOr (properties, "width", 0);
    auto h = (int) propertyOr (properties, "height", 0);

    // Width and height are replaced together: a width of 200 without a height gives the parent's
    // full width and a height of 20. The position still applies.
    if (w <= 0 || h <= 0)
    {
        w = parentComponent->getWidth();
        h = 20;
    }

    editor->setBounds (x, y, w, h);

    const auto textColour = colourOf (properties, "textColour", 0xaaffffff);
    editor->setColour (juce::TextEditor::backgroundColourId, colourOf (properties, "bgColour", 0x88000000));
    editor->setColour (juce::TextEditor::textColourId, textColour);
    editor->setColour (juce::CaretComponent::caretColourId, textColour);
    editor->setColour (juce::TextEditor::highlightColourId, textColour.withAlpha (0.5f));
    editor->setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    const auto fontName = propertyOr (properties, "fontName", "").toString();
    const auto fontSize = (float) (double) propertyOr (properties, "fontSize", 13.0);

    // Size and style count only together with a font name; without one the editor uses this
    // default font.
    juce::Font font (14.0f);

    if (fontName.isNotEmpty())
        font = juce::Font (fontName, propertyOr (properties, "fontStyle", "plain").toString(), fontSize);

    editor->setFont (font);
    editor->setBorder ({});
    editor->setJustification (justification);
    // The text is set before it is selected, so that the first key typed replaces it. Focus comes
    // last, once the editor is visible and filled.
    editor->setText (propertyOr (properties, "text", "").toString(), juce::dontSendNotification);
    editor->selectAll();
    editor->grabKeyboardFocus();
}

void TextInputData::finish (bool confirmed)
{
    if (finished)
        return;

    // Set before the editor is touched: removing a focused editor can make it lose focus, and that
    // must not report a second time with false.
    finished = true;

    juce::String text;

    if (editor != nullptr)
    {
        // The text must be read before release() below empties the pointer. The released editor
        // goes into a shared_ptr because callAsync() stores its function in a copyable
        // std::function, which a captured unique_ptr would not allow.
        text = editor->getText();
        editor->removeListener (this);

        if (auto* p = editor->getParentComponent())
            p->removeChildComponent (editor.get());

        // The editor may be the one calling us: delete it after its callback has returned.
        juce::MessageManager::callAsync ([e = std::shared_ptr<juce::TextEditor> (editor.release())] {});
    }

    // The typed text is passed on a cancel too, so the script has to check the first argument. If
    // no editor was ever shown, the text is empty.
    if (callback.isCallable())
        callback.call ({ confirmed, text });

    properties = juce::var();
}

} // namespace orvo
