#include "engine/processors/base/Processor.h"
#include "engine/processors/modulators/ModulatorFactoryType.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    std::unique_ptr<Processor> createNothing (MainController*, const juce::String&, int, int)
    {
        return nullptr;
    }
}

TEST (ModulatorFactoryType, ARegisteredTypeIsFoundAfterItsNameLeftTheStringPool)
{
    // Names made from literals, so that no juce::String shares their pooled text. The two have
    // one length: the second one's text is likely to land where the first one's was.
    ModulatorFactoryType::registerCreator (juce::Identifier ("RegistryProbeTypeA"), createNothing);

    // Nothing outside the registry holds the registered name now.
    juce::StringPool::getGlobalPool().garbageCollect();
    const juce::Identifier later ("RegistryProbeTypeB");

    EXPECT_EQ (ModulatorFactoryType::findCreator (juce::Identifier ("RegistryProbeTypeA")), &createNothing);
    EXPECT_EQ (ModulatorFactoryType::findCreator (later), nullptr);
}

} // namespace orvo
