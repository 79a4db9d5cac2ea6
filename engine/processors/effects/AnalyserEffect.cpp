/*
 * Passes audio through untouched while copying it into a ring buffer that display panels read.
 * applyEffect() does the copying on the audio thread, whereas changes of display kind or buffer
 * size go through the two deferred settings, because they rebuild objects or memory the views use.
 * getAttribute() answers a waiting value as if it had already been applied, so state export and
 * the interface do not see an outdated one. Without a ring buffer, attribute changes and audio are
 * ignored.
 */
#include "engine/processors/effects/AnalyserEffect.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

namespace
{
    /** Limited before the truncation, which is undefined for floats beyond an int. */
    int toWholeNumber (float value) noexcept
    {
        return (int) juce::jlimit (-1.0e9f, 1.0e9f, value);
    }

    const juce::Identifier analyserBufferLengthId ("BufferLength");
}

AnalyserEffect::AnalyserEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      ProcessorWithStaticExternalData (mc, 0, 0, 0, 1),
      previewTypeSetting (*this, PreviewType, 1.0f),
      bufferSizeSetting (*this, BufferSize, 8192.0f)
{
    // Names and descriptions are added in the order of the Parameters enum, since their position
    // stands for the attribute index.
    parameterNames.add ("PreviewType");
    parameterNames.add ("BufferSize");
    parameterDescriptions.add ("The index of the visualisation type.");
    parameterDescriptions.add ("The buffer size of the internal ring buffer.");

    ringBuffer = getDisplayBuffer (0);

    if (ringBuffer != nullptr)
    {
        ringBuffer->setGlobalUIUpdater (mc->getGlobalUIUpdater());
        ringBuffer->setRingBufferSize (2, 8192);
    }

    // Comes after the names are added, as the base class reads the parameter count in this call.
    completeChainSetup();
}

AnalyserEffect::~AnalyserEffect() = default;

float AnalyserEffect::getAttribute (int index) const
{
    switch (index)
    {
        // A waiting value is truncated the same way as on applying it, so a pending 3.7 already
        // answers 3.
        case PreviewType:   return (float) (previewTypeSetting.isPending() ? toWholeNumber (previewTypeSetting.getValue()) : previewType.load());
        case BufferSize:
        {
            if (ringBuffer == nullptr)
                return 0.0f;

            // A size still waiting for the message thread, as the ring buffer will take it:
            // the display kind's properties correct it (a spectrum, for one, takes 1024 at least).
            if (bufferSizeSetting.isPending())
            {
                auto size = toWholeNumber (bufferSizeSetting.getValue());

                if (auto properties = ringBuffer->getPropertyObject())
                    properties->validateInt (analyserBufferLengthId, size);
                else
                    size = juce::jlimit (minBufferSize, maxBufferSize, size);

                return (float) size;
            }

            return (float) ringBuffer->getReadBuffer().getNumSamples();
        }
        default:            return -1.0f;
    }
}

void AnalyserEffect::applyAttribute (int index, float newValue)
{
    // NaN is turned away here because converting it to an int is undefined and the limiting in
    // toWholeNumber() is not meant to catch it.
    if (ringBuffer == nullptr || std::isnan (newValue))
        return;

    const auto truncated = toWholeNumber (newValue);

    if (index == PreviewType)
    {
        // A new display kind makes new property objects for the views: a controller's move
        // applies on the message thread.
        if (! previewTypeSetting.set (newValue))
            return;

        const auto newType = truncated;

        // The same kind again returns early, so the views keep their property objects.
        if (newType == previewType)
            return;

        previewType = newType;

        // Lives until the end of this branch and so spans the change of the class index below.
        SimpleRingBuffer::ScopedPropertyRefresh refresh (ringBuffer.get());

        switch (newType)
        {
            case 2: ringBuffer->propertyObjectClassIndex = GoniometerClassIndex; break;
            case 3: ringBuffer->propertyObjectClassIndex = OscilloscopeClassIndex; break;
            case 4: ringBuffer->propertyObjectClassIndex = SpectrumClassIndex; break;
            // Other types, such as the initial 1, are remembered in previewType but leave the
            // class index as it was.
            default: break;
        }
    }
    else if (index == BufferSize)
    {
        // A new size reallocates the ring buffer: a controller's move applies on the message
        // thread.
        if (bufferSizeSetting.set (newValue))
            ringBuffer->setRingBufferSize (2, truncated);
    }
}

void AnalyserEffect::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    if (ringBuffer != nullptr)
        ringBuffer->setSamplerate (newSampleRate);
}

void AnalyserEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (ringBuffer != nullptr && ringBuffer->isActive())
        ringBuffer->write (buffer, startSample, numSamples);
}

juce::ValueTree AnalyserEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();
    // Read through getAttribute(), so a size or type still waiting for the message thread is saved
    // instead of the one it replaces.
    v.setProperty ("BufferSize", getAttribute (BufferSize), nullptr);
    v.setProperty ("PreviewType", getAttribute (PreviewType), nullptr);
    return v;
}

void AnalyserEffect::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);
    applyAttribute (BufferSize, (float) v.getProperty ("BufferSize", 0.0f));
    // A tree without this property gives type 0, which selects no new display class.
    applyAttribute (PreviewType, (float) v.getProperty ("PreviewType", 0.0f));
}

} // namespace orvo
