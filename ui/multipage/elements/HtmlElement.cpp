#include "ui/multipage/elements/HtmlElement.h"

#include "engine/foundation/helpers/XmlDocumentType.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "ui/multipage/Factory.h"
#include "ui/multipage/HtmlConverter.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::multipage::factory
{

HtmlElement::HtmlElement (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description),
      width (w)
{
    simple_css::ComponentStyleProperties::setInlineStyle (*this, "width: 100%; height: auto;display:flex;");
    setSize (w, 0);
}

HtmlElement::~HtmlElement()
{
    for (auto* c : childItems)
        removeFlexItem (*c);
}

void HtmlElement::postInit()
{
    init();

    for (auto* c : childItems)
        removeFlexItem (*c);

    childItems.clear();

    auto* s = rootDialog.getState();

    if (s == nullptr)
        return;

    auto code = infoObject[PropertyId::Code].toString();

    if (code.startsWith ("$"))
        code = s->loadText (code, true);

    // Markup from the dialog document or its assets: the program's reader refuses what JUCE's
    // parser would loop on, recurse too deep into or read files for; "<!DOCTYPE html>" only
    // names the type.
    auto xml = XmlReader::parse (XmlDocumentType::removeNamingDeclaration (code));

    if (xml == nullptr)
        return;

    std::unique_ptr<simple_css::StyleSheet::Collection::DataProvider> provider (rootDialog.createDataProvider());
    HtmlConversionContext context;
    const auto converted = HtmlConverter().convert (*xml, provider.get(), context);

    if (const auto r = HtmlConverter::applyHead (context, provider.get(), *s); r.failed())
    {
        rootDialog.setCurrentErrorElement (this);
        showFailureInModalHelp (r.getErrorMessage());
    }

    if (auto* cssRoot = simple_css::CSSRootComponent::findInParents (this))
        cssRoot->css.setComponentSheets (this, context.collection);

    if (auto record = Factory().create (converted))
    {
        if (auto element = record->create (rootDialog, width))
        {
            auto* e = childItems.add (element.release());
            addFlexItem (*e);
            e->postInit();
        }
    }
}

} // namespace orvo::multipage::factory
