/*
 * Turns the note number of a starting note into a modulation value by using it as an index into a
 * slider pack. The pack belongs to the slider pack processor, and this class holds just a pointer
 * that updateSliderPack fetches again whenever the data object changes. The pointer may be null,
 * so the methods check it before use.
 */
#include "engine/modules/modulators/ArrayModulator.h"

namespace orvo
{

namespace
{
    const juce::Identifier sliderPackDataId ("SliderPackData");
}

ArrayModulator::ArrayModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      VoiceStartModulator (mc, id, voiceAmount, modulationMode),
      SliderPackProcessor (mc, 1)
{
    getDispatcher().setNumAttributes ((juce::uint16) numSliders);
    updateSliderPack();

    // Full level on each slider gives a start value of 1 for any note until a slider is edited.
    if (sliderPack != nullptr)
        for (int i = 0; i < numSliders; ++i)
            sliderPack->setValue (i, 1.0f, juce::dontSendNotification);
}

ArrayModulator::~ArrayModulator() = default;

float ArrayModulator::getAttribute (int index) const
{
    return sliderPack != nullptr ? sliderPack->getValue (index) : 0.0f;
}

void ArrayModulator::applyAttribute (int index, float newValue)
{
    if (sliderPack != nullptr)
        sliderPack->setValue (index, newValue, juce::sendNotificationAsync, false);
}

float ArrayModulator::computeStartValue (const OrvoEvent& e)
{
    if (sliderPack == nullptr)
        return 1.0f;

    // The note number is the slider index without any mapping: note 60 reads slider 60.
    const auto note = e.getNoteNumber();
    sliderPack->setDisplayedIndex (note);
    return sliderPack->getValue (note);
}

void ArrayModulator::onDataObjectChanged (DataType, int)
{
    updateSliderPack();
}

void ArrayModulator::updateSliderPack()
{
    sliderPack = getSliderPack (0);

    // A replaced pack may have another size or range, so both are set again here.
    if (sliderPack != nullptr)
    {
        sliderPack->setNumSliders (numSliders);
        sliderPack->setRange (0.0, 1.0, 0.001);
    }
}

juce::ValueTree ArrayModulator::exportState() const
{
    auto v = VoiceStartModulator::exportState();

    if (sliderPack != nullptr)
        v.setProperty (sliderPackDataId, sliderPack->toBase64String(), nullptr);

    return v;
}

void ArrayModulator::restoreState (const juce::ValueTree& v)
{
    VoiceStartModulator::restoreState (v);

    if (sliderPack != nullptr)
        sliderPack->fromBase64String (v.getProperty (sliderPackDataId, juce::String()).toString());
}

} // namespace orvo
