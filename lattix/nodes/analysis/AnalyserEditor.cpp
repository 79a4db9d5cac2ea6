/*
 * Hosts the display that a ring buffer's property object creates: the constructor makes it, binds
 * it to the buffer and takes its size, and resized() stretches it over the whole editor.
 */
#include "lattix/nodes/analysis/AnalyserEditor.h"

#include "engine/foundation/ui/ComponentWithDefinedSize.h"
#include "lattix/nodes/editors/ComplexDataLafFactory.h"

namespace lattix::analyse::ui
{

AnalyserEditor::AnalyserEditor (orvo::SimpleRingBuffer* buffer, orvo::PooledUIUpdater* updater)
{
    auto bounds = juce::Rectangle<int> (0, 0, defaultWidth, defaultHeight);

    if (buffer != nullptr)
    {
        if (auto properties = buffer->getPropertyObject())
            display.reset (properties->createComponent());

        displayComponent = dynamic_cast<juce::Component*> (display.get());

        // A display that is no component can't be shown, so it is dropped here; from now on both
        // pointers are set or both are null.
        if (displayComponent == nullptr)
            display.reset();
    }

    if (display != nullptr)
    {
        if (auto laf = ComplexDataLafFactory::create())
            display->setSpecialLookAndFeel (laf.release(), true);

        if (updater != nullptr)
            buffer->setGlobalUIUpdater (updater);

        display->setComplexDataUIBase (buffer);
        addAndMakeVisible (displayComponent);

        if (auto* sized = dynamic_cast<orvo::ComponentWithDefinedSize*> (display.get()))
            bounds = sized->getFixedBounds();
    }

    // Comes last because setSize() calls resized(), which needs displayComponent to be set.
    setSize (bounds.getWidth(), bounds.getHeight());
}

AnalyserEditor::~AnalyserEditor()
{
    if (displayComponent != nullptr)
        removeChildComponent (displayComponent);

    display.reset();
}

void AnalyserEditor::resized()
{
    if (displayComponent != nullptr)
        displayComponent->setBounds (getLocalBounds());
}

} // namespace lattix::analyse::ui
