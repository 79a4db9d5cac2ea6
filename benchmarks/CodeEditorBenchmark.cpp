// Times the code editor against a plain juce::CodeEditorComponent on the same text: typing into
// a 10,000-line script (one key press and one repaint of the whole view per key; the aim is
// below one 16 ms frame) and opening a 1 MB file (document, editor and first paint; the aim is
// below 200 ms). Also opens a file of 10^6 lines once, which must simply work.
#include "ui/code_editor/editor/TextEditor.h"

#include <chrono>
#include <iostream>

namespace
{
    struct ScriptLanguage  : public mcl::LanguageManager
    {
        juce::CodeTokeniser* createTokeniser() override          { return new juce::CPlusPlusCodeTokeniser(); }
        juce::Identifier getLanguageId() const override           { return "script"; }
        void formatRangeTitle (juce::String&) override            {}
        void addTokenProviders (mcl::TokenCollection*) override   {}
    };

    using Clock = std::chrono::steady_clock;

    double msSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    juce::String createScript (int numLines)
    {
        juce::String s;
        juce::Random r (7);
        int line = 0;

        while (line < numLines)
        {
            s << "function callback" << line << "(event, value)\n{\n";
            s << "\tvar x = Math.round(value * " << r.nextInt (100) << ".5); // scale it\n";
            s << "\tif (x > 10 && event.isNoteOn())\n\t{\n\t\tConsole.print(\"note \" + x);\n\t}\n";
            s << "\treturn [x, 0x" << juce::String::toHexString (r.nextInt (4096)) << ", \"text\"];\n}\n\n";
            line += 10;
        }

        return s;
    }

    constexpr int width = 1200, height = 900;

    struct Figures
    {
        double meanMs = 0.0, worstMs = 0.0;
    };

    template <typename KeyFunction, typename PaintFunction>
    Figures timeTyping (KeyFunction&& key, PaintFunction&& paint, const juce::String& keys)
    {
        Figures f;

        for (auto c : keys)
        {
            auto start = Clock::now();
            key (c);
            paint();
            auto ms = msSince (start);
            f.meanMs += ms;
            f.worstMs = juce::jmax (f.worstMs, ms);
        }

        f.meanMs /= (double) keys.length();
        return f;
    }

    void paintInto (juce::Component& c, juce::Image& image)
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String keys ("var value = Math.max(a, b); // typed text ");
    juce::Image image (juce::Image::ARGB, width, height, true);

    // Typing into a 10,000-line script.
    const auto script = createScript (10000);
    Figures mclTyping, juceTyping;

    {
        juce::CodeDocument code;
        code.replaceAllContent (script);
        mcl::TextDocument doc (code);
        mcl::TextEditor editor (doc);
        editor.setSize (width, height);
        editor.setLanguageManager (new ScriptLanguage());
        editor.setFirstLineOnScreen (5000);
        doc.setSelections ({ mcl::Selection (juce::Point<int> { 5003, 2 }) }, false);
        paintInto (editor, image);

        mclTyping = timeTyping ([&] (juce::juce_wchar c) { editor.keyPressed (juce::KeyPress ((int) c, 0, c)); },
                                [&] { paintInto (editor, image); }, keys);
    }

    {
        juce::CodeDocument code;
        code.replaceAllContent (script);
        juce::CPlusPlusCodeTokeniser tokeniser;
        juce::CodeEditorComponent editor (code, &tokeniser);
        editor.setSize (width, height);
        editor.scrollToLine (5000);
        editor.moveCaretTo (juce::CodeDocument::Position (code, 5003, 2), false);
        paintInto (editor, image);

        juceTyping = timeTyping ([&] (juce::juce_wchar c) { editor.insertTextAtCaret (juce::String::charToString (c)); },
                                 [&] { paintInto (editor, image); }, keys);
    }

    // Opening a 1 MB file.
    auto big = createScript (1);

    while (big.getNumBytesAsUTF8() < 1024 * 1024)
        big << createScript (1000);

    double mclOpen = 1.0e9, juceOpen = 1.0e9;

    for (int run = 0; run < 3; ++run)
    {
        auto start = Clock::now();
        juce::CodeDocument code;
        code.replaceAllContent (big);
        mcl::TextDocument doc (code);
        mcl::TextEditor editor (doc);
        editor.setSize (width, height);
        editor.setLanguageManager (new ScriptLanguage());
        paintInto (editor, image);
        mclOpen = juce::jmin (mclOpen, msSince (start));
    }

    for (int run = 0; run < 3; ++run)
    {
        auto start = Clock::now();
        juce::CodeDocument code;
        code.replaceAllContent (big);
        juce::CPlusPlusCodeTokeniser tokeniser;
        juce::CodeEditorComponent editor (code, &tokeniser);
        editor.setSize (width, height);
        paintInto (editor, image);
        juceOpen = juce::jmin (juceOpen, msSince (start));
    }

    // A file of 10^6 short lines.
    double millionOpen = 0.0;

    {
        auto lines = juce::String::repeatedString ("x = 1;\n", 1000000);
        auto start = Clock::now();
        juce::CodeDocument code;
        code.replaceAllContent (lines);
        mcl::TextDocument doc (code);
        mcl::TextEditor editor (doc);
        editor.setSize (width, height);
        editor.setLanguageManager (new ScriptLanguage());
        paintInto (editor, image);
        millionOpen = msSince (start);
    }

    std::cout << "typing into 10,000 lines, ms per key with repaint (mean / worst):\n"
              << "  mcl::TextEditor            " << mclTyping.meanMs << " / " << mclTyping.worstMs << "\n"
              << "  juce::CodeEditorComponent  " << juceTyping.meanMs << " / " << juceTyping.worstMs << "\n"
              << "  ratio (mean)               " << mclTyping.meanMs / juce::jmax (1.0e-9, juceTyping.meanMs) << "\n"
              << "opening " << big.getNumBytesAsUTF8() / 1024 << " KiB, ms (best of 3):\n"
              << "  mcl::TextEditor            " << mclOpen << "\n"
              << "  juce::CodeEditorComponent  " << juceOpen << "\n"
              << "  ratio                      " << mclOpen / juce::jmax (1.0e-9, juceOpen) << "\n"
              << "opening 10^6 lines with mcl::TextEditor, ms: " << millionOpen << "\n";

    return 0;
}
