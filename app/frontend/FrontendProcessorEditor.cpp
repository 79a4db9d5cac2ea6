#include "app/frontend/FrontendProcessorEditor.h"

#include "app/frontend/FrontendProcessor.h"
#include "engine/foundation/helpers/DeviceType.h"

namespace orvo
{

FrontendProcessorEditor::FrontendProcessorEditor (FrontendProcessor& processorToEdit)
    : juce::AudioProcessorEditor (&processorToEdit),
      frontendProcessor (processorToEdit)
{
    frontendProcessor.incActiveEditors();

    if (frontendProcessor.useOpenGLRenderer())
        setEnableOpenGL (this);

    const auto area = DeviceType::getDefaultArea();
    setSize (area.getWidth(), area.getHeight());
}

FrontendProcessorEditor::~FrontendProcessorEditor()
{
    // The context must let go of this component before it is destroyed.
    detachOpenGl();
    clearModalComponent();

    frontendProcessor.decActiveEditors();
}

void FrontendProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void FrontendProcessorEditor::resized()
{
}

} // namespace orvo
