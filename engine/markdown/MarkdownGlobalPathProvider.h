#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "engine/markdown/MarkdownImageProviders.h"

namespace orvo
{

/** Draws icon links ("/images/icon_NAME") from the process-wide list of path factories.

    Every provider holds a counted reference to the one list: the first provider creates it,
    the last one deletes it with its factories. The list starts empty; whoever owns icons adds
    its factory, and the interface reads the list to offer icon names.
*/
class MarkdownParser::GlobalPathProvider  : public MarkdownParser::ImageProvider
{
public:
    /** The shared factories; add and read them on the message thread. */
    struct Factories
    {
        juce::OwnedArray<PathFactory> factories;
    };

    explicit GlobalPathProvider (MarkdownParser* parser)  : ImageProvider (parser) {}

    int getPriority() const override                                 { return 5; }

    /** Icon links only: the first factory's path of the name, in a square of at least 10
        pixels; a null image for every other link and for names no factory knows.
    */
    juce::Image getImage (const MarkdownLink& link, float width) override;

    ImageProvider* clone (MarkdownParser* newParser) const override  { return new GlobalPathProvider (newParser); }
    juce::Identifier getId() const override                          { return "GlobalPathProvider"; }

    juce::OwnedArray<PathFactory>& getFactories() noexcept           { return shared->factories; }
    const juce::OwnedArray<PathFactory>& getFactories() const noexcept { return shared->factories; }

    /** The icon name of a link: its URL after "/images/icon_", empty when that is absent. */
    static juce::String getIconName (const MarkdownLink& link);

private:
    juce::SharedResourcePointer<Factories> shared;
};

} // namespace orvo
