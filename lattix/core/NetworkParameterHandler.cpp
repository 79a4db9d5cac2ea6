#include "lattix/core/NetworkParameterHandler.h"

#include "lattix/core/Parameter.h"

namespace lattix
{

Parameter* NetworkParameterHandler::getParameterAt (int index) const
{
    if (auto* r = root.get())
        if (juce::isPositiveAndBelow (index, r->getNumParameters()))
            return r->getParameterFromIndex (index);

    return nullptr;
}

juce::Identifier NetworkParameterHandler::getParameterId (int index) const
{
    if (auto* p = getParameterAt (index))
        if (const auto id = p->getId(); id.isNotEmpty())
            return juce::Identifier (id);

    return {};
}

int NetworkParameterHandler::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    if (auto* r = root.get())
        for (int i = 0; i < r->getNumParameters(); ++i)
            if (auto* p = r->getParameterFromIndex (i); p != nullptr && p->getId() == id.toString())
                return i;

    return -1;
}

int NetworkParameterHandler::getNumParameters() const
{
    auto* r = root.get();
    return r != nullptr ? r->getNumParameters() : 0;
}

void NetworkParameterHandler::setParameter (int index, float newValue)
{
    if (auto* p = getParameterAt (index))
        p->setValueAsync ((double) newValue);
}

float NetworkParameterHandler::getParameter (int index) const
{
    auto* p = getParameterAt (index);
    return p != nullptr ? (float) p->getValue() : 0.0f;
}

} // namespace lattix
