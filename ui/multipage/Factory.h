#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "ui/multipage/PageInfo.h"

namespace orvo::multipage
{

/** Turns the Type text of an element description into the record that builds that element.
    It holds the table of every element, action, task and constant type with its category;
    each user builds its own instance. A type whose element class is not part of this build
    yet is listed with no creation function, so its records make no element.
*/
class Factory  : public PathFactory
{
public:
    struct Item
    {
        bool isContainer = false;
        juce::Identifier id;
        juce::Identifier category;
        Dialog::PageInfo::CreateFunction create;
    };

    Factory();

    /** A record sharing the description for a non-empty Type, null otherwise. */
    Dialog::PageInfo::Ptr create (const juce::var& description) const;

    /** The type names in registration order. */
    juce::StringArray getIdList() const;

    /** The names under their category headers, each group sorted. */
    juce::StringArray getPopupMenuList() const;

    juce::Colour getColourForType (const juce::Identifier& type) const;
    bool needsIdAtCreation (const juce::Identifier& type) const;

    /** The category of the type, or the name itself when it is not registered. */
    juce::String getCategoryName (const juce::String& typeName) const;

    juce::Path createPath (const juce::String&) override   { return {}; }

    const juce::Array<Item>& getItems() const noexcept   { return items; }

private:
    const Item* findItem (const juce::Identifier& type) const;

    /** Gives the table entry of the class's type name its creation function. */
    template <typename T>
    void registerType()
    {
        for (auto& item : items)
            if (item.id == T::getStaticId())
                item.create = [] (Dialog& d, int width, const juce::var& description) -> Dialog::PageBase*
                {
                    return new T (d, width, description);
                };
    }

    juce::Array<Item> items;
};

} // namespace orvo::multipage
