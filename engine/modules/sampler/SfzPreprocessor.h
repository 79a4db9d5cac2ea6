#pragma once

#include "engine/modules/sampler/SfzImporter.h"

#include <map>
#include <string>
#include <vector>

namespace orvo
{

/** Turns the text of an SFZ file into the lines the importer parses: line and block comments
    removed, "#include"d files read in their place, "#define"d names replaced, blank lines left
    out, and each line with its number in the file it comes from. A block comment left open at
    the end of a file and a "$name" never defined are errors.

    Everything it reads and makes is bounded: includes nest at most maxIncludeDepth deep and
    at most maxIncludedFiles are read, an included file must lie in the folder of the first
    file, and the text, defined values included, never grows past maxTextLength. Failures throw
    SfzImporter::SfzParsingError.
*/
class SfzPreprocessor
{
public:
    struct Line
    {
        juce::String text;
        int lineNumber = 0;
    };

    static constexpr int maxIncludeDepth = 16;
    static constexpr int maxIncludedFiles = 256;
    static constexpr juce::int64 maxTextLength = 8 * 1024 * 1024;

    /** The bytes of all files read, included ones each time they are included: comments are
        not kept as text, but a file of them included again and again still takes time.
    */
    static constexpr juce::int64 maxReadLength = 4 * maxTextLength;

    /** Included files are looked for in, and confined to, this folder. */
    explicit SfzPreprocessor (const juce::File& instrumentFolder);

    /** Reads the file and appends its lines. */
    void readFile (const juce::File& file);

    /** Appends the lines of the text, as if read from a file. */
    void readText (const juce::String& text);

    const std::vector<Line>& getLines() const noexcept          { return lines; }

    /** The file the relative path names below the folder, or no file when the path is absolute
        (also "~" paths) or leads out of the folder, however many folders deep it goes.
    */
    static juce::File findFileInside (const juce::File& folder, const juce::String& relativePath);

private:
    void readText (const juce::String& text, int depth);
    void readIncludedFile (const std::string& path, int lineNumber, int depth);
    void define (const std::string& definition, int lineNumber);
    std::string expand (const std::string& text, int lineNumber);
    void charge (juce::int64 numCharacters, int lineNumber);
    juce::String load (const juce::File& file, int lineNumber);

    /** The text of one line without its comments; the state of a block comment carries over
        to the next line. openedComment is set when a block comment starts on the line.
    */
    static std::string stripComments (const char* text, const char* end, bool& inBlockComment, bool& openedComment);

    const juce::File folder;
    std::vector<Line> lines;
    std::map<std::string, std::string> definitions;
    juce::int64 textLength = 0, readLength = 0;
    int numIncludedFiles = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzPreprocessor)
};

} // namespace orvo
