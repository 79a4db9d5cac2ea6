#include "engine/project/expansions/ExpansionArchiveHeader.h"

#include "engine/foundation/helpers/XmlReader.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"

namespace orvo
{

namespace
{
const juce::Identifier expansionInfoId ("ExpansionInfo");
const juce::Identifier nameId ("Name");

juce::ValueTree readXmlInfo (const juce::MemoryBlock& data)
{
    auto xml = XmlReader::parse (data.toString());

    if (xml == nullptr)
        return {};

    // The description may be the info element itself or hold it as a child.
    if (xml->hasTagName (expansionInfoId.toString()))
        return juce::ValueTree::fromXml (*xml);

    if (auto* info = xml->getChildByName (expansionInfoId))
        return juce::ValueTree::fromXml (*info);

    return {};
}

juce::ValueTree readBinaryInfo (const juce::MemoryBlock& data)
{
    auto tree = ValueTreeReader::readFromData (data.getData(), data.getSize());

    if (! tree.isValid())
        return {};

    if (tree.hasType (expansionInfoId))
        return tree;

    return tree.getChildWithName (expansionInfoId);
}
}

juce::ValueTree ExpansionArchiveHeader::readExpansionInfo (const juce::MemoryBlock& data)
{
    if (data.isEmpty())
        return {};

    return data[0] == '<' ? readXmlInfo (data) : readBinaryInfo (data);
}

juce::ValueTree ExpansionArchiveHeader::readExpansionInfo (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || file.getSize() > maxFileSize || ! file.loadFileAsData (data))
        return {};

    return readExpansionInfo (data);
}

juce::Result ExpansionArchiveHeader::check (const juce::File& headerFile, const juce::File& expansionFolder)
{
    if (! headerFile.existsAsFile())
        return juce::Result::fail (missingMetadataText);

    const auto info = readExpansionInfo (headerFile);
    const auto name = info.getProperty (nameId).toString();

    if (name.isEmpty())
        return juce::Result::fail (unreadableMetadataText);

    if (name != expansionFolder.getFileName())
        return juce::Result::fail (nameMismatchText);

    return juce::Result::ok();
}

} // namespace orvo
