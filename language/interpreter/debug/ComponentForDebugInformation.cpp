#include "language/interpreter/debug/ComponentForDebugInformation.h"

namespace orvo
{

ComponentForDebugInformation::ComponentForDebugInformation (DebugableObjectBase* objectToShow,
                                                            ApiProviderBase::Holder* holderToUse)
    : holder (holderToUse),
      object (objectToShow)
{
    jassert (objectToShow != nullptr);

    if (objectToShow != nullptr)
        expression = objectToShow->lastExpression;
}

ComponentForDebugInformation::~ComponentForDebugInformation() = default;

juce::String ComponentForDebugInformation::getTitle() const
{
    if (auto* o = object.get())
        return o->getDebugName() + ": " + expression;

    return expression;
}

void ComponentForDebugInformation::searchAgain()
{
    if (object.get() != nullptr)
        return;

    auto* h = holder.get();

    if (h == nullptr)
        return;

    auto* provider = h->getProviderBase();

    if (provider == nullptr)
        return;

    const juce::ScopedReadLock sl (h->getDebugLock());

    for (int i = 0; i < provider->getNumDebugObjects(); ++i)
        if (searchInEntry (provider->getDebugInformation (i)))
            return;
}

bool ComponentForDebugInformation::searchInEntry (DebugInformationBase::Ptr entry)
{
    if (entry == nullptr)
        return false;

    if (auto* h = holder.get(); h != nullptr && h->isWriteLockActive())
        return true;

    if (entry->getCodeToInsert() == expression)
    {
        // The popup was opened with the entry's debuggable object; a variable's entry gives
        // its value only there, so that object comes first.
        auto* found = entry->getDebugableObject();
        object = found != nullptr ? found : entry->getObject();
        refresh();
        return true;
    }

    for (int i = 0; i < entry->getNumChildElements(); ++i)
        if (searchInEntry (entry->getChildElement (i)))
            return true;

    return false;
}

juce::ReadWriteLock& ComponentForDebugInformation::getPaintLock()
{
    if (auto* h = holder.get())
        return h->getDebugLock();

    return ownLock;
}

} // namespace orvo
