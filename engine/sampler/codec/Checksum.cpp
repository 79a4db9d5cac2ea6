#include "engine/sampler/codec/Checksum.h"

namespace pemra
{

juce::uint32 Checksum::create()
{
    // One generator per thread, seeded from the clock, so that writers on several
    // threads need no lock.
    thread_local juce::Random random (juce::Time::currentTimeMillis()
                                      ^ (juce::int64) (juce::pointer_sized_int) &random);

    return fromLowHalf ((juce::uint16) (2 + random.nextInt (65533)));
}

bool Checksum::isValid (juce::uint32 word) noexcept
{
    return word != 0 && fromLowHalf ((juce::uint16) (word & 0xffff)) == word;
}

juce::uint32 Checksum::fromLowHalf (juce::uint16 lowHalf) noexcept
{
    const auto product = (juce::uint16) ((lowHalf >> 8) * (lowHalf & 0xff));
    return ((juce::uint32) product << 16) | lowHalf;
}

} // namespace pemra
