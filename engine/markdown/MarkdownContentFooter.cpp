// The page footer element and its component.
#include "engine/markdown/MarkdownElements.h"

#include "engine/foundation/threading/ExitAwareMessageManagerLock.h"
#include "engine/markdown/Markdown2HtmlConverter.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownLinkResolvers.h"

#include <cmath>
#include <memory>

namespace orvo
{

MarkdownParser::ContentFooter::~ContentFooter()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (component == nullptr || mm == nullptr || mm->currentThreadHasLockedMessageManager())
    {
        component.reset();
        return;
    }

    // Another thread (the export's) must not wait for the message thread here: that thread
    // may be waiting for this one. The component is handed over and deleted there; when the
    // message thread takes no more messages, it goes here, and a message never dispatched
    // takes it along when the message manager shuts down. Only the message holds it, so the
    // last owner is never this thread once the message is posted.
    std::shared_ptr<Content> content (component.release());
    juce::MessageManager::callAsync ([content = std::move (content)] {});
}

float MarkdownParser::ContentFooter::getHeightForWidth (float width)
{
    createComponent (std::isfinite (width) ? (int) juce::jlimit (0.0f, 1.0e6f, width) : 0);
    return (float) ((int) parent->getStyleData().fontSize * 8);
}

juce::Component* MarkdownParser::ContentFooter::createComponent (int maximumWidth)
{
    // Without a message manager the lock would be waited for for ever.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return nullptr;

    // The export measures pages on its own thread. The lock gives up when that thread is
    // asked to exit, so a thread the message thread waits for cannot hang on it.
    const ExitAwareMessageManagerLock mm;

    if (! mm.lockWasGained())
        return nullptr;

    if (component == nullptr)
    {
        const auto navigation = computeNavigation (*parent);
        nextLink = navigation.next;
        component = std::make_unique<Content> (*this, navigation);
    }

    component->setSize (juce::jmax (0, maximumWidth), (int) parent->getStyleData().fontSize * 8);
    return component.get();
}

MarkdownParser::ContentFooter::FooterNavigation MarkdownParser::ContentFooter::computeNavigation (const MarkdownParser& parser)
{
    FooterNavigation n;
    n.current = parser.getLastLink().withAnchor ({});
    n.next = n.current;

    auto* holder = parser.getDatabaseHolder();

    if (holder == nullptr)
        return n;

    auto& db = holder->getDatabase();
    const auto list = db.getFlatList();

    for (int i = 0; i < list.size(); ++i)
    {
        if (list.getReference (i).url != n.current)
            continue;

        // The page's own headlines follow it; past the end of the list there is no next page
        // (the last page's headlines must not make it its own next page).
        int nextIndex = i + 1;

        while (nextIndex < list.size() && list.getReference (nextIndex).url.withAnchor ({}) == n.current)
            ++nextIndex;

        const auto entry = nextIndex < list.size() ? list.getReference (nextIndex) : MarkdownDataBase::Item();
        n.next = db.getLink (entry.url.withAnchor ({}).toString (MarkdownLink::Format::UrlWithAnchor));
        n.nextTitle = entry.tocString;
        break;
    }

    return n;
}

juce::String MarkdownParser::ContentFooter::generateHtml() const
{
    using C = Markdown2HtmlConverter;

    const auto n = computeNavigation (*parent);

    // The header's texts as the page shows them: an author "Name <address>" must not vanish.
    const auto left = C::createTag (Content::editButtonText, "a", "href=\"" + C::escapeAttribute (n.current.getEditLink (true)) + "\"");
    const auto right = "Next: " + C::createTag (C::escapeText (n.nextTitle), "a",
                                                "href=\"" + C::escapeAttribute (n.next.toString (MarkdownLink::Format::HtmlLink)) + "\"");
    const auto metadata = C::escapeText (author) + "<br>" + C::escapeText (modified) + "<br>";

    const auto body = C::createTag (left, "span", "class=\"content-footer-left\"") + "\n"
                    + C::createTag (right, "span", "class=\"content-footer-right\"") + "\n"
                    + C::createTag (metadata, "p", "class=\"content-footer-metadata\"");

    return C::createTag (body, "div", "class=\"content-footer\"");
}

//==============================================================================
MarkdownParser::ContentFooter::Content::Content (ContentFooter& owner, const FooterNavigation& navigation)
    : parser (owner.parent),
      footerText (owner.footerText),
      rulerColour (owner.parent->getStyleData().textColour.withAlpha (0.2f)),
      fontHeight (owner.parent->getNormalFont (owner.parent->getStyleData().fontSize).getHeight()),
      lookAndFeel (*owner.parent, factory),
      currentLink (navigation.current),
      nextLink (navigation.next),
      nextTitle (navigation.nextTitle)
{
    lookAndFeel.nextTitle = nextTitle;

    for (auto* b : { &nextButton, &editButton })
    {
        b->setLookAndFeel (&lookAndFeel);
        b->addListener (this);
        addAndMakeVisible (b);
    }

    nextButton.setEnabled (nextLink.getType() != MarkdownLink::Invalid);
}

MarkdownParser::ContentFooter::Content::~Content()
{
    nextButton.setLookAndFeel (nullptr);
    editButton.setLookAndFeel (nullptr);
}

float MarkdownParser::ContentFooter::Content::getFontHeight() const
{
    return fontHeight;
}

void MarkdownParser::ContentFooter::Content::paint (juce::Graphics& g)
{
    const auto f = getFontHeight();
    auto area = getLocalBounds().toFloat();

    area.removeFromTop (2.0f * f);
    g.setColour (rulerColour);
    area.removeFromTop (10.0f);
    g.fillRect (area.removeFromTop (2.0f));
    area.removeFromTop (6.0f);

    footerText.draw (g, area.reduced (10.0f));
}

void MarkdownParser::ContentFooter::Content::resized()
{
    const auto f = getFontHeight();
    lookAndFeel.iconAreaWidth = juce::roundToInt (2.0f * f);

    auto row = getLocalBounds().removeFromTop (juce::roundToInt (2.0f * f));
    const auto& font = lookAndFeel.font;

    const auto nextWidth = juce::roundToInt (font.getStringWidthFloat (nextTitle) + 6.0f * f);
    nextButton.setBounds (row.removeFromRight (juce::jmin (nextWidth, row.getWidth())));

    const auto editWidth = juce::roundToInt (font.getStringWidthFloat (editButtonText) + 6.0f * f);
    editButton.setBounds (row.removeFromLeft (editWidth));
}

void MarkdownParser::ContentFooter::Content::buttonClicked (juce::Button* b)
{
    if (b == &editButton)
    {
        DefaultLinkResolver::openInBrowser (getEditAddress());
        return;
    }

    // Later, as the next page deletes this footer and its buttons.
    const auto safeParser = parser;
    const auto link = nextLink;

    juce::MessageManager::callAsync ([safeParser, link]
    {
        if (auto* p = safeParser.get())
            p->gotoLink (link);
    });
}

//==============================================================================
MarkdownParser::ContentFooter::ButtonLookAndFeel::ButtonLookAndFeel (const MarkdownParser& parser, PathFactory& iconFactory)
    : iconColour (parser.getStyleData().textColour),
      font (parser.getNormalFont (parser.getStyleData().fontSize)),
      factory (iconFactory)
{
}

void MarkdownParser::ContentFooter::ButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button&,
                                                                            const juce::Colour&, bool isHighlighted,
                                                                            bool isDown)
{
    g.setColour (juce::Colour (0xff808080).withAlpha (0.1f));

    if (isHighlighted)
        g.fillAll();

    if (isDown)
        g.fillAll();
}

void MarkdownParser::ContentFooter::ButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const bool isEdit = b.getButtonText() == Content::editButtonText;
    auto area = b.getLocalBounds();
    const auto iconWidth = juce::jmin (iconAreaWidth, area.getWidth());
    const auto iconArea = isEdit ? area.removeFromLeft (iconWidth) : area.removeFromRight (iconWidth);
    const auto colour = iconColour.withAlpha (b.isEnabled() ? 1.0f : 0.1f);

    auto icon = factory.createPath (isEdit ? "edit" : "next");
    PathFactory::scalePath (icon, iconArea.reduced (b.getHeight() / 8).toFloat());

    g.setColour (colour);
    g.fillPath (icon);

    g.setFont (font);
    g.drawText (isEdit ? b.getButtonText() : "Next: " + nextTitle, area.reduced (5),
                isEdit ? juce::Justification::centredLeft : juce::Justification::centredRight, true);
}

//==============================================================================
juce::Path MarkdownParser::ContentFooter::Content::Factory::createPath (const juce::String& id)
{
    const auto name = id.startsWith ("http") ? id : PathFactory::toLinkForm (id);
    juce::Path p;

    if (name == "next")
    {
        // An arrow to the right.
        p.addRectangle (0.0f, 40.0f, 60.0f, 20.0f);
        p.addTriangle (50.0f, 15.0f, 100.0f, 50.0f, 50.0f, 85.0f);
    }
    else if (name == "discussion")
    {
        // A speech bubble.
        p.addRoundedRectangle (0.0f, 0.0f, 100.0f, 70.0f, 12.0f);
        p.addTriangle (20.0f, 65.0f, 45.0f, 65.0f, 15.0f, 95.0f);
    }
    else if (name == "edit")
    {
        // A pencil, slanted, with its tip at the lower left.
        p.startNewSubPath (70.0f, 0.0f);
        p.lineTo (100.0f, 30.0f);
        p.lineTo (30.0f, 100.0f);
        p.lineTo (0.0f, 100.0f);
        p.lineTo (0.0f, 70.0f);
        p.closeSubPath();
    }
    else
    {
        return p;
    }

    ids.addIfNotAlreadyThere (name);
    return p;
}

} // namespace orvo
