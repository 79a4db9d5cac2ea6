/*
 * Builds the three-part tree and passes style sheets into it. A text is parsed and handed to
 * update(), which takes a new collection or keeps the current one, and then restyles from the body
 * down. A collection that is taken gets its at-rules, default variables, animator and
 * look-and-feel before onStyleSheetChanged() is called. After setFixedStyleSheet() the collection
 * stays, and update() just clears its cache and restyles.
 */
#include "ui/css/HeaderContentFooter.h"

#include "ui/css/Parser.h"

namespace orvo::simple_css
{

HeaderContentFooter::HeaderContentFooter (bool useViewportForContent)
{
    if (useViewportForContent)
        content = std::make_unique<FlexboxViewport> (Selector (juce::String ("#content")));
    else
        content = std::make_unique<FlexboxComponent> (Selector (juce::String ("#content")));

    auto* contentContainer = dynamic_cast<FlexboxContainer*> (content.get());

    body.setInlineStyle ("display: flex; flex-direction: column;");
    header.setInlineStyle ("width: 100%;height: auto;");
    contentContainer->setInlineStyle ("width: 100%;flex-grow: 1;display: flex;");
    footer.setInlineStyle ("width: 100%; height: auto; display:flex;");

    addAndMakeVisible (body);
    body.addFlexItem (header);
    body.addFlexItem (*content);
    body.addFlexItem (footer);

    css = StyleSheet::Collection();
    giveAnimator();
    body.setCSS (css);
}

HeaderContentFooter::~HeaderContentFooter()
{
    // The look-and-feel is a member that is deleted after this body has run, so the component has
    // to let go of it first.
    setLookAndFeel (nullptr);
}

FlexboxComponent& HeaderContentFooter::getContentFlexbox() noexcept
{
    if (auto* v = dynamic_cast<FlexboxViewport*> (content.get()))
        return v->getContent();

    // The cast holds because the constructor creates either a viewport or a plain flexbox.
    return *static_cast<FlexboxComponent*> (content.get());
}

void HeaderContentFooter::resized()
{
    body.setBounds (getLocalBounds());
    body.resized();
    body.repaint();
}

void HeaderContentFooter::setStyleSheet (const juce::String& code)
{
    Parser p (code);
    p.parse();
    auto parsed = p.getCSSValues();
    update (parsed);
}

void HeaderContentFooter::runAtRules (StyleSheet::Collection& c)
{
    std::unique_ptr<StyleSheet::Collection::DataProvider> provider (createDataProvider());

    if (provider != nullptr)
        c.performAtRules (provider.get());
}

void HeaderContentFooter::applyDefaultVariables()
{
    if (defaultVariables == nullptr)
        return;

    for (auto& p : defaultVariables->getProperties())
        css.setPropertyVariable (p.name, p.value);
}

void HeaderContentFooter::installLookAndFeel()
{
    // The new one is in place before the old one goes, so no child ever points at a deleted one.
    auto next = std::make_unique<StyleSheetLookAndFeel> (*this);
    setLookAndFeel (next.get());
    std::swap (laf, next);
}

void HeaderContentFooter::giveAnimator()
{
    css.setAnimator (&animator);
    // Both the collection and each sheet in it are given the pointer, so this has to run again
    // after css is replaced.
    css.forEach ([this] (StyleSheet::Ptr s) { s->animator = &animator; });
}

void HeaderContentFooter::update (StyleSheet::Collection& n)
{
    if (useFixedStyleSheet)
        css.clearCache();

    if (css.getFirst() != n.getFirst() && ! useFixedStyleSheet)
    {
        // The caller's collection is moved from here, so the steps below work on css and must not
        // read n again.
        css = std::move (n);
        runAtRules (css);
        applyDefaultVariables();
        css.setAnimator (&animator);
        installLookAndFeel();
        onStyleSheetChanged();
    }

    giveAnimator();
    body.setCSS (css);
}

void HeaderContentFooter::setFixedStyleSheet (StyleSheet::Collection& n)
{
    runAtRules (n);
    css = std::move (n);
    useFixedStyleSheet = true;
    applyDefaultVariables();
    giveAnimator();
    installLookAndFeel();
    onStyleSheetChanged();
}

void HeaderContentFooter::setDefaultVariables (juce::DynamicObject::Ptr variables)
{
    defaultVariables = variables;
    // The current collection gets the variables at once; later ones get them when they are taken.
    applyDefaultVariables();
}

} // namespace orvo::simple_css
