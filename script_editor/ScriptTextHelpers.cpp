/*
 * Finds a variable's declaration by matching a regular expression against one document line after
 * another, and reads or moves the caret of an mcl::FullEditor near a given component. The
 * declaration methods share a pattern prefix with two capture groups, so the groups of their own
 * tails start at index 3. They match text without parsing the script, so a declaration spread over
 * several lines is not found. The editor methods look the editor up anew on each call.
 */
#include "script_editor/ScriptTextHelpers.h"

#include "ui/code_editor/full/FullEditor.h"

#include <regex>

namespace orvo
{

namespace
{
    // Both keyword groups are optional, so "x = 1;" matches as well as "const var x = 1;". They
    // still count as groups 1 and 2 when absent, which keeps the indices of the tail's groups
    // fixed.
    juce::String declarationPattern (const juce::String& name, const juce::String& tail)
    {
        return "(const)?\\s*(global|var|reg)?\\s*" + name + tail;
    }

    /** The first match of the expression within one line of the document (the line's own
        line break included), with the character index where that line starts.

        Lines are matched one by one, and lines longer than maxDeclarationLineLength not at
        all: the standard library's expressions recurse once per character under ".*", so a
        long line (an embedded image, a minified table) would overflow the stack.
    */
    juce::StringArray getFirstMatchInLines (juce::CodeDocument& document, const juce::String& expression, int& lineStart)
    {
        lineStart = 0;

        // Compiled once for all lines: compiling costs far more than matching one line.
        std::regex compiled;

        try
        {
            compiled = std::regex (expression.toStdString(), std::regex::ECMAScript);
        }
        catch (const std::regex_error&)
        {
            return {};
        }

        for (int i = 0; i < document.getNumLines(); ++i)
        {
            const auto utf8 = document.getLine (i).toStdString();

            if (utf8.size() > (size_t) ScriptTextHelpers::maxDeclarationLineLength)
                continue;

            std::smatch match;

            if (std::regex_search (utf8, match, compiled))
            {
                lineStart = juce::CodeDocument::Position (document, i, 0).getPosition();

                juce::StringArray groups;

                // A group that took no part in the match is added as an empty string, so the
                // list's size depends on the expression alone and callers can test it.
                for (size_t g = 0; g < match.size(); ++g)
                {
                    const auto group = match.str (g);
                    groups.add (juce::String::fromUTF8 (group.data(), (int) group.size()));
                }

                return groups;
            }
        }

        return {};
    }

    // Tries the component itself and its parents first, then its direct children only; an editor
    // nested deeper below is not found.
    mcl::FullEditor* findFullEditor (juce::Component* c)
    {
        if (c == nullptr)
            return nullptr;

        for (auto* p = c; p != nullptr; p = p->getParentComponent())
            if (auto* fe = dynamic_cast<mcl::FullEditor*> (p))
                return fe;

        for (auto* child : c->getChildren())
            if (auto* fe = dynamic_cast<mcl::FullEditor*> (child))
                return fe;

        return nullptr;
    }

    bool isBlank (juce::juce_wchar ch)
    {
        return ch == ' ' || (ch >= 9 && ch <= 13);
    }
}

//==============================================================================
juce::CodeDocument::Position ScriptTextHelpers::getDeclarationEnd (juce::CodeDocument& document, const juce::String& name)
{
    int lineStart = 0;
    // The semicolon has to be the last character before the line break. For "const var x = 5;\n"
    // as the first line the match has 17 characters, so the result is index 17, the start of the
    // next line.
    const auto match = getFirstMatchInLines (document, declarationPattern (name, "\\s*=\\s*.*;[\\n\\r]"), lineStart);

    if (match.isEmpty() || match[0].isEmpty())
        return juce::CodeDocument::Position (document, 0);

    // The match is searched again as a juce::String because std::regex counts UTF-8 bytes while
    // document positions count characters.
    const auto index = lineStart + document.getLine (juce::CodeDocument::Position (document, lineStart).getLineNumber()).indexOf (match[0]);
    return juce::CodeDocument::Position (document, index + match[0].length());
}

void ScriptTextHelpers::moveCaretToDeclaration (juce::CodeEditorComponent& editor, const juce::String& name)
{
    const auto position = getDeclarationEnd (editor.getDocument(), name);

    // A found declaration always ends past 0, so 0 can only mean that there was none.
    if (position.getPosition() > 0)
        editor.moveCaretTo (position, false);
}

bool ScriptTextHelpers::isDeclaredByFunctionCall (juce::CodeDocument& document, const juce::String& name)
{
    int lineStart = 0;
    const auto match = getFirstMatchInLines (document, declarationPattern (name, "\\s*=\\s*(.*)\\(.*;"), lineStart);
    // The four entries are the whole match, the two keywords and the text before the parenthesis.
    // "const var k = Content.addKnob("k", 0, 0);" gives "Content.addKnob" as group 3 and so false.
    return match.size() == 4 && ! match[3].contains ("Content.add");
}

juce::String ScriptTextHelpers::createDuplicateDeclaration (juce::CodeDocument& document, const juce::String& name,
                                                            const juce::String& newName, int x, int y)
{
    int lineStart = 0;
    const auto match = getFirstMatchInLines (
        document, declarationPattern (name, "\\s*=\\s*([\\w\\.]+)\\(\"(\\w+)\"\\s*,\\s*(\\d+)\\s*,\\s*(\\d+)(.*)\\);"),
        lineStart);

    // After the whole match and the keywords come the called function (3), the quoted name (4), x
    // (5), y (6) and what follows y (7). Both positions must start with a digit, so a negative one
    // yields an empty result.
    if (match.size() != 8)
        return {};

    return "\nconst var " + newName + " = " + match[3] + "(\"" + newName + "\", " + juce::String (x) + ", "
         + juce::String (y) + match[7] + ");\n";
}

int ScriptTextHelpers::getLeadingCommentLength (const juce::String& text)
{
    // Counts UTF-8 bytes, not characters. "// a\n  x" gives 7: five bytes of comment and line
    // break, then two blanks.
    const auto utf8 = text.toStdString();
    const auto n = utf8.size();
    size_t i = 0;

    while (i < n)
    {
        if (isBlank ((juce::juce_wchar) (unsigned char) utf8[i]))
        {
            ++i;
        }
        else if (utf8.compare (i, 2, "//") == 0)
        {
            const auto end = utf8.find ('\n', i);
            i = end == std::string::npos ? n : end;
        }
        else if (utf8.compare (i, 2, "/*") == 0)
        {
            const auto end = utf8.find ("*/", i + 2);

            if (end == std::string::npos)
                return 0;

            i = end + 2;
        }
        else
        {
            break;
        }
    }

    return (int) i;
}

//==============================================================================
juce::CodeDocument::Position ScriptTextHelpers::getCaretPosition (juce::Component* c)
{
    auto& doc = getDocument (c);

    if (auto* fe = findFullEditor (c))
    {
        const auto head = fe->editor.getTextDocument().getSelection (0).head();
        return juce::CodeDocument::Position (doc, head.x, head.y);
    }

    return juce::CodeDocument::Position (doc, 0);
}

juce::CodeDocument& ScriptTextHelpers::getDocument (juce::Component* c)
{
    if (auto* fe = findFullEditor (c))
        return fe->editor.getTextDocument().getCodeDocument();

    // Kept for the program's lifetime, so that callers may hold the reference.
    static juce::CodeDocument emptyDocument;
    return emptyDocument;
}

juce::String ScriptTextHelpers::getCurrentToken (juce::Component* c)
{
    auto* fe = findFullEditor (c);

    if (fe == nullptr)
        return {};

    auto& doc = fe->editor.getTextDocument();
    const auto s = doc.getSelection (0);
    auto start = s.head();
    auto end = s.tail();

    // Only the two local points move; the editor's selection stays as it is.
    doc.navigate (start, mcl::TextDocument::Target::identifier, mcl::TextDocument::Direction::forwards);
    doc.navigate (end, mcl::TextDocument::Target::identifier, mcl::TextDocument::Direction::backwards);

    return doc.getSelectionContent (mcl::Selection (start, end));
}

juce::String ScriptTextHelpers::getCurrentSelection (juce::Component* c)
{
    if (auto* fe = findFullEditor (c))
        return fe->editor.getTextDocument().getSelectionContent (fe->editor.getTextDocument().getSelection (0));

    return {};
}

void ScriptTextHelpers::insertAtCaret (juce::Component* c, const juce::String& text)
{
    if (auto* fe = findFullEditor (c))
        fe->editor.insert (text);
}

void ScriptTextHelpers::moveCaretTo (juce::Component* c, juce::CodeDocument::Position position)
{
    if (auto* fe = findFullEditor (c))
    {
        auto& doc = fe->editor.getTextDocument();
        const auto index = position.getPosition();
        // The same index for both ends makes an empty selection, that is, a bare caret.
        doc.setSelection (0, mcl::Selection (doc.getCodeDocument(), index, index), true);
    }
}

} // namespace orvo
