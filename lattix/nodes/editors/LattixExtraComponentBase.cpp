/*
 * Gives node editors their shared drag handles, output lists, colours, backgrounds and slot
 * geometry. Four process-wide function pointers let other code supply the real components: each
 * setter stores one, and the matching static call loads it and forwards to it, or falls back when
 * none is installed. An installed pointer affects later calls only, so placeholders already made
 * stay as they are. The remaining methods work from the component's own size and from its chain of
 * parents.
 */
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <atomic>

namespace lattix
{

namespace
{
// These start as null through constant initialisation, so a setter may run even during another
// file's static initialisation.
std::atomic<LattixExtraComponentBase::ModulationHandleCreator> handleCreator { nullptr };
std::atomic<LattixExtraComponentBase::OutputListEditorCreator> outputListCreator { nullptr };
std::atomic<LattixExtraComponentBase::OutputHandleCreator> outputHandleCreator { nullptr };
std::atomic<LattixExtraComponentBase::RingBufferPropertiesOpener> ringBufferPropertiesOpener { nullptr };
}

void LattixExtraComponentBase::setModulationHandleCreator (ModulationHandleCreator creator) noexcept
{
    handleCreator.store (creator);
}

juce::Component* LattixExtraComponentBase::createModulationHandle (orvo::PooledUIUpdater* updater)
{
    // One load into a local keeps the tested pointer and the called pointer the same, even if a
    // setter runs in between.
    if (auto c = handleCreator.load())
        return c (updater);

    // The fallback is a real component because extra_drag_wrapper dereferences the result without
    // a null check. It lets clicks through to whatever lies behind it.
    auto* placeholder = new juce::Component ("ModulationHandle");
    placeholder->setInterceptsMouseClicks (false, false);
    return placeholder;
}

void LattixExtraComponentBase::setOutputListEditorCreator (OutputListEditorCreator creator) noexcept
{
    outputListCreator.store (creator);
}

juce::Component* LattixExtraComponentBase::createOutputListEditor (parameter::dynamic_list* list, orvo::PooledUIUpdater* updater)
{
    if (auto c = outputListCreator.load())
        return c (list, updater);

    auto* placeholder = new juce::Component ("OutputListEditor");
    placeholder->setInterceptsMouseClicks (false, false);
    return placeholder;
}

void LattixExtraComponentBase::setOutputHandleCreator (OutputHandleCreator creator) noexcept
{
    outputHandleCreator.store (creator);
}

juce::Component* LattixExtraComponentBase::createOutputHandle (parameter::dynamic_list* list, int outputIndex, const juce::String& label)
{
    if (auto c = outputHandleCreator.load())
        return c (list, outputIndex, label);

    // Unlike the two creators above there is no placeholder here, so callers have to handle null.
    return nullptr;
}

void LattixExtraComponentBase::setRingBufferPropertiesOpener (RingBufferPropertiesOpener opener) noexcept
{
    ringBufferPropertiesOpener.store (opener);
}

bool LattixExtraComponentBase::openRingBufferProperties (data::pimpl::dynamic_base* slot, juce::Component* anchor)
{
    if (auto o = ringBufferPropertiesOpener.load())
    {
        o (slot, anchor);
        // True means that an opener was called, not that it showed anything.
        return true;
    }

    return false;
}

juce::Array<juce::Rectangle<float>> LattixExtraComponentBase::getPositions (int numElements, float size, juce::Rectangle<float> area) const
{
    juce::Array<juce::Rectangle<float>> positions;

    if (numElements <= 0)
        return positions;

    // The negated test also catches NaN sizes. With the fallback, a row of 3 elements in a 300 px
    // wide component gets 100 px slots, centred at x = 50, 150 and 250.
    if (! (area.getWidth() > 0.0f && area.getHeight() > 0.0f))
        area = getLocalBounds().toFloat();

    const auto column = usesColumn();
    const auto slotSize = (column ? (float) getHeight() : (float) getWidth()) / (float) numElements;

    for (int i = 0; i < numElements; ++i)
    {
        const auto slot = column ? area.removeFromTop (juce::jmin (slotSize, area.getHeight()))
                                 : area.removeFromLeft (juce::jmin (slotSize, area.getWidth()));
        positions.add (slot.withSizeKeepingCentre (size, size));
    }

    return positions;
}

int LattixExtraComponentBase::getPositionIndex (int elementIndex) const
{
    if (usesColumn())
    {
        const auto list = getVerticalPositionList();

        // With the list { 2, 0, 1 }, element 0 gets place 1. An element missing from the list
        // keeps its own index.
        if (const auto place = list.indexOf (elementIndex); place >= 0)
            return place;
    }

    return elementIndex;
}

juce::Colour LattixExtraComponentBase::findNodeColour (juce::Colour fallback) const
{
    // The search starts at this component, and the nearest explicitly set colour wins. Testing
    // isColourSpecified first keeps findColour from answering with a look-and-feel default.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (c->isColourSpecified (nodeColourId))
            return c->findColour (nodeColourId);

    return fallback;
}

juce::Colour LattixExtraComponentBase::getControlColour() const
{
    // Transparent black marks "nothing found", so a node colour that is itself fully transparent
    // also turns into the grey.
    const auto c = findNodeColour (juce::Colours::transparentBlack);
    return c.isTransparent() ? juce::Colour (0xffaaaaaa) : c;
}

void LattixExtraComponentBase::drawDarkBackground (juce::Graphics& g, juce::Rectangle<float> area, bool rounded)
{
    const juce::Colour fill (0xff262626), outline (0xff060609);

    if (rounded)
    {
        const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
        g.setColour (fill);
        g.fillRoundedRectangle (area, radius);
        g.setColour (outline);
        // The half pixel inset keeps the 1 px stroke, which is centred on its path, inside the
        // area.
        g.drawRoundedRectangle (area.reduced (0.5f), radius, 1.0f);
        return;
    }

    g.setColour (fill);
    g.fillRect (area);
    g.setColour (outline);
    g.drawRect (area, 1.0f);
}

const ParameterSourceObject* LattixExtraComponentBase::findParameterSource() const
{
    // Starts at the parent, so the result is null until the editor sits inside a source's
    // component.
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* source = dynamic_cast<const ParameterSourceObject*> (c))
            return source;

    return nullptr;
}

} // namespace lattix
