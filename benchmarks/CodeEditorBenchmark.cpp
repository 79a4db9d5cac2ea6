// Times the code editor against a plain juce::CodeEditorComponent on the same text: typing into
// a 10,000-line script (one key press and one repaint of the whole view per key; the aim is
// below one 16 ms frame, and no slower than the peer) and opening a 1 MB file (document, editor
// and first paint; the aim is below 200 ms and within twice the peer). The text editor alone and
// the full editor (with its maps) are timed. The resident memory of an opened 1 MB file is
// measured in a fresh process per editor (this program started again with "--open <editor>"),
// since freed memory stays with a process. Also opens a file of 10^6 lines once, which must
// simply work.
#include "ui/code_editor/full/FullEditor.h"

#include <chrono>
#include <iostream>
#include <memory>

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

    juce::String createBigScript()
    {
        auto big = createScript (1);

        while (big.getNumBytesAsUTF8() < 1024 * 1024)
            big << createScript (1000);

        return big;
    }

    /** One of the editors on a code document, opened as a user opens a file. */
    struct OpenedEditor
    {
        OpenedEditor (const juce::String& kind, const juce::String& text)
        {
            code.replaceAllContent (text);

            if (kind == "juce")
            {
                peer = std::make_unique<juce::CodeEditorComponent> (code, &tokeniser);
                peer->setSize (width, height);
                return;
            }

            doc = std::make_unique<mcl::TextDocument> (code);

            if (kind == "full")
            {
                full = std::make_unique<mcl::FullEditor> (*doc);
                full->setSize (width, height);
                full->editor.setLanguageManager (new ScriptLanguage());
            }
            else
            {
                editor = std::make_unique<mcl::TextEditor> (*doc);
                editor->setSize (width, height);
                editor->setLanguageManager (new ScriptLanguage());
            }
        }

        ~OpenedEditor()
        {
            peer.reset();
            full.reset();
            editor.reset();
            doc.reset();
        }

        juce::Component& getComponent()
        {
            if (peer != nullptr) return *peer;
            if (full != nullptr) return *full;
            return *editor;
        }

        mcl::TextEditor* getTextEditor() { return full != nullptr ? &full->editor : editor.get(); }

        juce::CodeDocument code;
        juce::CPlusPlusCodeTokeniser tokeniser;
        std::unique_ptr<juce::CodeEditorComponent> peer;
        std::unique_ptr<mcl::TextDocument> doc;
        std::unique_ptr<mcl::TextEditor> editor;
        std::unique_ptr<mcl::FullEditor> full;
    };

    /** The process's resident memory in MiB, from /proc/self/status. */
    double residentMiB()
    {
        auto status = juce::File ("/proc/self/status").loadFileAsString();
        auto line = status.fromFirstOccurrenceOf ("VmRSS:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        return line.trim().getDoubleValue() / 1024.0;
    }

    /** Opens the 1 MB file in the editor named (or nothing, "none") in this process, paints it
        and prints the resident memory.
    */
    int openAndReportMemory (const juce::String& kind)
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::Image image (juce::Image::ARGB, width, height, true);
        const auto big = createBigScript();
        std::unique_ptr<OpenedEditor> opened;

        if (kind != "none")
        {
            opened = std::make_unique<OpenedEditor> (kind, big);
            paintInto (opened->getComponent(), image);
        }

        std::cout << residentMiB() << std::endl;
        return 0;
    }

    /** The resident memory of a fresh process of this program that opened the file, in MiB. */
    double measureResidentMiB (const juce::String& kind)
    {
        juce::ChildProcess process;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

        if (! process.start (juce::StringArray { self, "--open", kind }, juce::ChildProcess::wantStdOut))
            return -1.0;

        auto output = process.readAllProcessOutput();
        return output.trim().getDoubleValue();
    }
}

int main (int argc, char* argv[])
{
    if (argc == 3 && juce::String (argv[1]) == "--open")
        return openAndReportMemory (argv[2]);

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::String keys ("var value = Math.max(a, b); // typed text ");
    juce::Image image (juce::Image::ARGB, width, height, true);

    // Typing into a 10,000-line script.
    const auto script = createScript (10000);

    auto timeMclTyping = [&] (const juce::String& kind)
    {
        OpenedEditor opened (kind, script);
        auto& editor = *opened.getTextEditor();
        editor.setFirstLineOnScreen (5000);
        opened.doc->setSelections ({ mcl::Selection (juce::Point<int> { 5003, 2 }) }, false);
        paintInto (opened.getComponent(), image);

        return timeTyping ([&] (juce::juce_wchar c) { editor.keyPressed (juce::KeyPress ((int) c, 0, c)); },
                           [&] { paintInto (opened.getComponent(), image); }, keys);
    };

    const auto mclTyping = timeMclTyping ("mcl");
    const auto fullTyping = timeMclTyping ("full");
    Figures juceTyping;

    {
        OpenedEditor opened ("juce", script);
        auto& editor = *opened.peer;
        editor.scrollToLine (5000);
        editor.moveCaretTo (juce::CodeDocument::Position (opened.code, 5003, 2), false);
        paintInto (editor, image);

        juceTyping = timeTyping ([&] (juce::juce_wchar c) { editor.insertTextAtCaret (juce::String::charToString (c)); },
                                 [&] { paintInto (editor, image); }, keys);
    }

    // Opening a 1 MB file: code document, editor and first paint, best of three.
    const auto big = createBigScript();

    auto timeOpening = [&] (const juce::String& kind)
    {
        double best = 1.0e9;

        for (int run = 0; run < 3; ++run)
        {
            auto start = Clock::now();
            OpenedEditor opened (kind, big);
            paintInto (opened.getComponent(), image);
            best = juce::jmin (best, msSince (start));
        }

        return best;
    };

    const auto mclOpen = timeOpening ("mcl");
    const auto fullOpen = timeOpening ("full");
    const auto juceOpen = timeOpening ("juce");

    const auto baseMiB = measureResidentMiB ("none");
    const auto mclMiB = measureResidentMiB ("mcl");
    const auto fullMiB = measureResidentMiB ("full");
    const auto juceMiB = measureResidentMiB ("juce");

    // A file of 10^6 short lines.
    double millionOpen = 0.0;

    {
        auto lines = juce::String::repeatedString ("x = 1;\n", 1000000);
        auto start = Clock::now();
        OpenedEditor opened ("mcl", lines);
        paintInto (opened.getComponent(), image);
        millionOpen = msSince (start);
    }

    auto ratio = [] (double a, double b) { return a / juce::jmax (1.0e-9, b); };

    std::cout << "typing into 10,000 lines, ms per key with repaint (mean / worst), ratio of means to the peer:\n"
              << "  mcl::TextEditor            " << mclTyping.meanMs << " / " << mclTyping.worstMs << "   " << ratio (mclTyping.meanMs, juceTyping.meanMs) << "x\n"
              << "  mcl::FullEditor            " << fullTyping.meanMs << " / " << fullTyping.worstMs << "   " << ratio (fullTyping.meanMs, juceTyping.meanMs) << "x\n"
              << "  juce::CodeEditorComponent  " << juceTyping.meanMs << " / " << juceTyping.worstMs << "\n"
              << "opening " << big.getNumBytesAsUTF8() / 1024 << " KiB, ms (best of 3), ratio to the peer:\n"
              << "  mcl::TextEditor            " << mclOpen << "   " << ratio (mclOpen, juceOpen) << "x\n"
              << "  mcl::FullEditor            " << fullOpen << "   " << ratio (fullOpen, juceOpen) << "x\n"
              << "  juce::CodeEditorComponent  " << juceOpen << "\n"
              << "resident memory with that file open, MiB (fresh process each; " << baseMiB << " with no editor), ratio to the peer:\n"
              << "  mcl::TextEditor            " << mclMiB << "   " << ratio (mclMiB, juceMiB) << "x\n"
              << "  mcl::FullEditor            " << fullMiB << "   " << ratio (fullMiB, juceMiB) << "x\n"
              << "  juce::CodeEditorComponent  " << juceMiB << "\n"
              << "opening 10^6 lines with mcl::TextEditor, ms: " << millionOpen << "\n";

    return 0;
}
