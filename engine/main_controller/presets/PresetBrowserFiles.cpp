#include "engine/main_controller/presets/PresetBrowserFiles.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/main_controller/presets/UserPresetHandler.h"

#include <string>
#include <vector>

namespace orvo
{

namespace
{
    constexpr auto npos = std::string::npos;

    bool isXmlWhitespace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    }

    /** One attribute of a start tag, as byte positions in the document. */
    struct AttributeSpan
    {
        std::string name;
        size_t start = 0;       // the white space before the name
        size_t valueStart = 0;  // after the opening quote
        size_t valueEnd = 0;    // at the closing quote
    };

    /** The root element's start tag, as far as attributes are edited in it. */
    struct RootStartTag
    {
        size_t attributesEnd = 0;   // after the last attribute, or after the name without any
        std::vector<AttributeSpan> attributes;

        const AttributeSpan* find (const std::string& name) const
        {
            for (const auto& a : attributes)
                if (a.name == name)
                    return &a;

            return nullptr;
        }
    };

    /** Skips the declaration, processing instructions, comments and a document type, and
        answers where the root element's start tag begins (npos when there is none).
    */
    size_t findRootElement (const std::string& text)
    {
        size_t pos = 0;

        while ((pos = text.find ('<', pos)) != npos)
        {
            if (text.compare (pos, 4, "<!--") == 0)
            {
                const auto end = text.find ("-->", pos + 4);
                pos = end == npos ? npos : end + 3;
            }
            else if (text.compare (pos, 2, "<?") == 0)
            {
                const auto end = text.find ("?>", pos + 2);
                pos = end == npos ? npos : end + 2;
            }
            else if (text.compare (pos, 2, "<!") == 0)
            {
                // A document type may hold an internal subset in brackets.
                int depth = 0;
                auto i = pos + 2;

                for (; i < text.size(); ++i)
                {
                    if (text[i] == '[')                    ++depth;
                    else if (text[i] == ']')               --depth;
                    else if (text[i] == '>' && depth <= 0) break;
                }

                pos = i < text.size() ? i + 1 : npos;
            }
            else
            {
                return pos;
            }

            if (pos == npos)
                return npos;
        }

        return npos;
    }

    /** Reads the attributes of the start tag at tagStart; false for anything that is not a
        well-formed start tag, so that such a file is never rewritten.
    */
    bool parseStartTag (const std::string& text, size_t tagStart, RootStartTag& tag)
    {
        const auto n = text.size();
        auto i = tagStart + 1;

        while (i < n && ! isXmlWhitespace (text[i]) && text[i] != '/' && text[i] != '>')
            ++i;

        if (i == tagStart + 1)
            return false;

        tag.attributesEnd = i;

        for (;;)
        {
            const auto spaceStart = i;

            while (i < n && isXmlWhitespace (text[i]))
                ++i;

            if (i >= n)
                return false;

            if (text[i] == '>')
                return true;

            if (text[i] == '/')
                return i + 1 < n && text[i + 1] == '>';

            if (i == spaceStart)
                return false;

            const auto nameStart = i;

            while (i < n && text[i] != '=' && ! isXmlWhitespace (text[i]) && text[i] != '>' && text[i] != '/')
                ++i;

            AttributeSpan a;
            a.name = text.substr (nameStart, i - nameStart);
            a.start = spaceStart;

            while (i < n && isXmlWhitespace (text[i]))
                ++i;

            if (i >= n || text[i] != '=')
                return false;

            ++i;

            while (i < n && isXmlWhitespace (text[i]))
                ++i;

            if (i >= n || (text[i] != '"' && text[i] != '\''))
                return false;

            a.valueStart = i + 1;
            a.valueEnd = text.find (text[i], a.valueStart);

            if (a.valueEnd == npos)
                return false;

            i = a.valueEnd + 1;
            tag.attributesEnd = i;
            tag.attributes.push_back (std::move (a));
        }
    }

    /** The value as attribute text: markup characters, both quotes and control characters
        (line breaks of a note) become references, so that a parser reads the value back
        unchanged.
    */
    std::string escapeAttributeValue (const juce::String& value)
    {
        juce::String escaped;

        for (auto p = value.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            switch (c)
            {
                case '&':   escaped << "&amp;"; break;
                case '<':   escaped << "&lt;"; break;
                case '>':   escaped << "&gt;"; break;
                case '"':   escaped << "&quot;"; break;
                case '\'':  escaped << "&apos;"; break;

                default:
                    if (c < 32)
                        escaped << "&#" << (int) c << ";";
                    else
                        escaped << juce::String::charToString (c);
            }
        }

        return escaped.toStdString();
    }
} // namespace

//==============================================================================
void PresetBrowserFiles::filterPresetFiles (MainController* mc, juce::Array<juce::File>& files)
{
    juce::ignoreUnused (mc);

    files.removeIf ([] (const juce::File& f)
    {
        return f.isHidden()
            || f.getFileName().startsWithChar ('.')
            || ! f.hasFileExtension (UserPresetFileIds::fileExtension);
    });
}

//==============================================================================
juce::StringArray PresetBrowserFiles::readPresetTags (const juce::File& presetFile)
{
    auto tags = juce::StringArray::fromTokens (readRootAttribute (presetFile, tagsAttribute), tagSeparator, "");
    tags.trim();
    tags.removeEmptyStrings();
    return tags;
}

juce::String PresetBrowserFiles::readPresetNote (const juce::File& presetFile)
{
    return readRootAttribute (presetFile, noteAttribute);
}

bool PresetBrowserFiles::writePresetTags (const juce::File& presetFile, const juce::StringArray& tags)
{
    auto cleaned = tags;
    cleaned.trim();
    cleaned.removeEmptyStrings();
    return writeRootAttribute (presetFile, tagsAttribute, cleaned.joinIntoString (tagSeparator));
}

bool PresetBrowserFiles::writePresetNote (const juce::File& presetFile, const juce::String& note)
{
    return writeRootAttribute (presetFile, noteAttribute, note);
}

//==============================================================================
juce::String PresetBrowserFiles::readRootAttribute (const juce::File& presetFile, const juce::String& name)
{
    if (! presetFile.existsAsFile())
        return {};

    // A preset file comes from anywhere: the guarded reader refuses document types, whose
    // entities could pull other files (or endless devices) into an attribute.
    if (auto root = XmlReader::parse (presetFile))
        return root->getStringAttribute (name);

    return {};
}

bool PresetBrowserFiles::writeRootAttribute (const juce::File& presetFile, const juce::String& name, const juce::String& value)
{
    juce::MemoryBlock data;

    if (! presetFile.existsAsFile() || ! presetFile.loadFileAsData (data))
        return false;

    // The edit works on the file's bytes, so that everything outside the one attribute stays
    // exactly as it was (encoding, line breaks, wrapping, order of the other attributes).
    std::string text (static_cast<const char*> (data.getData()), data.getSize());

    const auto rootStart = findRootElement (text);
    RootStartTag tag;

    if (rootStart == npos || ! parseStartTag (text, rootStart, tag))
        return false;

    const auto attributeName = name.toStdString();

    if (auto* existing = tag.find (attributeName))
    {
        if (value.isEmpty())
            text.erase (existing->start, existing->valueEnd + 1 - existing->start);
        else
            text.replace (existing->valueStart, existing->valueEnd - existing->valueStart, escapeAttributeValue (value));
    }
    else if (value.isNotEmpty())
    {
        text.insert (tag.attributesEnd, " " + attributeName + "=\"" + escapeAttributeValue (value) + "\"");
    }
    else
    {
        return true;
    }

    if (text.size() == data.getSize() && text.compare (0, text.size(), static_cast<const char*> (data.getData()), data.getSize()) == 0)
        return true;

    // A failed write leaves the old file.
    return AtomicFileWriter::writeData (presetFile, text.data(), text.size()).wasOk();
}

} // namespace orvo
