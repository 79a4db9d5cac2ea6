#include "app/frontend/FrontendProcessorEditor.h"

#include "app/frontend/FrontendProcessor.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/files/FrontendHandler.h"

namespace orvo
{

FrontendProcessorEditor::FrontendProcessorEditor (FrontendProcessor& processorToEdit)
    : juce::AudioProcessorEditor (&processorToEdit),
      frontendProcessor (processorToEdit),
      statusStrip (&processorToEdit),
      keyboard (&processorToEdit),
      debugLoggerComponent (processorToEdit.getDebugLogger())
{
    frontendProcessor.incActiveEditors();

    addAndMakeVisible (statusStrip);
    addAndMakeVisible (keyboard);

    // The logger's bar shows and hides itself with the logging state.
    addChildComponent (debugLoggerComponent);
    debugLoggerComponent.setVisible (frontendProcessor.getDebugLogger().isLogging());

    if (frontendProcessor.isUsingDefaultOverlay())
    {
        overlay = std::make_unique<DeactiveOverlay> (&frontendProcessor);
        addChildComponent (*overlay);
        overlay->setVisible (overlay->getShownState() >= 0);
    }

    if (frontendProcessor.useOpenGLRenderer())
        setEnableOpenGL (this);

    const auto area = DeviceType::getDefaultArea();
    setSize (area.getWidth(), area.getHeight());

    frontendProcessor.getLockFreeDispatcher().addPresetLoadListener (this);

    checkSamples();
}

FrontendProcessorEditor::~FrontendProcessorEditor()
{
    frontendProcessor.getLockFreeDispatcher().removePresetLoadListener (this);

    // The context must let go of this component before it is destroyed.
    detachOpenGl();
    clearModalComponent();

    frontendProcessor.decActiveEditors();
}

//==============================================================================
void FrontendProcessorEditor::checkSamples()
{
    auto* handler = dynamic_cast<FrontendHandler*> (&frontendProcessor.getSampleManager().getFileHandler());

    // The file handler checked the sample maps when the instrument was built; samples that
    // were installed or found since count as found.
    if (handler == nullptr || handler->areSamplesFound() || frontendProcessor.areAllSamplesFound())
        return;

    if (! FrontendHandler::getSampleLocation().isDirectory())
        frontendProcessor.setOverlayMessage (OverlayMessageBroadcaster::SamplesNotInstalled);
    else
        frontendProcessor.setOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound);
}

void FrontendProcessorEditor::newPresetLoaded()
{
    keyboard.setLowestVisibleKey (frontendProcessor.getKeyboardState().getLowestKeyToDisplay());
    keyboard.repaint();
}

//==============================================================================
void FrontendProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void FrontendProcessorEditor::resized()
{
    auto area = getLocalBounds();

    statusStrip.setBounds (area.removeFromTop (statusStripHeight));
    keyboard.setBounds (area.removeFromBottom (keyboardHeight));
    debugLoggerComponent.setBounds (area.removeFromBottom (debugLoggerHeight));

    if (overlay != nullptr)
        overlay->setBounds (getLocalBounds());
}

} // namespace orvo
