#include "app/standalone/StandaloneContentComponent.h"

#include "app/frontend/FrontendProcessor.h"

namespace orvo
{

StandaloneContentComponent::StandaloneContentComponent()
    : holder (std::make_unique<StandaloneProcessor>())
{
    setOpaque (true);

    editor = holder->createEditor();

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        scaleFactorChanged (holder->getScaleFactor());
    }

    if (auto* instrument = holder->getCurrentProcessor())
        instrument->addScaleFactorListener (this);
}

StandaloneContentComponent::~StandaloneContentComponent()
{
    if (auto* instrument = holder->getCurrentProcessor())
        instrument->removeScaleFactorListener (this);

    // The processor forgets its editor only when told, as a host would tell it.
    if (editor != nullptr)
        if (auto* instrument = holder->getCurrentProcessor())
            instrument->editorBeingDeleted (editor.get());

    editor = nullptr;
    holder = nullptr;
}

void StandaloneContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void StandaloneContentComponent::scaleFactorChanged (float newScaleFactor)
{
    if (editor == nullptr || newScaleFactor <= 0.0f)
        return;

    editor->setTransform (juce::AffineTransform::scale (newScaleFactor));

    // The window fits itself around its content.
    setSize (juce::roundToInt ((float) editor->getWidth() * newScaleFactor),
             juce::roundToInt ((float) editor->getHeight() * newScaleFactor));
}

void StandaloneContentComponent::resized()
{
    if (editor != nullptr)
        editor->setTopLeftPosition (0, 0);
}

} // namespace orvo
