// Feeds arbitrary bytes to the script code editor as the text of a script: binary data, invalid
// UTF-8, unbalanced braces and quotes, very long lines. The first byte picks where the caret
// stands. The editor looks up namespaces, indentation and tokens there, types brackets, braces
// and returns, toggles comments and inserts a completion; the declaration helpers and the
// comment measure read the text. Every caret and range must stay inside the document.
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzCorpus.h"
#include "script_editor/JavascriptCodeEditor.h"
#include "script_editor/ScriptTextHelpers.h"

#include <cstddef>
#include <cstdint>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    void checkInside (juce::CodeDocument& doc, juce::Range<int> r)
    {
        check (r.getStart() >= 0 && r.getEnd() <= doc.getNumCharacters());
    }

    void checkCaret (orvo::JavascriptCodeEditor& editor)
    {
        const auto p = editor.getCaretPos().getPosition();
        check (p >= 0 && p <= editor.getDocument().getNumCharacters());
        checkInside (editor.getDocument(), editor.getHighlightedRegion());
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (40, FuzzCorpus::fromText ("// top\nnamespace Tools\n{\n\tconst var x = Tools.s(1, 2);\n\tif (x)\n}\n")),
        FuzzCorpus::withChoice (7, FuzzCorpus::fromText ("const var Knob1 = Content.addKnob(\"Knob1\", 10, 20);\n//! Setup ==\n")),
        FuzzCorpus::withChoice (3, FuzzCorpus::fromText ("  /* open\n// [JSON a]\n{\"x\" : [1, 2]}\n// [/JSON a]\n\"'{{")),
        FuzzCorpus::withChoice (200, juce::MemoryBlock ("\xff\xfe\x00{\xc3\x28\"\n}\r(", 11)),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto choice = (int) data[0];
    const auto text = orvo::JsonReader::textFromBytes (data + 1, size - 1);

    juce::CodeDocument doc;
    doc.replaceAllContent (text);
    doc.clearUndoHistory();

    // The helpers read the whole text.
    juce::ignoreUnused (orvo::ScriptTextHelpers::getLeadingCommentLength (text));
    check (orvo::ScriptTextHelpers::getDeclarationEnd (doc, "x").getPosition() <= doc.getNumCharacters());
    juce::ignoreUnused (orvo::ScriptTextHelpers::isDeclaredByFunctionCall (doc, "Knob1"),
                        orvo::ScriptTextHelpers::createDuplicateDeclaration (doc, "Knob1", "Knob2", 1, 2));

    for (int i = 0; i < juce::jmin (doc.getNumLines(), 64); ++i)
        juce::ignoreUnused (orvo::JavascriptCodeEditor::getBraceBalance (doc.getLine (i)));

    checkInside (doc, orvo::JavascriptCodeEditor::getJsonRegionRange (doc, "a"));

    orvo::JavascriptCodeEditor editor (doc, nullptr, nullptr, "onInit");
    editor.setSize (400, 300);

    const auto caretAt = doc.getNumCharacters() > 0 ? (choice * 7919) % (doc.getNumCharacters() + 1) : 0;
    editor.moveCaretTo (juce::CodeDocument::Position (doc, caretAt), false);

    juce::ignoreUnused (editor.getNamespaceAt (editor.getCaretPos()));
    checkInside (doc, editor.getCurrentTokenRange());

    juce::String blockIndent, lineIndent;
    juce::ignoreUnused (editor.getBlockIndentation (editor.getCaretPos(), "\t", blockIndent, lineIndent));

    // Typing: brackets, quotes, braces, returns and deletions, then the line and comment keys.
    const juce::KeyPress keys[] = {
        juce::KeyPress ('(', 0, '('), juce::KeyPress (')', 0, ')'), juce::KeyPress ('"', 0, '"'),
        juce::KeyPress ('{', 0, '{'), juce::KeyPress (juce::KeyPress::returnKey),
        juce::KeyPress ('}', 0, '}'), juce::KeyPress (juce::KeyPress::backspaceKey),
        juce::KeyPress (juce::KeyPress::F4Key),
        juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0),
    };

    for (int i = 0; i < 6; ++i)
    {
        editor.keyPressed (keys[(choice + i * 5) % juce::numElementsInArray (keys)]);
        checkCaret (editor);
    }

    editor.setHighlightedRegion ({ 0, doc.getNumCharacters() });
    editor.keyPressed (juce::KeyPress (55, juce::ModifierKeys::shiftModifier, '/'));
    checkCaret (editor);

    // Several equal words typed at once.
    editor.setHighlightedRegion ({ 0, juce::jmin (3, doc.getNumCharacters()) });

    for (int i = 0; i < 3; ++i)
        editor.keyPressed (juce::KeyPress ('D', juce::ModifierKeys::commandModifier, 0));

    editor.keyPressed (juce::KeyPress ('z', 0, 'z'));
    editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));

    for (auto r : editor.multiEditRanges)
        checkInside (doc, r);

    editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    editor.closeAutoCompletePopup ("Tools.scale(a, b)");
    checkCaret (editor);

    juce::PopupMenu menu;
    editor.addPopupMenuItems (menu, nullptr);

    juce::Image image (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    return 0;
}
