#pragma once

#include "scripting/components/Content.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A text-input request that a script makes through "Content.showModalTextInput": the
    description object ("parentComponent", "x", "y", "width", "height", "text", "bgColour",
    "textColour", "fontName", "fontStyle", "fontSize") and the function that receives
    (confirmed, text) when the editor closes.

    The interface view that hears the request shows it once over the named component; the
    return key closes it with true, escape and the loss of focus with false. Message thread.
*/
class TextInputData  : public ScriptingApi::Content::TextInputDataBase,
                       private juce::TextEditor::Listener
{
public:
    TextInputData (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::var& properties, const juce::var& callback);
    ~TextInputData() override;

    /** Adds the editor to the parent, once per request. */
    void show (juce::Component* parentComponent) override;

    /** Closes the editor and hands (confirmed, text) to the script; only the first call does. */
    void finish (bool confirmed);

    juce::TextEditor* getEditor() const noexcept            { return editor.get(); }

private:
    void textEditorReturnKeyPressed (juce::TextEditor&) override    { finish (true); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override    { finish (false); }
    void textEditorFocusLost (juce::TextEditor&) override           { finish (false); }

    std::unique_ptr<juce::TextEditor> editor;
    juce::Justification justification { juce::Justification::centred };
    juce::var properties;
    WeakCallbackHolder callback;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputData)
};

} // namespace orvo
