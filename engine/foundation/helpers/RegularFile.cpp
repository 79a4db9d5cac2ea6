/*
 * Asks the file system what a name leads to before opening it, and hands out either the whole
 * content or an empty block.
 */
#include "engine/foundation/helpers/RegularFile.h"

#include <filesystem>
#include <system_error>

namespace orvo
{

bool RegularFile::isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;

    std::error_code error;
    // char8_t makes the path read the bytes as UTF-8 on every platform.
    const auto path = std::filesystem::path (reinterpret_cast<const char8_t*> (file.getFullPathName().toRawUTF8()));
    return std::filesystem::is_regular_file (path, error) && ! error;
}

bool RegularFile::loadData (const juce::File& file, juce::MemoryBlock& data)
{
    data.reset();

    if (! isRegularFile (file) || ! file.loadFileAsData (data))
    {
        data.reset();
        return false;
    }

    return true;
}

} // namespace orvo
