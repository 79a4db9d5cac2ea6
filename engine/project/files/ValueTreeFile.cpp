#include "engine/project/files/ValueTreeFile.h"

#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/valuetree/ValueTreeText.h"

namespace orvo
{

bool ValueTreeFile::writeToFile (const juce::ValueTree& tree, const juce::File& file, bool compress)
{
    return AtomicFileWriter::write (file, [&] (juce::OutputStream& out)
    {
        ValueTreeText::writeTo (out, tree, compress);
        return true;
    }).wasOk();
}

juce::ValueTree ValueTreeFile::readFromData (const void* data, size_t numBytes, bool compressed)
{
    if (data == nullptr || numBytes == 0)
        return {};

    return compressed ? ValueTreeReader::readFromGZIPData (data, numBytes)
                      : ValueTreeReader::readFromData (data, numBytes);
}

} // namespace orvo
