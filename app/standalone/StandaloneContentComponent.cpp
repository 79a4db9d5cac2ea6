#include "app/standalone/StandaloneContentComponent.h"

#include "app/frontend/FrontendProcessor.h"

namespace orvo
{

StandaloneContentComponent::StandaloneContentComponent (const juce::ValueTree& modulePreset)
    : holder (std::make_unique<StandaloneProcessor> (modulePreset))
{
    setOpaque (true);

    editor = holder->createEditor();

    if (editor != nullptr)
    {
        const auto scale = holder->getScaleFactor();

        editor->setTransform (juce::AffineTransform::scale (scale));
        addAndMakeVisible (*editor);

        setSize (juce::roundToInt ((float) editor->getWidth() * scale),
                 juce::roundToInt ((float) editor->getHeight() * scale));
    }
}

StandaloneContentComponent::~StandaloneContentComponent()
{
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

void StandaloneContentComponent::resized()
{
    if (editor != nullptr)
        editor->setTopLeftPosition (0, 0);
}

} // namespace orvo
