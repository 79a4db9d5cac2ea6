#include "engine/modules/modulators/SmoothedInputModulator.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"

namespace orvo
{

SmoothedInputModulator::SmoothedInputModulator (MainController* mc, const juce::String& id, int modulationMode, InputText text)
    : Modulation (modulationMode),
      TimeVariantModulator (mc, id, modulationMode),
      LookupTableProcessor (mc, 1),
      inputText (text)
{
    updateTable();
    smoother.setSmoothingTime (smoothTimeMs);

    mc->getMacroManager().getMidiControlAutomationHandler()->getMPEData().addListener (this);
}

SmoothedInputModulator::~SmoothedInputModulator()
{
    getMainController()->getMacroManager().getMidiControlAutomationHandler()->getMPEData().removeListener (this);
}

//==============================================================================
float SmoothedInputModulator::mapInput (float input) const noexcept
{
    auto v = inverted ? 1.0f - input : input;

    if (useTable && table != nullptr)
        v = table->getInterpolatedValue ((double) v, true);

    return v;
}

void SmoothedInputModulator::setSmoothTime (float newTimeMs)
{
    smoothTimeMs = juce::jmax (0.0f, newTimeMs);
    smoother.setSmoothingTime (smoothTimeMs);
}

void SmoothedInputModulator::resetSmoother()
{
    smoother.resetToValue (mapInput (getCurrentInput()));
}

//==============================================================================
void SmoothedInputModulator::calculateBlock (int startSample, int numSamples)
{
    auto* out = getValueBuffer() + startSample;

    // The table may have changed since the last message: it is read once per block.
    const auto target = mapInput (getCurrentInput());

    for (int i = 0; i < numSamples; ++i)
        out[i] = smoother.smooth (target);
}

void SmoothedInputModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);

    smoother.prepareToPlay (getControlRate());
    smoother.setSmoothingTime (smoothTimeMs);
}

void SmoothedInputModulator::onDataObjectChanged (DataType, int)
{
    updateTable();
}

void SmoothedInputModulator::updateTable()
{
    table = dynamic_cast<SampleLookupTable*> (getTableUnchecked (0));

    if (table != nullptr)
        table->setXTextConverter (inputText);
}

} // namespace orvo
