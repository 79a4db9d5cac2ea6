#include "ui/multipage/PageInfo.h"

#include "ui/multipage/PageBase.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/elements/Container.h"

namespace orvo::multipage
{

std::unique_ptr<Dialog::PageBase> Dialog::PageInfo::create (Dialog& dialog, int width) const
{
    if (! createFunction)
        return nullptr;

    std::unique_ptr<PageBase> element (createFunction (dialog, width, data));

    if (element == nullptr)
        return nullptr;

    if (! useGlobalState && stateObject.isObject())
        element->setStateObject (stateObject);

    if (! element->hasCustomCheck() && customCheck)
        element->setCustomCheckFunction (customCheck);

    if (auto* container = dynamic_cast<factory::Container*> (element.get()))
        for (auto* child : childItems)
            container->addChild (child);

    return element;
}

juce::var& Dialog::PageInfo::operator[] (const juce::Identifier& id)
{
    if (auto* o = data.getDynamicObject())
    {
        if (! o->hasProperty (id))
            o->setProperty (id, juce::var());

        return *o->getProperties().getVarPointer (id);
    }

    static juce::var nullValue;
    nullValue = juce::var();
    return nullValue;
}

Dialog::PageInfo* Dialog::PageInfo::getChildRecursive (const juce::String& id)
{
    std::function<PageInfo* (PageInfo&)> find = [&] (PageInfo& p) -> PageInfo*
    {
        if (p.data[PropertyId::ID].toString() == id)
            return &p;

        for (auto* c : p.childItems)
            if (auto* found = find (*c))
                return found;

        return nullptr;
    };

    if (auto* found = find (*this))
        return found;

    return this;
}

void Dialog::PageInfo::setStateObject (const juce::var& newStateObject)
{
    stateObject = newStateObject;
    useGlobalState = false;
}

} // namespace orvo::multipage
