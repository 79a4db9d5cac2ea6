#include "app/frontend/PluginParameterValidation.h"

#include "engine/project/ui/MessageWithIcon.h"

#include <cmath>

namespace orvo
{

namespace
{
juce::String getNameOf (const juce::AudioProcessorParameter& p)
{
    return p.getName (1024);
}

/** A value that is no number stays no number: that is no change, though NaN != NaN. */
bool isSameValue (float a, float b)
{
    return a == b || (std::isnan (a) && std::isnan (b));
}
} // namespace

juce::Array<juce::HostedAudioProcessorParameter*> PluginParameterValidation::getHostParameters (juce::AudioProcessor& processor)
{
    juce::Array<juce::HostedAudioProcessorParameter*> list;

    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            list.add (hosted);

    return list;
}

juce::Result PluginParameterValidation::checkParameterIds (const juce::Array<juce::HostedAudioProcessorParameter*>& parameters)
{
    juce::StringArray ids;

    for (auto* p : parameters)
    {
        const auto id = p->getParameterID();

        if (id.isEmpty())
            return juce::Result::fail (getNameOf (*p) + " has undefined pluginParameterName property but is defined as plugin parameter");

        if (ids.contains (id))
            return juce::Result::fail (getNameOf (*p) + " has a duplicate plugin parameter ID");

        ids.add (id);
    }

    return juce::Result::ok();
}

juce::Result PluginParameterValidation::checkMetaParameters (const juce::Array<juce::HostedAudioProcessorParameter*>& parameters,
                                                             juce::Random& random, int waitMilliseconds)
{
    for (auto* p : parameters)
    {
        if (p->isMetaParameter())
            continue;

        juce::Array<float> before;

        for (auto* other : parameters)
            before.add (other->getValue());

        p->setValueNotifyingHost (random.nextFloat());
        juce::Thread::sleep (waitMilliseconds);

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* other = parameters.getUnchecked (i);

            if (other != p && ! isSameValue (other->getValue(), before.getUnchecked (i)))
                return juce::Result::fail (getNameOf (*p) + " changed " + getNameOf (*other) + " without being marked as meta parameter");
        }
    }

    return juce::Result::ok();
}

juce::Result PluginParameterValidation::validate (juce::AudioProcessor& processor, int waitMilliseconds)
{
    const auto parameters = getHostParameters (processor);

    juce::Array<float> stored;

    for (auto* p : parameters)
        stored.add (p->getValue());

    auto result = checkParameterIds (parameters);

    if (result.wasOk())
    {
        juce::Random random;
        result = checkMetaParameters (parameters, random, waitMilliseconds);
    }

    // The random values never persist. Meta parameters move others, so they go back first
    // and the others are then set to what they held.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < parameters.size(); ++i)
            if (parameters.getUnchecked (i)->isMetaParameter() == (pass == 0))
                parameters.getUnchecked (i)->setValueNotifyingHost (stored.getUnchecked (i));

    // A parameter that moves another without the meta flag (the fault this check finds) may
    // have moved one that was put back before it: those are set again until all hold their
    // values, at most once per parameter.
    for (int round = 0; round < parameters.size(); ++round)
    {
        bool allBack = true;

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* p = parameters.getUnchecked (i);

            if (! isSameValue (p->getValue(), stored.getUnchecked (i)))
            {
                p->setValueNotifyingHost (stored.getUnchecked (i));
                allBack = false;
            }
        }

        if (allBack)
            break;
    }

    if (result.failed())
        MessageWithIcon::showMessageWindow (failureTitle, result.getErrorMessage(), MessageWithIcon::Error);

    return result;
}

} // namespace orvo
