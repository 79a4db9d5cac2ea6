#include "engine/foundation/helpers/LineEnds.h"

#include <cstring>
#include <string>

namespace orvo
{

juce::String LineEnds::toUnix (const juce::String& text, bool convertLoneCarriageReturns)
{
    // '\r' and '\n' never occur inside a multi-byte UTF-8 sequence: the bytes can be walked
    // as they are.
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    if (std::memchr (bytes, '\r', numBytes) == nullptr)
        return text;

    std::string result;
    result.reserve (numBytes);

    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = bytes[i];

        if (c != '\r')
        {
            result.push_back (c);
            continue;
        }

        const bool beforeLineFeed = i + 1 < numBytes && bytes[i + 1] == '\n';

        if (beforeLineFeed)
            continue;

        result.push_back (convertLoneCarriageReturns ? '\n' : '\r');
    }

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

} // namespace orvo
