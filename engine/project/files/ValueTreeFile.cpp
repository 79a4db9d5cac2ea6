#include "engine/project/files/ValueTreeFile.h"

#include "engine/foundation/valuetree/ValueTreeReader.h"

namespace orvo
{

bool ValueTreeFile::writeToFile (const juce::ValueTree& tree, const juce::File& file, bool compress)
{
    juce::TemporaryFile temp (file);

    {
        juce::FileOutputStream fos (temp.getFile(), outputBufferSize);

        if (! fos.openedOk())
            return false;

        if (compress)
        {
            juce::GZIPCompressorOutputStream zipper (fos, compressionLevel);
            tree.writeToStream (zipper);
            zipper.flush();
        }
        else
        {
            tree.writeToStream (fos);
        }

        fos.flush();

        if (fos.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

juce::ValueTree ValueTreeFile::readFromData (const void* data, size_t numBytes, bool compressed)
{
    if (data == nullptr || numBytes == 0)
        return {};

    return compressed ? ValueTreeReader::readFromGZIPData (data, numBytes)
                      : ValueTreeReader::readFromData (data, numBytes);
}

} // namespace orvo
