#pragma once

#include "tools/docs/MarkdownLink.h"
#include "tools/docs/MarkdownStyleData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace orvo
{

class MarkdownDatabaseHolder;

/** Turns a markdown text into the document that the documentation viewers, help pop-ups and
    exporters show, and owns the link resolvers and image providers through which its links
    are followed and its pictures fetched.

    This parser keeps the text, the style, the helpers and the parse result; it builds no
    drawable elements yet, so a parse of any text succeeds with an empty document.
*/
class MarkdownParser
{
public:
    /** Supplies the markdown text behind a link and handles clicks on links. */
    class LinkResolver
    {
    public:
        virtual ~LinkResolver() = default;

        /** The markdown text of the link's target; empty when this resolver has none. */
        virtual juce::String getContent (const MarkdownLink& link) = 0;

        /** A new resolver of the same kind for the parser, owned by the caller. */
        virtual LinkResolver* clone (MarkdownParser* newParser) const = 0;

        virtual juce::Identifier getId() const = 0;

        virtual void resolvingFinished() {}

        /** The link with its type settled where this resolver knows better. */
        virtual MarkdownLink resolveLinkType (const MarkdownLink& link)    { return link; }

        virtual juce::File getFileToEdit (const MarkdownLink&)              { return {}; }

        /** Resolvers of higher priority are asked first. */
        virtual int getPriority() const = 0;

        /** True when the click was handled. */
        virtual bool linkWasClicked (const MarkdownLink&)                   { return false; }
    };

    class ImageProvider;
    class DefaultLinkResolver;
    class FileLinkResolver;
    class FileBasedImageProvider;
    class URLImageProvider;

    using StringWidthFunction = std::function<float (const juce::Font&, const juce::String&)>;

    //==============================================================================
    /** Keeps the text (line ends normalised) without parsing it; an empty width function is
        replaced by the font's own measure.
    */
    explicit MarkdownParser (const juce::String& markdownText, StringWidthFunction widthFunction = {});
    virtual ~MarkdownParser();

    /** Normalises the line ends of the text and parses it. */
    void setNewText (const juce::String& newText);

    /** Copies the style and, when there is a text, parses it again with it. */
    void setStyleData (const MarkdownStyleData& newStyleData);
    const MarkdownStyleData& getStyleData() const noexcept     { return styleData; }

    void setDefaultTextSize (float fontSize) noexcept          { styleData.fontSize = fontSize; }
    void setDatabaseHolder (MarkdownDatabaseHolder* holder) noexcept { databaseHolder = holder; }
    void setCreateFooter (bool shouldCreateFooter) noexcept    { createFooter = shouldCreateFooter; }

    /** Takes ownership; a resolver whose id is already present is deleted, else it goes after
        the resolvers of higher or equal priority.
    */
    void setLinkResolver (LinkResolver* resolver);

    /** The same for image providers. */
    void setImageProvider (ImageProvider* provider);

    /** Deletes every link resolver, the default one included. */
    void clearLinkResolvers();

    /** Deletes every image provider, the default one included. */
    void clearImageProviders();

    //==============================================================================
    virtual void parse();
    juce::Result getParseResult() const                         { return parseResult; }
    juce::String getMarkdownCode() const                        { return markdownCode; }

    /** The first non-empty text of the resolvers, in priority order. */
    juce::String resolveContent (const MarkdownLink& link) const;

    /** The first valid picture of the providers, in priority order. */
    juce::Image resolveImage (const MarkdownLink& link, float width) const;

    const juce::OwnedArray<LinkResolver>& getLinkResolvers() const noexcept   { return linkResolvers; }
    const juce::OwnedArray<ImageProvider>& getImageProviders() const noexcept { return imageProviders; }

    /** Shows the page of the link, or jumps to its anchor on the same page. */
    virtual bool gotoLink (const MarkdownLink& link);

    virtual void jumpToCurrentAnchor() {}

    /** Keeps a list of resolvers or providers sorted by descending priority, a newcomer after
        its equals; a newcomer whose id is already in the list is deleted.
    */
    template <typename ObjectType>
    static void insertSortedByPriority (juce::OwnedArray<ObjectType>& list, ObjectType* newObject)
    {
        std::unique_ptr<ObjectType> owned (newObject);

        if (owned == nullptr)
            return;

        for (auto* existing : list)
            if (existing->getId() == owned->getId())
                return;

        int index = 0;

        while (index < list.size() && list[index]->getPriority() >= owned->getPriority())
            ++index;

        list.insert (index, owned.release());
    }

    MarkdownLink getLastLink() const                            { return lastLink; }

protected:
    /** The width of a text in a font, by the function the parser was given. */
    float getStringWidth (const juce::Font& font, const juce::String& text) const   { return stringWidthFunction (font, text); }

private:
    juce::String markdownCode;
    MarkdownLink lastLink;
    bool createFooter = false;
    MarkdownDatabaseHolder* databaseHolder = nullptr;
    MarkdownStyleData styleData;
    StringWidthFunction stringWidthFunction;
    juce::Result parseResult { juce::Result::fail ("Nothing parsed yet") };
    juce::OwnedArray<ImageProvider> imageProviders;
    juce::OwnedArray<LinkResolver> linkResolvers;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MarkdownParser)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownParser)
};

} // namespace orvo
