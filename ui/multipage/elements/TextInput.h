#pragma once

#include "engine/foundation/ui/TextEditorWithAutocompleteComponent.h"
#include "ui/multipage/elements/LabelledComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace orvo::multipage::factory
{

/** A single- or multi-line text field with suggestions. Every edit writes the state; a pause
    in typing fires "change" (with CallOnTyping) and Return fires "submit". With ParseArray the
    text is stored as the array of its comma-separated items.
*/
class TextInput  : public LabelledComponent,
                   public TextEditorWithAutocompleteComponent
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("TextInput"); return id; }

    /** A text editor that can let the up and down keys pass to its key listeners. */
    class Editor  : public juce::TextEditor
    {
    public:
        Editor()   : juce::TextEditor ({}, 0) {}

        bool keyPressed (const juce::KeyPress& key) override;

        bool consumeUpDown = false;
    };

    TextInput (Dialog& rootDialog, int width, const juce::var& description);
    ~TextInput() override;

    juce::Result loadFromInfoObject (const juce::var& description) override;
    void postInit() override;
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    juce::Result checkGlobalState (const juce::var& globalState) override;

    juce::TextEditor* getTextEditor() override   { return &editor(); }
    juce::Identifier getIdForAutocomplete() const override   { return id; }

    void timerCallback() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    Editor& editor() const noexcept   { return static_cast<Editor&> (*component); }
    const juce::StringArray& getSuggestions() const noexcept   { return items; }
    bool isDynamic() const noexcept   { return useDynamicAutocomplete; }

    static constexpr int minimumMultilineHeight = 80;

private:
    void writeText();

    juce::String emptyText;
    bool parseArray = false;
    bool callOnTyping = false;
    AutocompleteNavigator navigator { *this };
};

//==============================================================================
/** A code field: it stores its text, then refuses the page with "not implemented". */
class CodeEditor  : public LabelledComponent
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("CodeEditor"); return id; }

    /** Holds the document and its language; it draws nothing. */
    struct EditorType  : public juce::Component
    {
        explicit EditorType (const juce::String& s)   : syntax (s) {}

        juce::String syntax;
        juce::CodeDocument document;
    };

    CodeEditor (Dialog& rootDialog, int width, const juce::var& description);

    void postInit() override;
    juce::Result checkGlobalState (const juce::var& globalState) override;

    EditorType& getEditor() const noexcept   { return static_cast<EditorType&> (*component); }
};

} // namespace orvo::multipage::factory
