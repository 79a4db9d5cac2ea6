#include "scripting/processors/hardcoded/CCToNoteProcessor.h"

#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/synths/ModulatorSynth.h"

namespace orvo
{

namespace
{
    constexpr int groupAmountAttribute = 7;

    // floor (groups x r x 0.5) takes two values or more from three groups on.
    constexpr int minGroupsForTwoPairs = 3;
}

CCToNoteProcessor::CCToNoteProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse)
    : HardcodedScriptProcessor (mc, id, synthToUse)
{
    onInit();
    registerControlParameters();
}

void CCToNoteProcessor::onInit()
{
    controls.setHeight (80);

    bypassButton = &controls.addButton ("Bypass", 0, 0);
    ccSelector = &controls.addComboBox ("ccSelector", 309, 15);

    // A restore runs this again: the items are added once.
    if (ccSelector->getItems().isEmpty())
        for (int i = 0; i < 128; ++i)
            ccSelector->addItem ("CC " + juce::String (i));

    // Off the audio thread: the sampler is held, so that a removal meanwhile waits for this.
    if (const auto s = samplerObject->holdSampler())
        s->enableRoundRobin (false);

    selectedController = 0;
    heldNote = -1;
    groupCount = 1;
    lastPair = 0;
    currentPair = 0;
    toggle = false;
}

void CCToNoteProcessor::onControl (Control* c, const juce::var& value)
{
    // Off the audio thread the sampler (the owner, when it is one) is held for the callback,
    // so that a removal meanwhile waits for it.
    const auto s = samplerObject->holdSampler();

    auto* owner = synthObject->getOwnerSynth();
    groupCount = owner != nullptr ? (int) owner->getAttribute (groupAmountAttribute) : -1;

    if (c == bypassButton)
    {
        if (s != nullptr)
            s->enableRoundRobin ((double) value > 0.5);
    }
    else if (c == ccSelector)
    {
        selectedController = (int) value;
    }
}

void CCToNoteProcessor::onNoteOn()
{
    heldNote = currentEvent->getNoteNumber();
    currentEvent->ignoreEvent (true);
}

void CCToNoteProcessor::onNoteOff()
{
    currentEvent->ignoreEvent (true);

    if (currentEvent->getNoteNumber() == heldNote)
        heldNote = -1;
}

int CCToNoteProcessor::drawPair() noexcept
{
    const auto numGroups = groupCount.load (std::memory_order_relaxed);

    // Below three groups every draw gives pair 0 (fewer than two pairs exist): redrawing
    // "until it differs" would never end on the audio thread, so the last pair is kept.
    if (numGroups < minGroupsForTwoPairs)
        return lastPair;

    int pair;

    do
    {
        pair = (int) std::floor ((float) numGroups * random.nextFloat() * 0.5f);
    }
    while (pair == lastPair);

    return pair;
}

void CCToNoteProcessor::onController()
{
    if (heldNote == -1 || currentEvent->getControllerNumber() != selectedController.load (std::memory_order_relaxed))
        return;

    if (bypassButton->getNumber() < 0.5)
    {
        const auto wasOn = toggle;
        toggle = ! toggle;

        if (wasOn && ! toggle)
        {
            currentPair = drawPair();
            lastPair = currentPair;
        }

        lastSelectedGroup = 2 * currentPair + 1 + (toggle ? 1 : 0);

        if (auto* s = samplerObject->getSampler())
            s->setActiveGroup (lastSelectedGroup);
    }

    int velocity = 0;

    if (currentEvent->isController() || currentEvent->isAftertouch())
        velocity = currentEvent->getControllerValue();
    else if (currentEvent->isPitchBend())
        velocity = currentEvent->getPitchWheelValue();

    if (velocity != 0)
        synthObject->addNoteOnInternal (1, heldNote, velocity, 0, 0);
}

} // namespace orvo
