#include "engine/modules/sampler/SfzPreprocessor.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace orvo
{

namespace
{
    bool isSpace (char c) noexcept                 { return c == ' ' || c == '\t'; }

    bool isNameCharacter (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }

    std::string trim (const std::string& s)
    {
        size_t start = 0, end = s.size();

        while (start < end && isSpace (s[start]))
            ++start;

        while (end > start && isSpace (s[end - 1]))
            --end;

        return s.substr (start, end - start);
    }

    /** The text after the directive when the line starts with it as a word, else nothing. */
    bool takeDirective (const std::string& line, const char* directive, std::string& rest)
    {
        const auto length = std::strlen (directive);

        if (line.compare (0, length, directive) != 0 || (line.size() > length && ! isSpace (line[length])))
            return false;

        rest = trim (line.substr (length));
        return true;
    }

    juce::String toJuceString (const std::string& s)
    {
        return juce::String::fromUTF8 (s.data(), (int) s.size());
    }
}

//==============================================================================
SfzPreprocessor::SfzPreprocessor (const juce::File& instrumentFolder)
    : folder (instrumentFolder)
{
}

void SfzPreprocessor::readFile (const juce::File& file)
{
    readText (load (file, 0), 0);
}

juce::String SfzPreprocessor::load (const juce::File& file, int lineNumber)
{
    const auto size = file.getSize();

    if (size > maxTextLength - textLength || size > maxReadLength - readLength)
        throw SfzImporter::SfzParsingError { lineNumber, "File too large" };

    readLength += size;

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        return {};

    auto* bytes = static_cast<char*> (data.getData());
    const auto numBytes = data.getSize();
    const auto first = numBytes >= 2 ? (juce::uint8) bytes[0] : 0, second = numBytes >= 2 ? (juce::uint8) bytes[1] : 0;
    const auto isUtf16 = (first == 0xff && second == 0xfe) || (first == 0xfe && second == 0xff);

    // A zero byte would end the text there and silently drop the rest of the file; it
    // separates words instead. UTF-16 text has zero bytes in every ASCII character.
    if (! isUtf16)
        std::replace (bytes, bytes + numBytes, '\0', ' ');

    return juce::String::createStringFromData (bytes, (int) numBytes);
}

void SfzPreprocessor::readText (const juce::String& text)
{
    readText (text, 0);
}

void SfzPreprocessor::readText (const juce::String& text, int depth)
{
    const auto utf8 = text.toStdString();
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    bool inBlockComment = false;
    int lineNumber = 0, commentLine = 0;

    // A new line at the very end does not start another line.
    while (p < end)
    {
        const char* endOfLine = p;

        while (endOfLine < end && *endOfLine != '\n' && *endOfLine != '\r')
            ++endOfLine;

        ++lineNumber;
        bool openedComment = false;
        const auto line = stripComments (p, endOfLine, inBlockComment, openedComment);

        if (openedComment)
            commentLine = lineNumber;

        const auto trimmed = trim (line);
        std::string rest;

        if (trimmed.empty())
        {
            // Blank lines are skipped by the parser anyway.
        }
        else if (takeDirective (trimmed, "#define", rest))
        {
            define (rest, lineNumber);
        }
        else if (takeDirective (trimmed, "#include", rest))
        {
            readIncludedFile (expand (rest, lineNumber), lineNumber, depth);
        }
        else
        {
            auto expanded = expand (line, lineNumber);
            charge ((juce::int64) expanded.size() + 1, lineNumber);
            lines.push_back ({ toJuceString (expanded), lineNumber });
        }

        p = endOfLine;

        if (p < end)
            p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
    }

    // The rest of the file would silently be lost as comment.
    if (inBlockComment)
        throw SfzImporter::SfzParsingError { commentLine, "Unclosed comment" };
}

void SfzPreprocessor::readIncludedFile (const std::string& path, int lineNumber, int depth)
{
    auto name = toJuceString (path).trim().unquoted().replaceCharacter ('\\', '/');

    if (depth + 1 > maxIncludeDepth)
        throw SfzImporter::SfzParsingError { lineNumber, "Include depth exceeded" };

    if (++numIncludedFiles > maxIncludedFiles)
        throw SfzImporter::SfzParsingError { lineNumber, "Too many includes" };

    const auto file = findFileInside (folder, name);

    if (file == juce::File())
        throw SfzImporter::SfzParsingError { lineNumber, "Include outside the instrument folder" };

    if (! file.existsAsFile())
        throw SfzImporter::SfzParsingError { lineNumber, "Include not found" };

    readText (load (file, lineNumber), depth + 1);
}

void SfzPreprocessor::define (const std::string& definition, int lineNumber)
{
    size_t nameEnd = 0;

    while (nameEnd < definition.size() && ! isSpace (definition[nameEnd]))
        ++nameEnd;

    const auto name = definition.substr (0, nameEnd);

    // Only "$name" can be replaced; other definitions mean nothing here.
    if (name.size() < 2 || name[0] != '$')
        return;

    for (size_t i = 1; i < name.size(); ++i)
        if (! isNameCharacter (name[i]))
            return;

    // Expanded once, here: a value never expands again, so no definition can loop.
    auto value = expand (trim (definition.substr (nameEnd)), lineNumber);
    charge ((juce::int64) value.size(), lineNumber);
    definitions[name] = std::move (value);
}

std::string SfzPreprocessor::expand (const std::string& text, int lineNumber)
{
    if (text.find ('$') == std::string::npos)
        return text;

    const auto budget = (size_t) (maxTextLength - textLength);
    std::string result;
    size_t i = 0;

    while (i < text.size())
    {
        if (text[i] == '$')
        {
            auto nameEnd = i + 1;

            while (nameEnd < text.size() && isNameCharacter (text[nameEnd]))
                ++nameEnd;

            auto found = definitions.find (text.substr (i, nameEnd - i));

            if (found != definitions.end())
            {
                result += found->second;
                i = nameEnd;
            }
            else if (nameEnd > i + 1)
            {
                // Left as text it would be read as a key or a number of 0.
                throw SfzImporter::SfzParsingError { lineNumber, "Undefined variable " + toJuceString (text.substr (i, nameEnd - i)) };
            }
            else
            {
                result += text[i++];
            }
        }
        else
        {
            result += text[i++];
        }

        if (result.size() > budget)
            throw SfzImporter::SfzParsingError { lineNumber, "File too large" };
    }

    return result;
}

juce::File SfzPreprocessor::findFileInside (const juce::File& folder, const juce::String& relativePath)
{
    // Absolute paths are refused before juce::File sees them: it resolves "~name" paths of
    // unknown users by calling itself without end.
    if (relativePath.isEmpty() || relativePath.startsWithChar ('/') || relativePath.startsWithChar ('~'))
        return {};

    // juce::File::isAChildOf climbs one folder per call, recursively, and so runs out of stack
    // on paths of thousands of folders; the normalised paths are compared instead.
    const auto file = folder.getChildFile (relativePath);
    const auto folderPath = juce::File::addTrailingSeparator (folder.getFullPathName());
    const auto path = file.getFullPathName();

    if (! (path.length() > folderPath.length() && path.startsWith (folderPath)))
        return {};

    // A link inside the folder may lead anywhere: the paths are compared again with the links
    // that exist followed (what doesn't exist yet is taken as written).
    std::error_code error;
    const auto resolvedFile = std::filesystem::weakly_canonical (path.toStdString(), error);

    if (error)
        return {};

    const auto resolvedFolder = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), error);

    if (error)
        return {};

    auto f = resolvedFile.begin();

    for (auto d = resolvedFolder.begin(); d != resolvedFolder.end() && ! d->empty(); ++d, ++f)
        if (f == resolvedFile.end() || *f != *d)
            return {};

    return f != resolvedFile.end() && ! f->empty() ? file : juce::File();
}

void SfzPreprocessor::charge (juce::int64 numCharacters, int lineNumber)
{
    textLength += numCharacters;

    if (textLength > maxTextLength)
        throw SfzImporter::SfzParsingError { lineNumber, "File too large" };
}

std::string SfzPreprocessor::stripComments (const char* text, const char* end, bool& inBlockComment, bool& openedComment)
{
    std::string result;
    result.reserve ((size_t) (end - text));

    for (auto* p = text; p < end;)
    {
        if (inBlockComment)
        {
            if (*p == '*' && p + 1 < end && p[1] == '/')
            {
                inBlockComment = false;
                p += 2;

                // Keeps the words on both sides of the comment apart.
                if (! result.empty())
                    result += ' ';
            }
            else
            {
                ++p;
            }

            continue;
        }

        if (*p == '/' && p + 1 < end)
        {
            if (p[1] == '/')
                break;

            if (p[1] == '*')
            {
                inBlockComment = true;
                openedComment = true;
                p += 2;
                continue;
            }
        }

        // Tabs separate opcodes as spaces do.
        result += (*p == '\t') ? ' ' : *p;
        ++p;
    }

    return result;
}

} // namespace orvo
