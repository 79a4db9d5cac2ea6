#include "engine/modules/sampler/SfzImporter.h"

#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/modules/sampler/SfzPreprocessor.h"
#include "engine/project/pools/PooledFileReference.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvo
{

namespace
{
    // The supported opcodes; the map's properties are written in this order.
    enum Opcode
    {
        sample = 0, lokey, hikey, lovel, hivel, offset, end, loop_mode, loop_start, loop_end, tune,
        pitch_keycenter, volume, group_volume, pan, group_label, key, default_path, lorand, hirand,
        seq_length, seq_position, numOpcodes
    };

    const char* const opcodeNames[numOpcodes] =
    {
        "sample", "lokey", "hikey", "lovel", "hivel", "offset", "end", "loop_mode", "loop_start", "loop_end", "tune",
        "pitch_keycenter", "volume", "group_volume", "pan", "group_label", "key", "default_path", "lorand", "hirand",
        "seq_length", "seq_position"
    };

    int getOpcodeIndex (const juce::String& name)
    {
        for (int i = 0; i < numOpcodes; ++i)
            if (name == opcodeNames[i])
                return i;

        return -1;
    }

    /** The leading decimal integer of the text, 0 when there is none; held to the int range. */
    int readInteger (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (p.isWhitespace())
            ++p;

        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        juce::int64 value = 0;

        for (; p.isDigit(); ++p)
            value = juce::jmin ((juce::int64) std::numeric_limits<int>::max() + 1, value * 10 + (*p - '0'));

        value = negative ? -value : value;
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
    }

    /** The leading number of the text with its fraction, 0 when there is none or it is not a
        finite number.
    */
    double readNumber (const juce::String& text)
    {
        const auto value = text.getDoubleValue();
        return std::isfinite (value) ? value : 0.0;
    }

    char toUpper (char c) noexcept                  { return (c >= 'a' && c <= 'z') ? (char) (c - 'a' + 'A') : c; }
    bool isDigit (char c) noexcept                  { return c >= '0' && c <= '9'; }

    /** The key of a note name at the text's position (middle C is "C4", key 60; "C#4" and "Db4" 61), -1 for a text
        that isn't one there. Works on the UTF-8 bytes: names are ASCII.
    */
    int readNoteNameAt (const std::string& text, size_t i)
    {
        static const int offsets[] = { 9, 11, 0, 2, 4, 5, 7 };   // A to G
        const auto length = text.size();
        const auto letter = toUpper (text[i]);

        if (letter < 'A' || letter > 'G')
            return -1;

        auto semitone = offsets[letter - 'A'];
        auto j = i + 1;

        if (j < length && text[j] == '#')
        {
            // No sharp names for E and B.
            if (letter == 'E' || letter == 'B')
                return -1;

            ++semitone;
            ++j;
        }
        else if (j + 1 < length && text[j] == 'b' && (text[j + 1] == '-' || isDigit (text[j + 1])))
        {
            // A lower-case "b" after the letter is a flat: read as "B" with its octave, "eb5"
            // would name a key a fifth too high.
            --semitone;
            ++j;
        }

        const bool negative = j < length && text[j] == '-';

        if (negative)
            ++j;

        if (j >= length || ! isDigit (text[j]))
            return -1;

        const auto octave = (negative ? -1 : 1) * (int) (text[j] - '0');
        const auto keyNumber = (octave + 1) * 12 + semitone;
        return juce::isPositiveAndBelow (keyNumber, 128) ? keyNumber : -1;
    }

    /** Whether the text holds a letter A to G, an optional "#", an optional "-" and a digit. */
    bool containsNoteName (const std::string& text)
    {
        const auto length = text.size();

        for (size_t i = 0; i < length; ++i)
        {
            const auto letter = toUpper (text[i]);

            if (letter < 'A' || letter > 'G')
                continue;

            auto j = i + 1;

            if (j < length && text[j] == '#')
                ++j;

            if (j < length && text[j] == '-')
                ++j;

            if (j < length && isDigit (text[j]))
                return true;
        }

        return false;
    }

    /** A key as a note name or a number. With a note name anywhere in the text, the lowest key
        whose name the text contains, or -1; otherwise the integer.
    */
    int readKey (const juce::String& value)
    {
        const auto text = value.toStdString();

        if (! containsNoteName (text))
            return readInteger (value);

        int lowest = -1;

        for (size_t i = 0; i < text.size(); ++i)
        {
            const auto k = readNoteNameAt (text, i);

            if (k >= 0 && (lowest < 0 || k < lowest))
                lowest = k;
        }

        return lowest;
    }

    juce::var convertValue (int index, const juce::String& value)
    {
        switch (index)
        {
            case sample:
            case default_path:      return value.replaceCharacter ('\\', '/');
            case lokey:
            case hikey:
            case pitch_keycenter:
            case key:               return readKey (value);
            case loop_mode:         return value == "loop_continuous";
            case lorand:
            case hirand:            return value.getDoubleValue();

            // Fractions of decibels and cents are common and the map keeps them.
            case volume:
            case group_volume:
            case tune:              return readNumber (value);
            case pan:               return juce::jlimit (-100.0, 100.0, readNumber (value));
            default:                return readInteger (value);
        }
    }

    /** The round-robin group the random range or the sequence gives, 0 for none. */
    int getRoundRobinGroup (const juce::NamedValueSet& opcodes)
    {
        double group = 0.0;
        const auto hasRandomRange = opcodes.contains (opcodeNames[lorand]) || opcodes.contains (opcodeNames[hirand]);
        const auto low = (double) opcodes.getWithDefault (opcodeNames[lorand], 0.0);
        const auto high = (double) opcodes.getWithDefault (opcodeNames[hirand], 1.0);

        if (hasRandomRange && low < high)
            group = std::round (low / (high - low)) + 1.0;
        else if ((int) opcodes.getWithDefault (opcodeNames[seq_length], 0) != 0)
            group = (int) opcodes.getWithDefault (opcodeNames[seq_position], 0);

        // Ranges of odd bounds give groups no sample can name.
        if (! std::isfinite (group) || group < 0.0)
            return 0;

        return (int) juce::jmin ((double) SampleMap::maxGroupAmount, group);
    }

    template <typename TargetType>
    void collect (SfzImporter::SfzOpcodeTarget& t, juce::Array<SfzImporter::SfzOpcodeTarget*>& found)
    {
        if (dynamic_cast<TargetType*> (&t) != nullptr)
        {
            found.add (&t);
            return;
        }

        for (auto* child : t.getChildren())
            collect<TargetType> (*child, found);
    }
}

//==============================================================================
SfzImporter::SfzOpcodeTarget::SfzOpcodeTarget (SfzOpcodeTarget* parentTarget)
    : parent (parentTarget)
{
    if (parentTarget != nullptr)
        parentTarget->children.add (this);
}

SfzImporter::SfzOpcodeTarget::~SfzOpcodeTarget()
{
    parent = nullptr;
    children.clear();
    opcodes.clear();
}

template <typename TargetType>
SfzImporter::SfzOpcodeTarget::WeakPtr SfzImporter::SfzOpcodeTarget::findParentOfType()
{
    for (auto* t = this; t != nullptr; t = t->parent.get())
        if (dynamic_cast<TargetType*> (t) != nullptr)
            return t;

    return {};
}

SfzImporter::SfzOpcodeTarget::WeakPtr SfzImporter::SfzOpcodeTarget::findParentControl()    { return findParentOfType<Control>(); }
SfzImporter::SfzOpcodeTarget::WeakPtr SfzImporter::SfzOpcodeTarget::findParentGlobal()     { return findParentOfType<Global>(); }
SfzImporter::SfzOpcodeTarget::WeakPtr SfzImporter::SfzOpcodeTarget::findParentMaster()     { return findParentOfType<Master>(); }
SfzImporter::SfzOpcodeTarget::WeakPtr SfzImporter::SfzOpcodeTarget::findParentGroup()      { return findParentOfType<Group>(); }

SfzImporter::SfzOpcodeTarget::WeakPtr SfzImporter::SfzOpcodeTarget::findFirstGlobal()
{
    if (dynamic_cast<Global*> (this) != nullptr)
        return this;

    for (auto* child : children)
        if (auto found = child->findFirstGlobal())
            return found;

    return {};
}

void SfzImporter::SfzOpcodeTarget::dumpTree (juce::String& text, int indent) const
{
    const auto spaces = juce::String::repeatedString (" ", indent);
    text << spaces << getHeaderName() << "\n";

    for (const auto& v : opcodes)
        text << spaces << "-" << v.name.toString() << ":" << v.value.toString() << "\n";

    for (auto* child : children)
        child->dumpTree (text, indent + 1);
}

//==============================================================================
SfzImporter::SfzImporter (const juce::File& fileToImport, ModulatorSampler* samplerToLoadInto)
    : sfzFile (fileToImport), sampler (samplerToLoadInto)
{
}

SfzImporter::~SfzImporter()
{
    currentTarget = nullptr;
    rootTarget = nullptr;
    sections.clear();
}

juce::ValueTree SfzImporter::importSfz()
{
    lineCounter = 0;
    currentTarget = nullptr;
    rootTarget = nullptr;
    sections.clear();
    skippingUnknownSection = false;
    unsupportedOpcodes.clear();
    refusedSamples.clear();
    reportedNames.clear();

    SfzPreprocessor text (sfzFile.getParentDirectory());
    text.readFile (sfzFile);

    parse (text);
    resolve();
    auto tree = buildTree();

    if (sampler != nullptr)
        loadIntoSampler (tree);

    return tree;
}

//==============================================================================
void SfzImporter::parse (const SfzPreprocessor& text)
{
    const auto& lines = text.getLines();

    for (size_t i = 0; i < lines.size(); ++i)
    {
        lineCounter = lines[i].lineNumber;
        parseLine (lines[i].text, i + 1 == lines.size());
    }
}

void SfzImporter::parseLine (const juce::String& line, bool isLastLine)
{
    // Scanned as UTF-8 bytes, in one pass however long the line: "<", ">", spaces and "=" are ASCII.
    const auto text = line.toStdString();
    const auto length = text.size();

    // A header starts the line (after any indent), follows a space or another header, so that
    // files which indent their sections or put several headers on a line keep every section; a
    // "<" inside a value stays part of it.
    auto isSpace = [] (char c) { return c == ' ' || c == '\t'; };
    // Any name counts, so that a header the map doesn't know is reported and its section
    // skipped, not taken for a word of the section before.
    auto isHeaderCharacter = [] (char c) { return c != ' ' && c != '\t' && c != '<' && c != '>'; };

    struct Header { size_t start, end; };
    std::vector<Header> headers;

    for (size_t i = 0; i < length;)
    {
        const auto followsHeader = ! headers.empty() && headers.back().end == i;

        if (text[i] != '<' || (i > 0 && ! isSpace (text[i - 1]) && ! followsHeader))
        {
            ++i;
            continue;
        }

        auto j = i + 1;

        while (j < length && isHeaderCharacter (text[j]))
            ++j;

        if (j > i + 1 && j < length && text[j] == '>')
        {
            headers.push_back ({ i, j + 1 });
            i = j + 1;
        }
        else
        {
            i = j;
        }
    }

    auto storeOpcodes = [&] (size_t start, size_t end)
    {
        if (! skippingUnknownSection)
            parseOpcodes (text, start, end);
    };

    storeOpcodes (0, headers.empty() ? length : headers.front().start);

    for (size_t h = 0; h < headers.size(); ++h)
    {
        const auto& header = headers[h];
        const auto isLastHeader = h + 1 == headers.size();

        parseHeader (juce::String::fromUTF8 (text.data() + header.start, (int) (header.end - header.start)),
                     isLastLine && isLastHeader);
        storeOpcodes (header.end, isLastHeader ? length : headers[h + 1].start);
    }
}

void SfzImporter::parseOpcodes (const std::string& text, size_t start, size_t end)
{
    // Words without "=" continue the value before them, so values keep their spaces.
    std::vector<std::pair<size_t, size_t>> tokens;
    size_t i = start;

    while (i < end)
    {
        while (i < end && (text[i] == ' ' || text[i] == '\t'))
            ++i;

        if (i >= end)
            break;

        const auto tokenStart = i;
        bool hasEquals = false;

        for (; i < end && text[i] != ' ' && text[i] != '\t'; ++i)
            if (text[i] == '=')
                hasEquals = true;

        if (hasEquals)
            tokens.push_back ({ tokenStart, i });
        else if (tokens.empty())
            fail ("Invalid token!");
        else
            tokens.back().second = i;
    }

    for (const auto& t : tokens)
        storeOpcode (juce::String::fromUTF8 (text.data() + t.first, (int) (t.second - t.first)));
}

void SfzImporter::parseHeader (const juce::String& header, bool isLastLine)
{
    skippingUnknownSection = false;

    if (header == "<control>")
    {
        // A control section stands above the globals that follow it.
        addTarget (new Control (nullptr));
    }
    else if (header == "<global>")
    {
        auto control = currentTarget != nullptr ? currentTarget->findParentControl() : SfzOpcodeTarget::WeakPtr();
        addTarget (new Global (control.get()));
    }
    else if (header == "<master>")
    {
        addTarget (new Master (getOrCreateGlobal()));
    }
    else if (header == "<group>")
    {
        SfzOpcodeTarget* parent = currentTarget != nullptr ? currentTarget->findParentMaster().get() : nullptr;

        if (parent == nullptr)
            parent = getOrCreateGlobal();

        if (parent == nullptr)
            fail ("no valid parent for group");

        if (isLastLine)
            fail ("Empty Group", lineCounter - 1);

        auto* group = new Group (parent);
        group->name = "Group " + juce::String (parent->getChildren().size());
        addTarget (group);
    }
    else if (header == "<region>")
    {
        auto group = currentTarget != nullptr ? currentTarget->findParentGroup() : SfzOpcodeTarget::WeakPtr();

        if (group == nullptr)
        {
            // Regions directly below a master or a global (or before any header) are valid: they
            // get a group of their own there, which adds no opcodes.
            SfzOpcodeTarget* parent = currentTarget != nullptr ? currentTarget->findParentMaster().get() : nullptr;

            if (parent == nullptr)
                parent = getOrCreateGlobal();

            auto* newGroup = new Group (parent);
            newGroup->name = "Group " + juce::String (parent->getChildren().size());
            addTarget (newGroup);
            group = newGroup;
        }

        addTarget (new Region (group.get()));
    }
    else
    {
        reportUnsupported (header);
        skippingUnknownSection = true;
    }
}

void SfzImporter::storeOpcode (const juce::String& token)
{
    const auto equals = token.indexOfChar ('=');

    if (equals < 0 || token.indexOfChar (equals + 1, '=') >= 0)
        fail ("No opcode found");

    const auto name = token.substring (0, equals);
    const auto value = token.substring (equals + 1);
    const auto index = getOpcodeIndex (name);

    if (index < 0)
    {
        reportUnsupported (name);
        return;
    }

    if (index == group_label)
    {
        auto* group = dynamic_cast<Group*> (currentTarget.get());

        if (group == nullptr)
            fail ("type mismatch");

        group->name = value;
        return;
    }

    if (currentTarget == nullptr)
        fail ("No Region for opcode");

    currentTarget->getOpcodes().set (opcodeNames[index], convertValue (index, value));
}

void SfzImporter::addTarget (SfzOpcodeTarget* newTarget)
{
    currentTarget = newTarget;

    if (newTarget->getParent() == nullptr)
    {
        rootTarget = newTarget;
        sections.add (newTarget);
    }
}

SfzImporter::SfzOpcodeTarget* SfzImporter::getOrCreateGlobal()
{
    if (currentTarget != nullptr)
        if (auto global = currentTarget->findParentGlobal())
            return global.get();

    auto control = currentTarget != nullptr ? currentTarget->findParentControl() : SfzOpcodeTarget::WeakPtr();
    auto* global = new Global (control.get());
    addTarget (global);
    return global;
}

void SfzImporter::reportUnsupported (const juce::String& name)
{
    if (name.isNotEmpty() && reportedNames.insert (name).second)
        unsupportedOpcodes.add (name);
}

void SfzImporter::fail (const juce::String& message, int lineNumber) const
{
    throw SfzParsingError { lineNumber, message };
}

//==============================================================================
void SfzImporter::resolve()
{
    // Every section of the file, not only the last: the regions of each inherit from their
    // own group, master, global and control.
    for (auto* section : sections)
    {
        juce::Array<SfzOpcodeTarget*> regions;
        collect<Region> (*section, regions);

        for (auto* region : regions)
        {
            auto& own = region->getOpcodes();

            for (auto* ancestor = region->getParent(); ancestor != nullptr; ancestor = ancestor->getParent())
                for (const auto& v : ancestor->getOpcodes())
                    if (! own.contains (v.name))
                        own.set (v.name, v.value);
        }
    }
}

juce::ValueTree SfzImporter::buildTree()
{
    juce::ValueTree tree (SampleMap::Ids::samplemap);
    tree.setProperty ("RelativePath", 0, nullptr);
    tree.setProperty (SampleMap::Ids::FileName, sfzFile.getFullPathName(), nullptr);
    tree.setProperty (SampleMap::Ids::SaveMode, 1, nullptr);

    juce::Array<SfzOpcodeTarget*> globals, groups;

    for (auto* section : sections)
        collect<Global> (*section, globals);

    for (auto* global : globals)
        for (auto* child : global->getChildren())
            collect<Group> (*child, groups);

    const auto folder = sfzFile.getParentDirectory();

    // Groups are layers, not round-robin groups: all regions play together in group 1 unless
    // their sequence or random range asks for another.
    int roundRobinAmount = 1;
    int sampleId = 0;

    for (int groupIndex = 0; groupIndex < groups.size(); ++groupIndex)
    {
        for (auto* child : groups[groupIndex]->getChildren())
        {
            if (dynamic_cast<Region*> (child) == nullptr)
                fail ("type mismatch", 0);

            const auto& o = child->getOpcodes();
            juce::ValueTree s (SampleMap::Ids::sample);

            juce::String fileName;

            if (o.contains (opcodeNames[sample]))
            {
                auto folderPath = o.getWithDefault (opcodeNames[default_path], "").toString();

                if (! folderPath.endsWithChar ('/'))
                    folderPath << "/";

                auto samplePath = o[opcodeNames[sample]].toString();

                if (samplePath.startsWithChar ('/'))
                    samplePath = samplePath.substring (1);

                auto path = folderPath + samplePath;

                if (path.startsWithChar ('/'))
                    path = path.substring (1);

                // Sample paths stay inside the instrument's folder; the others are left out.
                const auto file = SfzPreprocessor::findFileInside (folder, path);

                if (file == juce::File())
                {
                    refusedSamples.add (path);
                    continue;
                }

                fileName = sampler != nullptr ? PooledFileReference (sampler->getMainController(), file.getFullPathName(),
                                                                     FileHandlerBase::Samples).getReferenceString()
                                              : file.getFullPathName();
            }

            s.setProperty (SampleIds::ID, ++sampleId, nullptr);
            s.setProperty (SampleIds::LoVel, 0, nullptr);
            s.setProperty (SampleIds::HiVel, 127, nullptr);

            // The format's defaults: a region spans every key and has its root at middle C.
            s.setProperty (SampleIds::LoKey, 0, nullptr);
            s.setProperty (SampleIds::HiKey, 127, nullptr);
            s.setProperty (SampleIds::Root, 60, nullptr);

            if (o.contains (opcodeNames[sample]))
                s.setProperty (SampleIds::FileName, fileName, nullptr);

            auto copy = [&] (int index, const juce::Identifier& id)
            {
                if (o.contains (opcodeNames[index]))
                    s.setProperty (id, o[opcodeNames[index]], nullptr);
            };

            copy (lokey, SampleIds::LoKey);
            copy (hikey, SampleIds::HiKey);
            copy (lovel, SampleIds::LoVel);
            copy (hivel, SampleIds::HiVel);
            copy (offset, SampleIds::SampleStart);
            copy (end, SampleIds::SampleEnd);
            copy (loop_mode, SampleIds::LoopEnabled);
            copy (loop_start, SampleIds::LoopStart);

            // "loop_end" names the loop's last sample; the map's end is the first one after it.
            if (o.contains (opcodeNames[loop_end]))
                s.setProperty (SampleIds::LoopEnd, (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(),
                                                                     (juce::int64) (int) o[opcodeNames[loop_end]] + 1), nullptr);

            copy (tune, SampleIds::Pitch);
            copy (pitch_keycenter, SampleIds::Root);

            if (o.contains (opcodeNames[volume]) || o.contains (opcodeNames[group_volume]))
            {
                const auto sum = (double) o.getWithDefault (opcodeNames[volume], 0.0)
                               + (double) o.getWithDefault (opcodeNames[group_volume], 0.0);
                s.setProperty (SampleIds::Volume, std::isfinite (sum) ? sum : 0.0, nullptr);
            }

            copy (pan, SampleIds::Pan);

            // "key" comes after the range and the root key, and so overrides them.
            copy (key, SampleIds::Root);
            copy (key, SampleIds::LoKey);
            copy (key, SampleIds::HiKey);

            const auto roundRobinGroup = getRoundRobinGroup (o);

            if (roundRobinGroup != 0)
            {
                s.setProperty (SampleIds::RRGroup, roundRobinGroup, nullptr);
                roundRobinAmount = juce::jmax (roundRobinAmount, roundRobinGroup);
            }
            else
            {
                s.setProperty (SampleIds::RRGroup, 1, nullptr);
            }

            tree.appendChild (s, nullptr);
        }
    }

    tree.setProperty (SampleMap::Ids::RRGroupAmount, juce::jmax (1, roundRobinAmount), nullptr);
    return tree;
}

void SfzImporter::loadIntoSampler (const juce::ValueTree& tree)
{
    sampler->getSampleMap()->loadFromTree (tree);
    sampler->updateMemoryFigure();
    sampler->reapplyPreloadSizes();
}

} // namespace orvo
