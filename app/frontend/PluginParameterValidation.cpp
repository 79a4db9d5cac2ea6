/*
 * Checks that plugin parameters have unique, non-empty IDs and that moving one does not move
 * another unless it is marked as a meta parameter. The same pair of checks exists twice:
 * validateInterface works on the components of the script interface, validate on the parameters
 * the host sees. In both, the ID check comes first and the slower movement check runs only if it
 * passed. Since the movement check really changes values, both entry points store the state
 * beforehand and put it back afterwards, whatever the outcome, before a failure is shown in a
 * message window.
 */
#include "app/frontend/PluginParameterValidation.h"

#include "engine/project/ui/MessageWithIcon.h"
#include "scripting/components/ScriptButton.h"
#include "scripting/components/ScriptComboBox.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptSlider.h"
#include "scripting/processors/JavascriptMidiProcessor.h"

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

// Qualified: the neighbouring sources of the same unity build have ids of these names.
namespace ComponentIds
{
const juce::Identifier saveInPreset ("saveInPreset");
const juce::Identifier isPluginParameter ("isPluginParameter");
const juce::Identifier pluginParameterName ("pluginParameterName");
const juce::Identifier isMetaParameter ("isMetaParameter");
const juce::Identifier min ("min");
const juce::Identifier max ("max");
}
} // namespace

//==============================================================================
bool PluginParameterValidation::forEachPluginParameterComponent (const ScriptingApi::Content& content, const ComponentFunction& f,
                                                                 const ScriptComponent* excluded)
{
    // Visits the components in index order. The return value tells whether the walk reached the
    // end: false means that the function stopped it by returning false. A component equal to
    // excluded is passed over, which lets a caller compare one component with all the others.
    for (int i = 0; i < content.getNumComponents(); ++i)
    {
        auto* c = content.getComponentByIndex (i);

        if (c == nullptr || c == excluded)
            continue;

        if ((bool) c->getScriptObjectProperty (ComponentIds::saveInPreset) && (bool) c->getScriptObjectProperty (ComponentIds::isPluginParameter))
            if (! f (*c))
                return false;
    }

    return true;
}

juce::Result PluginParameterValidation::checkComponentParameterNames (const ScriptingApi::Content& content)
{
    // The lambda writes to the captured result and returns false on failure, so the first faulty
    // component ends the walk and its message is the one reported. The comparison is
    // case-sensitive: "Gain" and "gain" count as two IDs.
    juce::StringArray names;
    auto result = juce::Result::ok();

    forEachPluginParameterComponent (content, [&] (ScriptComponent& c)
    {
        const auto name = c.getScriptObjectProperty (ComponentIds::pluginParameterName).toString();

        if (name.isEmpty())
            result = juce::Result::fail (c.getName().toString() + " has undefined pluginParameterName property but is defined as plugin parameter");
        else if (names.contains (name))
            result = juce::Result::fail (c.getName().toString() + " has a duplicate plugin parameter ID");
        else
            names.add (name);

        return result.wasOk();
    });

    return result;
}

juce::var PluginParameterValidation::createTestValue (const ScriptComponent& component, juce::Random& random)
{
    const auto min = (double) component.getScriptObjectProperty (ComponentIds::min);
    const auto max = (double) component.getScriptObjectProperty (ComponentIds::max);

    // With min -100, max 0 and a random 0.25 this gives -75. If max lies below min, jmax makes the
    // span 0 and the result is min.
    if (dynamic_cast<const ScriptingApi::Content::ScriptSlider*> (&component) != nullptr
        || dynamic_cast<const ScriptingApi::Content::ScriptPanel*> (&component) != nullptr)
        return min + random.nextDouble() * (juce::jmax (min, max) - min);

    // Flips the button, 0 to 1 or 1 to 0, so that the test value differs from the current one.
    if (dynamic_cast<const ScriptingApi::Content::ScriptButton*> (&component) != nullptr)
        return 1.0 - (double) component.getValue();

    // Item numbers start at 1. With max 5, nextInt (4) gives 0 to 3 and the result is 1 to 4;
    // below 2 it is 1.
    if (dynamic_cast<const ScriptingApi::Content::ScriptComboBox*> (&component) != nullptr)
        return max < 2.0 ? 1 : 1 + random.nextInt (juce::jmax (1, (int) max - 1));

    // Other component types get a void var, which the caller's conversion to double turns into 0.
    return {};
}

juce::Result PluginParameterValidation::checkComponentMetaParameters (JavascriptMidiProcessor& script, juce::Random& random,
                                                                      int waitMilliseconds)
{
    auto* content = script.getScriptingContent();

    if (content == nullptr)
        return juce::Result::ok();

    auto result = juce::Result::ok();

    forEachPluginParameterComponent (*content, [&] (ScriptComponent& c)
    {
        if ((bool) c.getScriptObjectProperty (ComponentIds::isMetaParameter))
            return true;

        // A fresh snapshot is taken for each tested component, because the components tested
        // before it keep their test values. Only what changes during this step is therefore blamed
        // on c.
        juce::DynamicObject::Ptr values (new juce::DynamicObject());

        forEachPluginParameterComponent (*content, [&values] (ScriptComponent& other)
        {
            values->setProperty (other.getName(), other.getValue());
            return true;
        }, &c);

        const auto newValue = createTestValue (c, random);
        values->setProperty (c.getName(), newValue);
        // The attribute index of the script is the component's index in the content, not its place
        // among the plugin parameters.
        script.setAttribute (content->getComponentIndex (&c), (float) (double) newValue, dispatch::DispatchType::sync);

        // Gives reactions that do not happen within the call time to arrive; what comes after the
        // wait is not seen by the comparison below.
        juce::Thread::sleep (waitMilliseconds);

        forEachPluginParameterComponent (*content, [&] (ScriptComponent& other)
        {
            // If c is moved and another component goes from 0.2 to 0.5, the check fails and names
            // both. Returning false ends this inner walk, and the failed result then ends the
            // outer one.
            if (other.getValue() == values->getProperty (other.getName()))
                return true;

            result = juce::Result::fail (c.getName().toString() + " changed " + other.getName().toString()
                                         + " without being marked as meta parameter");
            return false;
        }, &c);

        return result.wasOk();
    });

    return result;
}

juce::Result PluginParameterValidation::validateInterface (MainController& mc, int waitMilliseconds)
{
    auto* script = JavascriptMidiProcessor::findFirstInterfaceProcessor (&mc);
    auto* content = script != nullptr ? script->getScriptingContent() : nullptr;

    if (content == nullptr)
        return juce::Result::ok();

    // Taken before either check. There must be no early return between here and the restoring
    // call, or the test values would stay in the interface.
    const auto stored = script->exportState();
    auto result = checkComponentParameterNames (*content);

    if (result.wasOk())
    {
        juce::Random random;
        result = checkComponentMetaParameters (*script, random, waitMilliseconds);
    }

    // The test values never persist.
    script->restoreState (stored);

    if (result.failed())
        MessageWithIcon::showMessageWindow (failureTitle, result.getErrorMessage(), MessageWithIcon::Error);

    return result;
}

juce::Array<juce::HostedAudioProcessorParameter*> PluginParameterValidation::getHostParameters (juce::AudioProcessor& processor)
{
    juce::Array<juce::HostedAudioProcessorParameter*> list;

    // Only hosted parameters carry a parameter ID, so others are left out of both checks and of
    // the restoring.
    for (auto* p : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            list.add (hosted);

    return list;
}

juce::Result PluginParameterValidation::checkParameterIds (const juce::Array<juce::HostedAudioProcessorParameter*>& parameters)
{
    // The first empty or repeated ID ends the check: for "a", "b", "a" the third parameter is
    // reported.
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

        // Read anew for each tested parameter, since those tested earlier stay at their random
        // values. The entries match the parameters by index.
        juce::Array<float> before;

        for (auto* other : parameters)
            before.add (other->getValue());

        // Host values are normalised, so a random number from 0 up to but not including 1 fits any
        // parameter.
        p->setValueNotifyingHost (random.nextFloat());
        juce::Thread::sleep (waitMilliseconds);

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* other = parameters.getUnchecked (i);

            // The tested parameter itself is expected to change and is skipped. The comparison has
            // no tolerance, so even a tiny shift in another parameter counts as a change.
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

    // Matches the parameter list by index; the list must keep its order until the values are put
    // back.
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
        // Stays true only if a whole round finds nothing to set. Example with the order B, A,
        // where A moves B: putting A back disturbed B, so the first round sets B again, and the
        // second finds both in place and ends the loop.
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

    // Shown only once the values are back, so the message window never appears over an interface
    // still holding test values.
    if (result.failed())
        MessageWithIcon::showMessageWindow (failureTitle, result.getErrorMessage(), MessageWithIcon::Error);

    return result;
}

} // namespace orvo
