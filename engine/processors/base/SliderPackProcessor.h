#pragma once

#include "engine/processors/base/ProcessorWithExternalData.h"

namespace orvo
{

/** A module whose data objects are a fixed number of slider packs. */
class SliderPackProcessor  : public ProcessorWithSingleStaticExternalData
{
public:
    SliderPackProcessor (MainController* controller, int numSliderPacks)
        : ProcessorWithSingleStaticExternalData (controller, DataType::SliderPack, numSliderPacks)
    {}

    ~SliderPackProcessor() override         { masterReference.clear(); }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (SliderPackProcessor)
};

} // namespace orvo
