/*
 * Builds and keeps in step the slider pack control of one script slider pack. The constructor
 * makes the control around the script component's data object, registers for events and applies
 * the initial properties. Later property changes go to the shared base handling first, then to the
 * data selection, and last to a switch that updates the control or its data. Range and colour
 * updates re-read the full set of stored properties, so they don't depend on which one changed.
 */
#include "scripting/processors/wrappers/SliderPackWrapper.h"

#include "scripting/processors/ScriptContentComponent.h"

#include <cmath>

namespace orvo::ScriptCreatedComponentWrappers
{

SliderPackWrapper::SliderPackWrapper (ScriptContentComponent* contentComponent, ScriptSliderPack* sp, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    // Fetched once, so the control is built on the same object that shownData then holds. The hold
    // outlives the control, because shownData is declared before it in the base.
    auto data = ScriptingApi::Content::ComplexDataScriptComponent::ShownData::fetch (sp);
    auto* pack = new SliderPack (dynamic_cast<SliderPackData*> (data.get()));
    realComponent.reset (pack);
    shownData.hold (sp, std::move (data));

    pack->addListener (this);
    pack->setName (sp->getName().toString());
    pack->setSliderWidths (juce::var (sp->getWidthArray()));
    sp->addDataSourceListener (this);

    // Must follow the creation of realComponent, since getPack() returns null until then.
    applyInitialProperties();

    auto* mc = contentComponent != nullptr && contentComponent->getProcessor() != nullptr
                   ? contentComponent->getProcessor()->getMainController() : nullptr;

    // A look that can draw slider packs and is already in effect for the control wins over the
    // global one. Without a main controller the cast yields null and neither branch runs.
    if (dynamic_cast<SliderPack::LookAndFeelMethods*> (&pack->getLookAndFeel()) != nullptr)
        pack->setSpecialLookAndFeel (&pack->getLookAndFeel(), false);
    else if (auto* global = mc != nullptr ? mc->getGlobalLookAndFeel() : nullptr; dynamic_cast<SliderPack::LookAndFeelMethods*> (global) != nullptr)
        pack->setSpecialLookAndFeel (global, false);

    juce::MouseCursor cursor;

    if (resolveMouseCursor (getScriptComponent(), cursor))
        pack->setMouseCursor (cursor);
}

SliderPackWrapper::~SliderPackWrapper()
{
    // The base members are still alive here; they are destroyed only after this body, so both ends
    // can still be reached to unregister.
    if (auto* sp = getScriptPack())
        sp->removeDataSourceListener (this);

    if (auto* p = getPack())
        p->removeListener (this);
}

SliderPack* SliderPackWrapper::getPack() const
{
    return dynamic_cast<SliderPack*> (getComponent());
}

SliderPackWrapper::ScriptSliderPack* SliderPackWrapper::getScriptPack() const
{
    return dynamic_cast<ScriptSliderPack*> (getScriptComponent());
}

//==============================================================================
void SliderPackWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    // A property that selects the data is finished here and never reaches the switch.
    if (refreshComplexDataForProperty (propertyIndex))
        return;

    auto* pack = getPack();

    if (pack == nullptr)
        return;

    switch (propertyIndex)
    {
        case Properties::min:
        case Properties::max:
        case ScriptSliderPack::StepSize:
            updatePackRange();
            break;
        case Properties::tooltip:
            pack->setTooltip (newValue.toString());
            break;
        case Properties::itemColour:
        case Properties::itemColour2:
        case Properties::textColour:
            updatePackColours();
            break;
        case ScriptSliderPack::FlashActive:
            // The flag is kept in the data rather than the control, so without data the change is
            // skipped.
            if (auto* d = pack->getData())
                d->setFlashActive ((bool) newValue);
            break;
        case ScriptSliderPack::ShowValueOverlay:
            if (auto* d = pack->getData())
                d->setShowValueOverlay ((bool) newValue);
            break;
        case ScriptSliderPack::MouseUpCallback:
            pack->setCallbackOnMouseUp ((bool) newValue);
            break;
        case ScriptSliderPack::StepSequencerMode:
            pack->setToggleMaxMode ((bool) newValue);
            break;
        default:
            break;
    }
}

void SliderPackWrapper::onValueChange (const juce::var&)
{
    auto* pack = getPack();
    auto* sp = getScriptPack();

    if (pack == nullptr || sp == nullptr)
        return;

    // The passed value is ignored; the widths come from the script component, and resized() then
    // lays the sliders out with them.
    pack->setSliderWidths (juce::var (sp->getWidthArray()));
    pack->resized();
}

void SliderPackWrapper::updatePackRange()
{
    auto* pack = getPack();
    auto* sp = getScriptPack();
    auto* d = pack != nullptr ? pack->getData() : nullptr;

    // A module's data keeps the range the module gave it.
    if (d == nullptr || sp == nullptr || sp->getConnectedProcessor() != nullptr)
        return;

    d->setRange ((double) getProperty (Properties::min), (double) getProperty (Properties::max),
                 (double) getProperty (ScriptSliderPack::StepSize));

    const auto range = d->getRange();

    for (int i = 0; i < pack->getNumSliders(); ++i)
    {
        if (auto* s = pack->getSlider (i))
        {
            // The range goes first because a slider clamps its value to its current range: going
            // from 0..1 to 0..10, a value of 5 set first would end up as 1. NaN or infinity is
            // replaced by 0, and no notification is sent, so the refresh isn't taken for an edit.
            const auto v = (double) d->getValue (i);
            s->setRange (range.getStart(), range.getEnd(), d->getStepSize());
            s->setValue (std::isfinite (v) ? v : 0.0, juce::dontSendNotification);
            s->repaint();
        }
    }

    pack->repaint();
}

void SliderPackWrapper::updatePackColours()
{
    auto* pack = getPack();

    if (pack == nullptr)
        return;

    // Two colours go to the individual sliders, the other two to the pack itself.
    pack->setColourForSliders (sliderColourId, getColourFrom (getProperty (Properties::itemColour)));
    pack->setColourForSliders (sliderTrackColourId, getColourFrom (getProperty (Properties::textColour)));
    pack->setColour (packOutlineColourId, getColourFrom (getProperty (Properties::itemColour2)));
    pack->setColour (packBackgroundColourId, getColourFrom (getProperty (Properties::bgColour)));
    pack->repaint();
}

} // namespace orvo::ScriptCreatedComponentWrappers
