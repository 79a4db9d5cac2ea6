/*
 * Steps an attack-release envelope sample by sample and draws the same envelope for a display.
 * Each time or rate setter of a voice ends in updateDeltas, a gate change sets the target and
 * wakes the voice, and tick then moves a linear ramp and a smoother side by side and blends them
 * by the curve. For the display, the core registers itself as the buffer's writer, and the
 * property object replays a temporary voice from the three stored values.
 */
#include "lattix/nodes/envelope/SimpleArBase.h"

#include <cmath>

namespace lattix::envelope::pimpl
{

// At 44100 Hz, 10 ms is 441 samples: the attack ramp gains 1/441 per sample and the release ramp
// loses 0.9/441, so a full fall takes 490 samples.
void simple_ar_base::State::updateDeltas() noexcept
{
    const auto attackSamples = (double) smoother.attack * 0.001 * smoother.sampleRate;
    const auto releaseSamples = (double) smoother.release * 0.001 * smoother.sampleRate;

    attackDelta = attackSamples > 0.0 ? 1.0 / attackSamples : 1.0;

    // nine tenths of the rate that would cover the release time
    releaseDelta = releaseSamples > 0.0 ? 0.9 / releaseSamples : 1.0;
}

void simple_ar_base::State::setAttackTime (float ms) noexcept
{
    smoother.attack = ms;

    if (ms != 0.0f)
        smoother.refreshCoefficients();
    else
        smoother.attackCoefficient = 0.0;

    updateDeltas();
}

void simple_ar_base::State::setReleaseTime (float ms) noexcept
{
    smoother.setReleaseTime (ms);
    updateDeltas();
}

void simple_ar_base::State::setSampleRate (double newRate) noexcept
{
    smoother.setSampleRate (newRate);
    updateDeltas();
}

void simple_ar_base::State::setGate (double value) noexcept
{
    const bool on = value > 0.5;

    // A repeated value changes nothing, and exactly 0.5 counts as off. Ramp and smoother are not
    // reset, so a gate that returns during the release climbs from the level reached.
    if ((targetValue == 1.0f) != on)
    {
        targetValue = on ? 1.0f : 0.0f;
        active = true;
    }
}

float simple_ar_base::State::tick() noexcept
{
    // A settled voice returns exactly 0 or 1, while lastValue keeps the last computed output,
    // which may be up to 0.0001 away.
    if (! active)
        return targetValue;

    const bool gateOn = targetValue == 1.0f;

    linearRamp = gateOn ? juce::jmin (linearRamp + attackDelta, 1.0) : juce::jmax (linearRamp - releaseDelta, 0.0);

    // Stepped even when the curve ignores it, so that a curve lowered below 0.5 during a move
    // blends in a current value.
    const auto smoothed = smoother.step ((double) targetValue);
    const auto c = (double) curve;
    double output;

    if (curve == 0.5f)
        output = linearRamp;
    else if (curve < 0.5f)
        output = (1.0 - 2.0 * c) * smoothed + 2.0 * c * linearRamp;
    else
    {
        // A curve of 0.75 gives f = 0.5; with the ramp at 0.5 the power term is about 0.113 and
        // the output about 0.307.
        const auto f = (c - 0.5) * 2.0;
        output = std::pow (linearRamp, 3.1415927) * f + (1.0 - f) * linearRamp;
    }

    lastValue = (float) output;
    // The blended output decides when the voice rests, not the ramp: at a curve of 1 a release can
    // stop with the ramp still near 0.05, and the next attack starts there.
    active = std::abs (targetValue - lastValue) > 0.0001f;
    running = active || gateOn;
    return lastValue;
}

//==============================================================================
simple_ar_base::~simple_ar_base()
{
    setDisplayBuffer (nullptr);
}

void simple_ar_base::setDisplayValue (int index, double value) noexcept
{
    // The gate has no slot in displayValues, so it must be handled before the range check below.
    if (index == GateDisplay)
    {
        if (auto* b = displayBuffer.get())
            b->getUpdater().sendDisplayIndexMessage ((float) value, juce::sendNotificationAsync, true);

        return;
    }

    if (! juce::isPositiveAndBelow (index, 3))
        return;

    displayValues[index] = value;

    if (auto* b = displayBuffer.get())
        b->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, index);
}

void simple_ar_base::setDisplayBuffer (orvo::ComplexDataUIBase* data)
{
    // the display finds its properties by class index; they are made here, in this area
    static const bool registered = []
    {
        orvo::SimpleRingBuffer::registerPropertyObjectType (displayPropertyClassIndex, [] (orvo::SimpleRingBuffer::WriterBase* w)
        {
            return static_cast<orvo::SimpleRingBuffer::PropertyObject*> (new PropertyObject (w));
        });

        return true;
    }();

    juce::ignoreUnused (registered);

    // The writer is cleared only while it is still this core; another writer that has taken over
    // the buffer stays attached.
    if (displayBuffer != nullptr && displayBuffer->getCurrentWriter() == this)
        displayBuffer->setCurrentWriter (nullptr);

    displayBuffer = orvo::SimpleRingBuffer::fromComplexData (data);

    if (displayBuffer != nullptr)
    {
        const orvo::SimpleRingBuffer::ScopedPropertyRefresh refresh (displayBuffer.get());
        displayBuffer->propertyObjectClassIndex = displayPropertyClassIndex;
        displayBuffer->setCurrentWriter (this);
    }
}

//==============================================================================
bool simple_ar_base::PropertyObject::validateInt (const juce::Identifier& id, int& value) const
{
    return forceFixedShape (id, value, bufferLength, 1, false);
}

void simple_ar_base::PropertyObject::transformReadBuffer (juce::AudioSampleBuffer& b)
{
    auto* w = getTypedWriter<simple_ar_base>();

    if (w == nullptr || b.getNumChannels() < 1)
        return;

    renderCurve (b.getWritePointer (0), b.getNumSamples(), w->displayValues[AttackTimeDisplay],
                 w->displayValues[ReleaseTimeDisplay], w->displayValues[CurveDisplay]);
}

// Uses the same State code as the audio, so the drawing follows tick. For 10 ms each way the rate
// is 512 / 0.12 s, about 4267 Hz, and the attack ramp spans about 43 samples.
void simple_ar_base::PropertyObject::renderCurve (float* samples, int numSamples, double a, double r, double c) noexcept
{
    State voice;
    voice.smoother.attack = (float) a;
    voice.smoother.release = 10.0f;
    voice.smoother.attackCoefficient = -1.0;
    voice.smoother.releaseCoefficient = -1.0;
    voice.curve = 0.0f;
    voice.setAttackTime ((float) a);
    voice.setReleaseTime ((float) r);
    voice.curve = (float) c;

    // attack, release and 100 ms together span half the buffer of 1024
    voice.setSampleRate (512.0 / ((a + r) * 0.001 + 0.1));

    voice.smoother.value = 0.0;
    voice.lastValue = 0.0f;
    voice.linearRamp = 0.0;
    voice.targetValue = 1.0f;
    voice.active = true;
    voice.running = false;

    int i = 0;

    while (i < numSamples)
    {
        samples[i++] = voice.tick();

        if (! voice.active)
            break;
    }

    // Reached with room left only once the attack has settled: this tick gives exactly 1, then the
    // gate closes. An attack that fills the samples leaves no release to draw.
    if (i < numSamples)
    {
        samples[i++] = voice.tick();

        if (voice.targetValue == 1.0f)
            voice.setGate (0.0);
    }

    while (i < numSamples)
        samples[i++] = voice.tick();
}

} // namespace lattix::envelope::pimpl
