#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

//==============================================================================
/** A constrainer that refuses the types of a list and permits every other id. The
    constrainers of groups and of chains without note input differ only in their lists.
*/
class ForbiddenTypesConstrainer  : public FactoryType::Constrainer
{
public:
    /** False for the ids of the list, true for every other id. */
    bool isTypePermitted (const juce::Identifier& typeId) const override
    {
        for (const auto& entry : forbiddenTypes)
            if (entry.type == typeId)
                return false;

        return true;
    }

    juce::String getDescription() const override    { return description; }

protected:
    explicit ForbiddenTypesConstrainer (const juce::String& descriptionText)
        : description (descriptionText)
    {
    }

    /** Filled by the subclass's constructor. */
    juce::Array<FactoryType::TypeEntry> forbiddenTypes;

private:
    const juce::String description;
};

} // namespace orvo
