// Feeds arbitrary bytes to the code editor as the text of an opened file: binary data, invalid
// UTF-8, very long lines and '\r'-only line ends. The document and its tokenisers must read it,
// the layout must keep one row per line through edits, and the editor must paint it. The
// bytes also drive a session at the keyboard: key presses, caret moves, selections, undo and
// redo, and a search whose matches are replaced, with the layout checked after every step.
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"
#include "fuzz/FuzzCorpus.h"
#include "ui/code_editor/editor/SearchBoxComponent.h"
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/code_editor/languages/FaustLanguageManager.h"
#include "ui/code_editor/languages/FaustLibraryTokenProvider.h"
#include "ui/code_editor/languages/MarkdownLanguageManager.h"
#include "ui/code_editor/languages/XmlLanguageManager.h"

#include <cstddef>
#include <cstdint>

namespace
{
    struct FuzzLanguage  : public mcl::LanguageManager
    {
        juce::CodeTokeniser* createTokeniser() override      { return new juce::CPlusPlusCodeTokeniser(); }
        juce::Identifier getLanguageId() const override       { return "fuzz"; }
        void formatRangeTitle (juce::String&) override        {}
        void addTokenProviders (mcl::TokenCollection*) override {}
    };

    /** The window the editor's named shortcuts (search, comment, select token) are looked up in. */
    struct KeyWindow  : public juce::Component,
                        public orvo::TopLevelWindowWithKeyMappings
    {
        juce::File getKeyPressSettingFile() const override { return {}; }
    };

    void check (bool condition)
    {
        if (! condition)
            __builtin_trap();
    }

    void checkLayout (mcl::TextDocument& doc, juce::CodeDocument& code)
    {
        check (doc.getLayout().size() == code.getNumLines());
    }

    mcl::LanguageManager* createLanguage (int index)
    {
        switch (index % 4)
        {
            case 1:  return new mcl::XmlLanguageManager();
            case 2:  return new mcl::MarkdownLanguageManager();
            case 3:  return new mcl::FaustLanguageManager();
            default: return new FuzzLanguage();
        }
    }

    /** Formats the first line of every fold range as the fold map titles it. */
    void formatTitles (mcl::LanguageManager& language, juce::CodeDocument& code, const mcl::FoldableLineRange::List& ranges)
    {
        for (auto* r : ranges)
        {
            auto title = code.getLine (r->getLineRange().getStart());
            language.formatRangeTitle (title);
            formatTitles (language, code, r->children);
        }
    }

    /** Every caret lies inside the document's text, or at the position after its last row. */
    void checkSelections (mcl::TextDocument& doc)
    {
        for (int i = 0; i < doc.getNumSelections(); ++i)
        {
            for (auto p : { doc.getSelection (i).cursor, doc.getSelection (i).anchor })
            {
                if (p == doc.getEnd())
                    continue;

                check (p.x >= 0 && p.x < juce::jmax (1, doc.getNumRows()));
                check (p.y >= 0 && p.y <= doc.getNumColumns (p.x));
            }
        }
    }

    /** The key presses a session uses: moves with and without Shift, Alt and the command key,
        editing keys, brackets, and the editor's own shortcuts (beautify is left out: it runs a
        program).
    */
    juce::KeyPress keyFor (std::uint8_t op, std::uint8_t arg)
    {
        using K = juce::KeyPress;
        using M = juce::ModifierKeys;
        static const int moves[] = { K::leftKey, K::rightKey, K::upKey, K::downKey, K::homeKey, K::endKey,
                                     K::pageUpKey, K::pageDownKey, K::deleteKey, K::backspaceKey, K::tabKey,
                                     K::returnKey, K::escapeKey };
        static const int mods[] = { 0, M::shiftModifier, M::altModifier, M::commandModifier,
                                    M::commandModifier | M::shiftModifier, M::commandModifier | M::altModifier,
                                    M::altModifier | M::shiftModifier };
        static const char commands[] = { 'a', 'd', 'l', 'z', 'f', 't', '#', 'e', '+', '-' };
        static const char typed[] = "abc xyz09_.;,\"'(){}[]<>/*\t";

        switch (op % 4)
        {
            case 0:
            case 1:  return K (moves[arg % std::size (moves)], mods[(arg / 16) % std::size (mods)], 0);
            case 2:  return K (commands[arg % std::size (commands)], M::commandModifier | ((arg & 0x80) != 0 ? M::shiftModifier : 0), 0);
            default: { auto c = (juce::juce_wchar) typed[arg % (std::size (typed) - 1)]; return K ((int) c, 0, c); }
        }
    }

    /** Reads every token of the document with a tokeniser, stepping over a character where a
        read does not move (as the editor's painting does); the walk must end.
    */
    void tokeniseAll (juce::CodeDocument& code, juce::CodeTokeniser& t)
    {
        juce::CodeDocument::Iterator it (code);
        auto steps = code.getNumCharacters() + 16;

        while (! it.isEOF())
        {
            check (--steps >= 0);
            auto before = it.getPosition();
            t.readNextToken (it);

            if (it.getPosition() == before)
                it.skip();
        }
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText ("function f(a, b)\n{\n\tvar x = \"s\";\n\t/* c\n */ return a + 1.5;\n}\n")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText ("a\rb\r\rc {\r}\r")),
        FuzzCorpus::withChoice (2, FuzzCorpus::fromText ("x = [1, 2, 3]; // a long line ")),
        FuzzCorpus::withChoice (3, FuzzCorpus::fromText ("<xml a=\"1\">\n<b/>\n</xml>")),
        FuzzCorpus::withChoice (0, juce::MemoryBlock ("\xff\xfe\x00\x01\xc3\x28\xe2\x82\n{\"\x80", 13)),
        // A fold title JUCE's XML parser never returns from.
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText ("<samplemap><?x?>t<b/>\n<c/>\n</samplemap>")),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto choice = data[0];
    auto text = orvo::JsonReader::textFromBytes (data + 1, size - 1);

    // Some inputs become one very long line, others '\r'-only line ends.
    if ((choice & 3) == 1)
        text = text.replace ("\n", "\r");
    else if ((choice & 3) == 2)
        text = juce::String::repeatedString (text.removeCharacters ("\r\n"), 1 + (choice >> 2) % 16);

    juce::CodeDocument code;
    code.replaceAllContent (text);
    code.clearUndoHistory();

    juce::CPlusPlusCodeTokeniser cpp;
    juce::XmlTokeniser xml;
    tokeniseAll (code, cpp);
    tokeniseAll (code, xml);

    mcl::TextDocument doc (code);
    checkLayout (doc, code);

    // Every language's tokeniser, fold scanner and fold titles read the text; one of them is
    // installed.
    for (int i = 0; i < 4; ++i)
    {
        std::unique_ptr<mcl::LanguageManager> language (createLanguage (i));
        std::unique_ptr<juce::CodeTokeniser> tokeniser (language->createTokeniser());
        tokeniseAll (code, *tokeniser);
        formatTitles (*language, code, language->createFoldRanges (code));
    }

    mcl::TextEditor editor (doc);
    editor.setSize (300, 200);
    editor.setLanguageManager (createLanguage (choice >> 3));

    // Diagnostics point anywhere: the text's own first line as a report, and a made-up one.
    editor.setErrorMessage (text.upToFirstOccurrenceOf ("\n", false, false).substring (0, 200));
    editor.addWarningMessage ("Line " + juce::String ((int) data[size / 2] - 8) + ", column "
                              + juce::String ((int) data[size - 1] - 8) + ": fuzz");

    // The Faust tokens match whatever is typed.
    {
        mcl::TokenCollection::List faust;
        mcl::FaustLibraryTokenProvider().addTokens (faust);
        auto input = text.substring (0, 12);

        for (int i = 0; i < faust.size(); i += 37)
            juce::ignoreUnused (faust[i]->matches (input, text.substring (12, 16), 0), faust[i]->getCodeToInsert (input),
                                faust[i]->getSelectionRangeAfterInsert (input));
    }

    if ((choice & 4) != 0)
        editor.setLineBreaksEnabled (false);

    juce::Image image (juce::Image::ARGB, 300, 200, true);

    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    // Edits at positions taken from the input: insertions and deletions of what is there.
    for (size_t i = 1; i + 2 < juce::jmin (size, (size_t) 64); i += 3)
    {
        const auto rows = juce::jmax (1, doc.getNumRows());
        const auto row = data[i] % rows;
        const auto column = data[i + 1] % (doc.getNumColumns (row) + 1);
        doc.setSelections ({ mcl::Selection (juce::Point<int> { row, column }) }, false);

        switch (data[i + 2] % 4)
        {
            case 0: editor.insert (juce::String::charToString ((juce::juce_wchar) (data[i + 2] | 0x20))); break;
            case 1: editor.insert ("\n"); break;
            case 2: editor.erase (mcl::TextDocument::Target::character, mcl::TextDocument::Direction::backwards); break;
            default: editor.erase (mcl::TextDocument::Target::word, mcl::TextDocument::Direction::forwards); break;
        }

        checkLayout (doc, code);
    }

    for (int r = 0; r < code.getNumLines(); ++r)
        check (doc.getLine (r) == code.getLine (r).removeCharacters ("\r\n"));

    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    // A session at the keyboard, driven by the bytes in pairs: presses, selections set by
    // the program, undo and redo, and a search whose matches are all replaced.
    {
        KeyWindow window;
        window.setSize (300, 200);
        window.addAndMakeVisible (editor);
        editor.setBounds (window.getLocalBounds());
        mcl::TextEditor::registerKeyCommands (&editor);

        for (size_t i = 1; i + 1 < juce::jmin (size, (size_t) 257); i += 2)
        {
            const auto op = data[i], arg = data[i + 1];

            switch (op % 16)
            {
                case 12:
                {
                    const auto rows = juce::jmax (1, doc.getNumRows());
                    const auto r0 = arg % rows, r1 = (op * 7 + arg) % rows;
                    doc.setSelections ({ mcl::Selection (r0, arg % (doc.getNumColumns (r0) + 1), r1, op % (doc.getNumColumns (r1) + 1)) }, (arg & 1) != 0);
                    break;
                }
                case 13: code.getUndoManager().undo(); break;
                case 14: code.getUndoManager().redo(); break;
                case 15:
                {
                    // Search for a piece of the text itself and replace every match.
                    mcl::SearchBoxComponent search (doc, 1.0f);
                    const auto start = (int) arg * 7 % juce::jmax (1, text.length());
                    search.search (text.substring (start, start + 1 + op % 3));
                    search.selectNextMatch ((arg & 1) != 0);
                    search.selectAllMatches();
                    checkSelections (doc);
                    editor.insert ((arg & 2) != 0 ? juce::String() : juce::String ("R\n"));
                    break;
                }
                default: editor.keyPressed (keyFor (op, arg)); break;
            }

            checkLayout (doc, code);
            checkSelections (doc);
        }

        {
            juce::Graphics g (image);
            window.paintEntireComponent (g, true);
        }

        editor.closeSearchBox();
        window.removeChildComponent (&editor);
    }

    while (code.getUndoManager().canUndo())
        code.getUndoManager().undo();

    // JUCE's code document joins a '\r' and a '\n' typed after it into one line break and does
    // not always restore such a pair when undoing, so the round trip is checked for texts
    // without '\r' only.
    if (! text.containsChar ('\r'))
        check (code.getAllContent() == text);

    checkLayout (doc, code);
    return 0;
}
