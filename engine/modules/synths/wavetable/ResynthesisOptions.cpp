/*
 * Converts the resynthesis options to and from JSON and derives a hash from that text. toJSON
 * writes the properties in a fixed order, and getHash depends on this order, on the key names and
 * on the number format. fromJSON keeps the current value for most missing keys, but rebuilds the
 * denoise settings from their defaults.
 */
#include "engine/modules/synths/wavetable/ResynthesisOptions.h"

namespace orvo
{

namespace resynthesis_option_ids
{
    // These keys serve reading and writing alike. Renaming one changes the hashes and leaves the
    // value in existing JSON unread.
    const juce::Identifier phaseMode ("PhaseMode");
    const juce::Identifier mipMapSize ("MipMapSize");
    const juce::Identifier cycleMultiplier ("CycleMultiplier");
    const juce::Identifier useTransientMode ("UseTransientMode");
    const juce::Identifier numCycles ("NumCycles");
    const juce::Identifier forceResynthesis ("ForceResynthesis");
    const juce::Identifier useLoris ("UseLoris");
    const juce::Identifier reverseOrder ("ReverseOrder");
    const juce::Identifier removeNoise ("RemoveNoise");
    const juce::Identifier denoiseSettings ("DenoiseSettings");
    const juce::Identifier rootNote ("RootNote");

    // A power of two itself, so limiting a rounded count to it still gives a power of two.
    constexpr int maxNumCycles = 512;
}

juce::StringArray ResynthesisOptions::getPhaseModeNames()
{
    // The position of a name is the value of its PhaseMode, and both conversions cast between
    // them, so the order must follow the enum.
    return { "Resample", "ZeroPhase", "StaticPhase", "DynamicPhase" };
}

juce::var ResynthesisOptions::createDefaultDenoiseSettings()
{
    // Each call makes a new object, so changing one result does not affect another. The keys set
    // here are also the only ones fromJSON accepts.
    auto* o = new juce::DynamicObject();
    o->setProperty ("SlowFFTOrder", 13);
    o->setProperty ("FastFFTOrder", 9);
    o->setProperty ("FreqResolution", 500.0);
    o->setProperty ("TimeResolution", 0.2);
    o->setProperty ("CalculateTransients", true);
    // Each threshold is an (upper, lower) pair, as the spectral decomposer reads it.
    o->setProperty ("SlowTransientTreshold", juce::Array<juce::var> { 0.8, 0.7 });
    o->setProperty ("FastTransientTreshold", juce::Array<juce::var> { 0.85, 0.75 });
    return juce::var (o);
}

ResynthesisOptions::ResynthesisOptions()
    : denoiseSettings (createDefaultDenoiseSettings())
{
}

juce::var ResynthesisOptions::toJSON() const
{
    namespace ids = resynthesis_option_ids;
    auto* o = new juce::DynamicObject();

    o->setProperty (ids::phaseMode, getPhaseModeNames()[(int) phaseMode]);
    o->setProperty (ids::mipMapSize, mipMapSize);
    o->setProperty (ids::cycleMultiplier, cycleMultiplier);
    o->setProperty (ids::useTransientMode, useTransientMode);
    o->setProperty (ids::numCycles, numCycles);
    o->setProperty (ids::forceResynthesis, forceResynthesis);
    o->setProperty (ids::useLoris, useLoris);
    o->setProperty (ids::reverseOrder, reverseOrder);
    o->setProperty (ids::removeNoise, removeNoise);
    // The copy keeps changes to the returned JSON away from these options. Settings that are no
    // object are written as the defaults.
    o->setProperty (ids::denoiseSettings, denoiseSettings.getDynamicObject() != nullptr
                                              ? juce::var (denoiseSettings.getDynamicObject()->clone().get())
                                              : createDefaultDenoiseSettings());
    o->setProperty (ids::rootNote, rootNote);
    return juce::var (o);
}

void ResynthesisOptions::fromJSON (const juce::var& json)
{
    namespace ids = resynthesis_option_ids;

    // The comparison is case-sensitive. An unknown or missing name gives -1 and leaves the mode as
    // it is.
    const auto modeIndex = getPhaseModeNames().indexOf (json.getProperty (ids::phaseMode, {}).toString(), false);

    if (modeIndex >= 0)
        phaseMode = (PhaseMode) modeIndex;

    mipMapSize = (int) json.getProperty (ids::mipMapSize, mipMapSize);
    cycleMultiplier = (int) json.getProperty (ids::cycleMultiplier, cycleMultiplier);
    useTransientMode = (bool) json.getProperty (ids::useTransientMode, useTransientMode);
    numCycles = (int) json.getProperty (ids::numCycles, numCycles);
    forceResynthesis = (bool) json.getProperty (ids::forceResynthesis, forceResynthesis);
    reverseOrder = (bool) json.getProperty (ids::reverseOrder, reverseOrder);
    removeNoise = (bool) json.getProperty (ids::removeNoise, removeNoise);
    rootNote = (int) json.getProperty (ids::rootNote, rootNote);

    const auto denoise = json.getProperty (ids::denoiseSettings, {});

    if (auto* d = denoise.getDynamicObject())
    {
        // Starting from the defaults drops unknown keys and keeps the property order fixed, so the
        // order of the incoming keys does not reach the hash. A key left out returns to its
        // default, not to its current value.
        auto settings = createDefaultDenoiseSettings();

        for (const auto& p : d->getProperties())
            if (settings.getDynamicObject()->hasProperty (p.name))
                settings.getDynamicObject()->setProperty (p.name, p.value);

        denoiseSettings = settings;
    }
    else
    {
        denoiseSettings = createDefaultDenoiseSettings();
    }

    // -1 is kept as it is, since rounding would turn it into 0. A count of 5 becomes 8, and 600
    // becomes 1024 and then 512.
    if (numCycles != -1)
        numCycles = juce::jmin (ids::maxNumCycles, juce::nextPowerOfTwo (numCycles));
}

juce::int64 ResynthesisOptions::getHash() const
{
    const auto text = juce::JSON::toString (toJSON(), true, 15);
    // Going through the unsigned 32-bit type makes the result 0 or more, with the upper half
    // clear.
    return (juce::int64) (juce::uint32) (juce::uint64) text.hashCode64();
}

} // namespace orvo
