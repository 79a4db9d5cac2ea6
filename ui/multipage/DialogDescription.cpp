#include "ui/multipage/DialogDescription.h"

#include "engine/foundation/graphics/FontData.h"
#include "ui/multipage/PropertyIds.h"

namespace orvo::multipage
{

namespace
{
    const juce::Identifier onValueKey ("onValue");
    const juce::Identifier fontKey ("Font");
    const juce::Identifier boldFontKey ("BoldFont");

    juce::var createPage (const juce::String& type)
    {
        auto* page = new juce::DynamicObject();
        page->setProperty (PropertyId::Type, type);
        return juce::var (page);
    }
}

juce::var DialogDescription::createDefaultProperties()
{
    auto* p = new juce::DynamicObject();
    p->setProperty (PropertyId::Header, "Header");
    p->setProperty (PropertyId::Subtitle, "Subtitle");
    p->setProperty (PropertyId::Image, "");
    p->setProperty (PropertyId::ProjectName, "MyProject");
    p->setProperty (PropertyId::Company, "MyCompany");
    p->setProperty (PropertyId::Version, "1.0.0");
    p->setProperty (PropertyId::BinaryName, "My Binary");
    p->setProperty (PropertyId::Icon, "");
    p->setProperty (PropertyId::UseGlobalAppData, false);
    return juce::var (p);
}

DialogDescription DialogDescription::fromJSON (const juce::var& document,
                                               const MarkdownStyleData::FontLoader& loadFont,
                                               bool addEmptyPage)
{
    DialogDescription d;

    const auto style = document[PropertyId::StyleData];

    if (style.isObject())
    {
        d.styleData.fromDynamicObject (style, loadFont);
    }
    else
    {
        // The default fonts go through the loader as stored names do, so that a dialog written
        // from the defaults reads back with the fonts it wrote.
        d.styleData.fromDynamicObject (d.styleData.toDynamicObject(), loadFont);
        d.styleData.bgColour = juce::Colour (0xff333333);
    }

    const auto layout = document[PropertyId::LayoutData];

    if (layout.isObject())
        d.positionInfo.fromVar (layout);

    d.properties = document[PropertyId::Properties];

    if (! d.properties.isObject())
        d.properties = createDefaultProperties();

    d.pageListData = document[PropertyId::Children];

    // Only a document without a page list gets the empty page, so a stored dialog reads
    // back with the pages it had.
    if (! d.pageListData.isArray())
    {
        juce::Array<juce::var> pages;

        if (addEmptyPage)
            pages.add (createPage ("List"));

        d.pageListData = pages;
    }

    return d;
}

juce::var DialogDescription::toJSON (const juce::var& globalState, const Asset::List& assets,
                                     const juce::File& rootDirectory) const
{
    auto style = styleData.toDynamicObject();

    for (auto* a : assets)
    {
        if (a->type != Asset::Type::Font || a->data.isEmpty())
            continue;

        if (auto typeface = orvo::FontData::createTypeface (a->data.getData(), a->data.getSize()))
        {
            const auto reference = "${" + a->id + "}";

            for (const auto& key : { fontKey, boldFontKey })
                if (style[key].toString() == typeface->getName())
                    style.getDynamicObject()->setProperty (key, reference);
        }
    }

    juce::Array<juce::var> assetList;

    for (auto* a : assets)
        assetList.add (a->toJSON (false, rootDirectory));

    auto* document = new juce::DynamicObject();
    document->setProperty (PropertyId::StyleData, style);
    document->setProperty (PropertyId::Properties, properties);
    document->setProperty (PropertyId::LayoutData, positionInfo.toVar());
    document->setProperty (PropertyId::GlobalState, globalState.isObject() ? globalState : juce::var (new juce::DynamicObject()));
    document->setProperty (PropertyId::Children, pageListData);
    document->setProperty (PropertyId::Assets, assetList);

    return cloneWithoutOnValue (juce::var (document));
}

juce::var DialogDescription::cloneWithoutOnValue (const juce::var& v)
{
    if (auto* object = v.getDynamicObject())
    {
        auto* copy = new juce::DynamicObject();

        for (const auto& p : object->getProperties())
            if (p.name != onValueKey)
                copy->setProperty (p.name, cloneWithoutOnValue (p.value));

        return juce::var (copy);
    }

    if (auto* array = v.getArray())
    {
        juce::Array<juce::var> copy;
        copy.ensureStorageAllocated (array->size());

        for (const auto& element : *array)
            copy.add (cloneWithoutOnValue (element));

        return copy;
    }

    return v;
}

} // namespace orvo::multipage
