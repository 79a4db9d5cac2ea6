#include "scripting/processors/ScriptSourceFiles.h"

#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/helpers/RegexHelpers.h"
#include "language/interpreter/parser/ScriptParser.h"

#include <cctype>
#include <cstring>

namespace orvo
{

namespace
{
constexpr int compressionLevel = 9;

// A compressed script that expands beyond this is refused: scripts are text a person wrote.
constexpr juce::int64 maxDecompressedSize = 64 * 1024 * 1024;
}

juce::String ScriptSourceFiles::compressScript (const juce::String& script)
{
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zipper (compressed, compressionLevel, 0);
        zipper.write (script.toRawUTF8(), script.getNumBytesAsUTF8() + 1);
        zipper.flush();
    }

    return compressed.getMemoryBlock().toBase64Encoding();
}

juce::String ScriptSourceFiles::processNamespaces (const juce::String& code, int& position)
{
    return ScriptParser::removeUnusedNamespaces (code, position);
}

juce::String ScriptSourceFiles::decompressScript (const juce::String& compressed)
{
    // The text comes from a stored state and need not be valid UTF-8, which JUCE's text
    // functions would read past: its raw bytes are checked first, and only the characters
    // of JUCE's base64 form (letters, digits, "+", "." and white space) are decoded.
    const auto* raw = compressed.toRawUTF8();
    const auto numBytes = std::strlen (raw);

    if (numBytes == 0)
        return {};

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = (unsigned char) raw[i];

        if (! (std::isalnum (c) || c == '+' || c == '.' || c == ' ' || c == '\n' || c == '\r' || c == '\t'))
            return {};
    }

    juce::MemoryBlock mb;

    if (! Base64Helpers::decodeMemoryBlock (juce::String (juce::CharPointer_ASCII (raw)), mb))
        return {};

    juce::MemoryInputStream input (mb, false);
    juce::GZIPDecompressorInputStream unzipper (input);
    juce::MemoryOutputStream text;

    char buffer[4096];

    for (;;)
    {
        const auto numRead = unzipper.read (buffer, (int) sizeof (buffer));

        if (numRead <= 0)
            break;

        text.write (buffer, (size_t) numRead);

        if ((juce::int64) text.getDataSize() > maxDecompressedSize)
            return {};
    }

    // The stored text ends with its zero byte; a text without one is taken whole.
    const auto* data = static_cast<const char*> (text.getData());
    const auto size = text.getDataSize();
    size_t length = 0;

    while (length < size && data[length] != 0)
        ++length;

    return juce::String::fromUTF8 (data, (int) length);
}

//==============================================================================
const juce::String& ScriptSourceFiles::getIncludePattern()
{
    static const juce::String pattern (R"re(include\("(?:\{GLOBAL_SCRIPT_FOLDER\})?([/\w\s]+\.\w+)"\);)re");
    return pattern;
}

juce::File ScriptSourceFiles::resolveIncludePath (const juce::String& path, bool global, const Folders& folders)
{
    // The pattern allows no dots but the extension's; a path that climbs is refused anyway,
    // as the script text is outside input.
    if (path.contains ("..") || path.isEmpty())
        return {};

    // A "~name" path names a home folder, never a script folder; for an unknown user JUCE
    // keeps it without a slash, and its folder test then recurses until the stack runs out.
    if (path.startsWithChar ('~'))
        return {};

    // A child-file lookup takes an absolute path as it is, so every result is checked to lie
    // inside its folder.
    const auto inside = [&path] (const juce::File& root)
    {
        if (root == juce::File())
            return juce::File();

        const auto f = root.getChildFile (path);
        return f.isAChildOf (root) ? f : juce::File();
    };

    if (global)
        return inside (folders.globalScriptRoot);

    // Scripts come with presets: an absolute path may only name a file inside one of the
    // two script folders.
    if (juce::File::isAbsolutePath (path))
    {
        const juce::File f (path);

        for (const auto& root : { folders.scriptRoot, folders.globalScriptRoot })
            if (root != juce::File() && f.isAChildOf (root))
                return f;

        return {};
    }

    return inside (folders.scriptRoot);
}

juce::String ScriptSourceFiles::resolveIncludeStatements (const juce::String& code, juce::Array<juce::File>& includedFiles,
                                                          const Folders& folders,
                                                          const std::function<juce::String (const juce::File&)>& readFile)
{
    const auto matches = RegexHelpers::getAllMatches (getIncludePattern(), code);

    juce::StringArray wholeMatches, replacements;

    for (const auto& m : matches)
    {
        if (m.size() < 2)
            continue;

        const auto& whole = m[0];
        const bool global = whole.contains (globalScriptFolderPrefix);
        const auto path = m[1];
        const auto file = resolveIncludePath (path, global, folders);

        juce::String replacement;

        if (! includedFiles.contains (file))
        {
            includedFiles.add (file);

            const auto text = (file != juce::File() && readFile) ? readFile (file) : juce::String();
            const auto resolved = resolveIncludeStatements (text, includedFiles, folders, readFile);
            const auto name = (global ? globalScriptFolderPrefix : juce::String()) + path;

            replacement << "\n" << beginMarker << name << "\n" << resolved << "\n" << endMarker << name << "\n";
        }

        wholeMatches.add (whole);
        replacements.add (replacement);
    }

    auto result = code;

    for (int i = 0; i < wholeMatches.size(); ++i)
        result = result.replace (wholeMatches[i], replacements[i]);

    return result;
}

juce::Array<std::pair<juce::File, juce::String>> ScriptSourceFiles::collapseIncludeBlocks (juce::String& code, const Folders& folders)
{
    juce::Array<std::pair<juce::File, juce::String>> files;
    const auto lines = juce::StringArray::fromLines (code);

    juce::String newCode;
    bool foundBlock = false;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];

        if (! line.startsWith (beginMarker))
        {
            newCode << line << "\n";
            continue;
        }

        const auto name = line.substring (beginMarker.length());
        const auto endLine = endMarker + name;
        const bool global = name.contains (globalScriptFolderPrefix);

        // The same rules as for include statements: a marker never names a file outside
        // the script folders.
        const auto file = resolveIncludePath (global ? name.fromFirstOccurrenceOf (globalScriptFolderPrefix, false, false) : name,
                                              global, folders);

        juce::String content;
        int j = i + 1;

        for (; j < lines.size(); ++j)
        {
            if (lines[j].startsWith (endLine))
                break;

            content << lines[j] << "\n";
        }

        foundBlock = true;
        newCode << "include(\"" << name << "\");" << "\n";

        files.addArray (collapseIncludeBlocks (content, folders));
        files.add ({ file, content });

        i = j;
    }

    if (foundBlock)
        code = newCode;

    return files;
}

} // namespace orvo
