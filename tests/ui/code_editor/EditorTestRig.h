#pragma once

#include "ui/code_editor/editor/TextEditor.h"
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"
#include "tests/support/MessageLoop.h"

namespace juce
{
    /** Lets failing expectations print texts rather than pointers. */
    inline void PrintTo (const juce::String& s, std::ostream* os) { *os << "\"" << s.replace ("\n", "\\n").replace ("\t", "\\t").toStdString() << "\""; }
}

namespace mcl::testing
{

/** A script language as the editor sees it: JUCE's C++ tokeniser and the default folds. */
struct ScriptLanguage  : public LanguageManager
{
    juce::CodeTokeniser* createTokeniser() override         { return new juce::CPlusPlusCodeTokeniser(); }
    juce::Identifier getLanguageId() const override          { return "script"; }
    void formatRangeTitle (juce::String& s) override         { s = s.trim(); }
    void addTokenProviders (TokenCollection*) override       {}
};

/** A window owning the key mappings, with one editor on a document over a code document. */
struct EditorRig  : public juce::Component,
                    public orvo::TopLevelWindowWithKeyMappings
{
    explicit EditorRig (const juce::String& text, int width = 800, int height = 600)
    {
        code.replaceAllContent (text);
        code.clearUndoHistory();
        doc = std::make_unique<TextDocument> (code);
        editor = std::make_unique<TextEditor> (*doc);
        addAndMakeVisible (*editor);
        setSize (width, height);
        editor->setBounds (getLocalBounds());
        TextEditor::registerKeyCommands (editor.get());
    }

    ~EditorRig() override
    {
        editor.reset();
        doc.reset();
    }

    juce::File getKeyPressSettingFile() const override { return {}; }

    /** Types the text key by key, as a keyboard would send it. */
    void type (const juce::String& text)
    {
        for (auto c : text)
        {
            if (c == '\n')
                press (juce::KeyPress::returnKey);
            else
                editor->keyPressed (juce::KeyPress ((int) c, 0, c));
        }
    }

    bool press (int keyCode, juce::ModifierKeys mods = {}, juce::juce_wchar c = 0)
    {
        return editor->keyPressed (juce::KeyPress (keyCode, mods, c));
    }

    juce::String text() const { return code.getAllContent(); }

    /** Undoes everything the code document's undo manager holds, transaction by transaction. */
    void undoAll()
    {
        while (code.getUndoManager().canUndo())
            code.getUndoManager().undo();
    }

    /** A mouse event on the editor at a point in its coordinates. */
    juce::MouseEvent mouseAt (juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1, juce::Point<float> downAt = {}) const
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, p, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 editor.get(), editor.get(), now, downAt.isOrigin() ? p : downAt, now, clicks, ! downAt.isOrigin());
    }

    /** A point in the left quarter of the character cell at a text position (a click nearer
        the cell's right half lands after the character), in editor coordinates.
    */
    juce::Point<float> pointOf (juce::Point<int> pos) const
    {
        auto b = doc->getCharacterBounds (pos);
        return juce::Point<float> (b.getX() + b.getWidth() * 0.25f, b.getCentreY()).transformedBy (editor->getViewTransform());
    }

    juce::CodeDocument code;
    std::unique_ptr<TextDocument> doc;
    std::unique_ptr<TextEditor> editor;
};

} // namespace mcl::testing
