/*
 * Keeps one program-wide icon factory in a function-local static, built on first use, and answers
 * each icon request through it or with an empty path.
 */
#include "engine/processors/base/ProcessorIcons.h"

namespace orvo
{

namespace
{
ProcessorIcons::Factory& getInstalledFactory()
{
    static ProcessorIcons::Factory factory;
    return factory;
}
} // namespace

void ProcessorIcons::setFactory (Factory newFactory)
{
    getInstalledFactory() = std::move (newFactory);
}

juce::Path ProcessorIcons::create (const juce::String& iconId)
{
    const auto& factory = getInstalledFactory();
    return factory ? factory (iconId) : juce::Path();
}

} // namespace orvo
