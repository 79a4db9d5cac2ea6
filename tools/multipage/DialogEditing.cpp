// The editing and helper operations of Dialog: page list changes, element lookups, tree walks
// and value-list conversions.
#include "tools/multipage/Dialog.h"

#include "tools/multipage/Factory.h"
#include "tools/multipage/PageBase.h"
#include "tools/multipage/PropertyIds.h"
#include "tools/multipage/State.h"

namespace orvo::multipage
{

namespace
{
    constexpr int maxTreeDepth = 256;

    // Visits v before its contents and returns true as soon as f does, which stops the whole walk.
    // Arrays are entered in both modes; allValues decides whether an object is entered through all
    // its properties or through its child list only. The root has depth 0, and an array counts as
    // a level of its own.
    bool walk (const juce::var& v, const std::function<bool (const juce::var&)>& f, bool allValues, int depth)
    {
        // Descriptions come from files: a cyclic or absurdly deep tree ends the walk.
        if (depth > maxTreeDepth)
            return false;

        if (f (v))
            return true;

        if (auto* a = v.getArray())
            for (const auto& item : *a)
                if (walk (item, f, allValues, depth + 1))
                    return true;

        if (auto* obj = v.getDynamicObject())
        {
            if (allValues)
            {
                for (const auto& p : obj->getProperties())
                    if (walk (p.value, f, allValues, depth + 1))
                        return true;
            }
            else if (auto* children = obj->getProperty (PropertyId::Children).getArray())
            {
                for (const auto& child : *children)
                    if (walk (child, f, allValues, depth + 1))
                        return true;
            }
        }

        return false;
    }
}

// Appends an empty list page to the description and builds its page record, keeping both lists in
// the same order because removeCurrentPage() uses one index for both. The current page index is
// not changed here.
void Dialog::addListPage()
{
    auto* s = state.get();

    if (! description.pageListData.isArray())
        description.pageListData = juce::var (juce::Array<juce::var>());

    auto* page = new juce::DynamicObject();
    page->setProperty (PropertyId::Type, "List");
    description.pageListData.append (juce::var (page));

    // The factory gets the element stored in the list, which refers to the same object as page,
    // not to a copy of its properties.
    if (auto record = Factory().create (description.pageListData[description.pageListData.size() - 1]))
    {
        if (s != nullptr)
            record->stateObject = s->getGlobalState();

        record->useGlobalState = true;
        pages.add (record);
    }

    refreshCurrentPage();
    resized();
    repaint();
}

bool Dialog::removeCurrentPage()
{
    if (auto* s = state.get())
    {
        const auto index = s->getCurrentPageIndex();

        // The description and the page records are checked separately, since either may be shorter
        // than the index.
        if (auto* list = description.pageListData.getArray(); list != nullptr && juce::isPositiveAndBelow (index, list->size()))
            list->remove (index);

        if (juce::isPositiveAndBelow (index, pages.size()))
            pages.remove (index);

        // With three pages, removing index 2 moves to index 1, while removing index 1 stays there
        // and shows the page that followed.
        s->setCurrentPageIndex (juce::jmin (index, description.pageListData.size() - 1));
    }

    refreshCurrentPage();
    resized();
    repaint();
    return true;
}

// Returns null when no page below root has this id.
Dialog::PageBase* Dialog::findPageBaseForID (juce::Component& root, const juce::String& id)
{
    PageBase* found = nullptr;

    callRecursive<PageBase> (&root, [&] (PageBase* p)
    {
        if (p->getId().toString() != id)
            return false;

        found = p;
        return true;
    });

    return found;
}

Dialog::PageBase* Dialog::findPageBaseForInfoObject (juce::Component& root, const juce::var& infoObject)
{
    PageBase* found = nullptr;

    callRecursive<PageBase> (&root, [&] (PageBase* p)
    {
        // Compares object identity, not content, so two pages with equal properties remain
        // distinct. The null test keeps a value without an object from matching a page that has
        // none either.
        if (p->getInfoObject().getDynamicObject() != infoObject.getDynamicObject() || infoObject.getDynamicObject() == nullptr)
            return false;

        found = p;
        return true;
    });

    return found;
}

bool Dialog::iterateJSON (const juce::var& v, const std::function<bool (const juce::var&)>& f)
{
    return walk (v, f, false, 0);
}

bool Dialog::iterateAllValues (const juce::var& v, const std::function<bool (const juce::var&)>& f)
{
    return walk (v, f, true, 0);
}

// Each array item gets a line break, the last one too: a and b become "a\nb\n", and an empty array
// gives an empty text. A value that is no array is converted without a break.
juce::String Dialog::joinVarAsLines (const juce::var& v)
{
    if (auto* a = v.getArray())
    {
        juce::String text;

        for (const auto& item : *a)
            text << item.toString() << "\n";

        return text;
    }

    return v.toString();
}

juce::var Dialog::parseCommaList (const juce::String& text)
{
    juce::Array<juce::var> parts;

    // Without quote characters, a comma inside quotes still splits. Empty parts are kept, so
    // "a,,b" gives three strings, while an empty text gives an empty array.
    for (const auto& p : juce::StringArray::fromTokens (text, ",", ""))
        parts.add (p.trim());

    return parts;
}

// Lists the top-level keys only, one per line; the text is empty when the state is gone or its
// global state is no object.
juce::String Dialog::getStateKeyList() const
{
    juce::String keys;

    if (auto* s = state.get())
        if (auto* obj = s->getGlobalState().getDynamicObject())
            for (const auto& p : obj->getProperties())
                keys << p.name.toString() << "\n";

    return keys;
}

juce::String Dialog::getStateResult() const
{
    if (auto* s = state.get())
        return s->getResult();

    return {};
}

juce::Component* Dialog::createCustomContent (const juce::var& data)
{
    const auto type = data[PropertyId::ContentType].toString();

    // An entry whose function is empty is passed over, so an unknown type and one without a
    // creator both end in null.
    for (const auto& [name, create] : contentTypes)
        if (name.toString() == type && create)
            return create (*this, data);

    return nullptr;
}

} // namespace orvo::multipage
