#include "scripting/processors/wrappers/LabelWrapper.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/controls/panels/MultilineLabel.h"

#include <cmath>

namespace orvo::ScriptCreatedComponentWrappers
{

namespace
{
    constexpr float defaultFontSize = 13.0f;

    juce::Justification justificationFromName (const juce::String& name)
    {
        struct Entry { const char* name; int flags; };

        static constexpr Entry entries[] = {
            { "left",           juce::Justification::left },
            { "right",          juce::Justification::right },
            { "horizontallyCentred", juce::Justification::horizontallyCentred },
            { "top",            juce::Justification::top },
            { "bottom",         juce::Justification::bottom },
            { "verticallyCentred", juce::Justification::verticallyCentred },
            { "horizontallyJustified", juce::Justification::horizontallyJustified },
            { "centred",        juce::Justification::centred },
            { "centredLeft",    juce::Justification::centredLeft },
            { "centredRight",   juce::Justification::centredRight },
            { "centredTop",     juce::Justification::centredTop },
            { "centredBottom",  juce::Justification::centredBottom },
            { "topLeft",        juce::Justification::topLeft },
            { "topRight",       juce::Justification::topRight },
            { "bottomLeft",     juce::Justification::bottomLeft },
            { "bottomRight",    juce::Justification::bottomRight }
        };

        for (const auto& e : entries)
            if (name == e.name)
                return juce::Justification (e.flags);

        return juce::Justification::centred;
    }
}

//==============================================================================
LabelWrapper::ValueChecker::ValueChecker (LabelWrapper& p, juce::TextEditor* e)
    : parent (p), editor (e)
{
    if (e != nullptr)
        lastText = e->getText();

    startTimer (intervalMs);
}

void LabelWrapper::ValueChecker::timerCallback()
{
    auto* e = editor.getComponent();

    if (e == nullptr)
        return;

    const auto text = e->getText();

    if (text == lastText)
        return;

    lastText = text;
    parent.reportText (text);
}

//==============================================================================
LabelWrapper::LabelWrapper (ScriptContentComponent* contentComponent, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    auto* l = new MultilineLabel (getScriptComponent()->getName().toString());
    realComponent.reset (l);
    l->addListener (this);

    applyInitialProperties();

    if (textWatcher == nullptr)
        l->setText (getScriptComponent()->getValue().toString(), juce::dontSendNotification);
}

LabelWrapper::~LabelWrapper()
{
    textWatcher = nullptr;

    if (auto* l = getLabel())
        l->removeListener (this);
}

MultilineLabel* LabelWrapper::getLabel() const
{
    return dynamic_cast<MultilineLabel*> (realComponent.get());
}

juce::Font LabelWrapper::getFontFor (MainController* mc, const juce::String& name, const juce::String& style, float size)
{
    // A size that is no number would reach the text layout unchecked.
    if (! std::isfinite (size))
        size = defaultFontSize;

    if (name == "Oxygen" || name == "Default")
        return (style == "Bold" ? LatoFonts::getBold (14.0f) : LatoFonts::getRegular (13.0f)).withHeight (size);

    if (name == "Source Code Pro")
        return juce::Font ("Consolas", 14.0f, juce::Font::plain).withHeight (size);

    if (mc != nullptr)
        if (auto typeface = mc->getCustomTypeface (name))
            return juce::Font (typeface).withHeight (size);

    return juce::Font (name, style, size);
}

//==============================================================================
void LabelWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    if (propertyIndex < numSharedProperties)
        ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    auto* l = getLabel();

    if (l == nullptr)
        return;

    switch (propertyIndex)
    {
        case Properties::tooltip:          l->setTooltip (newValue.toString()); break;
        case Properties::bgColour:
        case Properties::itemColour:
        case Properties::itemColour2:
        case Properties::textColour:       updateColours(); break;
        case fontNameIndex:
        case fontSizeIndex:
        case fontStyleIndex:
        case alignmentIndex:        updateFont(); break;
        case editableIndex:         updateEditability(); break;
        case multilineIndex:        l->setMultiline ((bool) newValue); break;
        case updateEachKeyIndex:    reportEachKey = (bool) newValue; break;
        default:                    break;
    }
}

void LabelWrapper::updateFont()
{
    auto* l = getLabel();

    if (l == nullptr)
        return;

    auto* p = getContentComponent() != nullptr ? getContentComponent()->getProcessor() : nullptr;
    const auto style = getProperty (fontStyleIndex).toString();

    l->setFont (getFontFor (p != nullptr ? p->getMainController() : nullptr, getProperty (fontNameIndex).toString(),
                            style, (float) getProperty (fontSizeIndex)));
    l->setUsePasswordCharacter (style == "Password");
    l->repaint();

    const auto justification = justificationFromName (getProperty (alignmentIndex).toString());
    l->setJustificationType (justification);
    l->setEditorJustification (justification);
}

void LabelWrapper::updateEditability()
{
    auto* l = getLabel();

    if (l == nullptr)
        return;

    l->setText (getScriptComponent()->getValue().toString(), juce::dontSendNotification);

    const bool editable = (bool) getProperty (editableIndex);
    l->setInterceptsMouseClicks (editable, editable);
    l->setEditable (editable, false, false);
    l->setMultiline ((bool) getProperty (multilineIndex));
}

void LabelWrapper::updateColours()
{
    auto* l = getLabel();

    if (l == nullptr)
        return;

    const auto text = getColourFrom (getProperty (Properties::textColour));
    const auto bg = getColourFrom (getProperty (Properties::bgColour));
    const auto item = getColourFrom (getProperty (Properties::itemColour));

    l->setColour (juce::Label::textColourId, text);
    l->setColour (juce::Label::textWhenEditingColourId, text);
    l->setColour (juce::TextEditor::textColourId, text);
    l->setColour (juce::TextEditor::highlightColourId, text.contrasting (1.0f));
    l->setColour (juce::CaretComponent::caretColourId, text);
    l->setColour (juce::Label::backgroundColourId, bg);
    l->setColour (juce::Label::backgroundWhenEditingColourId, bg);
    l->setColour (juce::TextEditor::focusedOutlineColourId, item);
    l->setColour (juce::Label::outlineColourId, item);
}

void LabelWrapper::refreshComponent()
{
    if (auto* l = getLabel())
        l->setTooltip (getProperty (Properties::tooltip).toString());

    updateFont();
    updateColours();
    updateEditability();
}

void LabelWrapper::onValueChange (const juce::var& newValue)
{
    if (textWatcher == nullptr)
        if (auto* l = getLabel())
            l->setText (newValue.toString(), juce::dontSendNotification);
}

void LabelWrapper::grabFocusForScript()
{
    if (! (bool) getProperty (editableIndex))
        return;

    if (auto* l = getLabel())
    {
        l->showEditor();
        l->grabKeyboardFocus();
    }
}

//==============================================================================
void LabelWrapper::reportText (const juce::String& text)
{
    auto* sc = getScriptComponent();
    auto* contentComponent = getContentComponent();

    if (sc == nullptr || contentComponent == nullptr)
        return;

    sc->setValue (text);

    if (auto* owner = contentComponent->getScriptProcessor())
        owner->controlCallback (sc, text);
}

void LabelWrapper::labelTextChanged (juce::Label* l)
{
    reportText (l->getText());
}

void LabelWrapper::editorShown (juce::Label*, juce::TextEditor& editor)
{
    if (reportEachKey || getScriptComponent()->hasLiveKeyboardCallback())
        editor.addKeyListener (this);

    if (reportEachKey)
        textWatcher = std::make_unique<ValueChecker> (*this, &editor);
}

void LabelWrapper::editorHidden (juce::Label*, juce::TextEditor& editor)
{
    editor.removeKeyListener (this);
    textWatcher = nullptr;
}

} // namespace orvo::ScriptCreatedComponentWrappers
