/*
 * Lets a script function decide the order of plugin parameters. The factory wraps a sorter in a
 * plain sort function; for each comparison the sorter copies both parameters' properties into two
 * reused script objects and calls the script synchronously. Where the script gives no usable
 * answer, the index order decides that pair.
 */
#include "scripting/api/CustomSorter.h"

#include <cmath>

namespace orvo
{

CustomSorter::CustomSorter (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::var& function)
    : callback (owner, engine, function, 2)
{
    // Keeps the function alive for as long as the sort function is installed.
    callback.refreshFunction();

    // Both objects get all five properties once, so that fill() later only overwrites values. A
    // script that keeps an argument sees it change with the next comparison.
    for (auto& o : objects)
    {
        auto* d = new juce::DynamicObject();

        for (const auto& id : { typeId, parameterIndexId, typeIndexId, groupId, nameId })
            d->setProperty (id, 0);

        o = juce::var (d);
    }
}

void CustomSorter::fill (juce::DynamicObject& target, OrvoPluginParameterBase& parameter) const
{
    target.setProperty (typeId, parameter.getParameterKind());
    target.setProperty (parameterIndexId, parameter.getPluginParameterIndex());
    target.setProperty (typeIndexId, parameter.getSourceIndex());
    target.setProperty (groupId, parameter.getGroupName());
    target.setProperty (nameId, parameter.getFullName());
}

int CustomSorter::compare (OrvoPluginParameterBase* first, OrvoPluginParameterBase* second)
{
    fill (*objects[0].getDynamicObject(), *first);
    fill (*objects[1].getDynamicObject(), *second);

    juce::var answer;
    const auto r = callback.callSync (objects, 2, &answer);

    // Compared by its sign: a fraction is an order too, and NaN (like no answer) is none.
    const auto d = (double) answer;

    if (r.failed() || answer.isUndefined() || answer.isVoid() || std::isnan (d))
        return OrvoPluginParameterBase::compareByIndex (first, second);

    // -0.25 answers -1, where a cast to int would have made it a tie.
    return d < 0.0 ? -1 : (d > 0.0 ? 1 : 0);
}

OrvoPluginParameterBase::SortFunction CustomSorter::create (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine,
                                                            const juce::var& function)
{
    // Anything but a function selects the plain index order.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()) == nullptr)
        return OrvoPluginParameterBase::compareByIndex;

    // Copies of the returned function share this one sorter, which goes with the last copy. They
    // share its two argument objects too, so comparisons must not overlap.
    auto sorter = std::make_shared<CustomSorter> (owner, engine, function);

    return [sorter] (OrvoPluginParameterBase* first, OrvoPluginParameterBase* second)
    {
        return sorter->compare (first, second);
    };
}

} // namespace orvo
