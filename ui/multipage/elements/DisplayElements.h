#pragma once

#include "ui/multipage/EventConsole.h"
#include "ui/multipage/PageBase.h"
#include "ui/css/CSSImage.h"
#include "engine/markdown/MarkdownImageProviders.h"

namespace orvo::multipage::factory
{

/** Empty room in the flex layout; it draws nothing, not even its CSS box. */
class Spacer  : public Dialog::PageBase
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Spacer"); return id; }

    Spacer (Dialog& d, int width, const juce::var& description);

    void paint (juce::Graphics&) override {}
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }
};

/** One line of CSS-styled text; its id and classes go to the text display. */
class SimpleText  : public Dialog::PageBase
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("SimpleText"); return id; }

    SimpleText (Dialog& d, int width, const juce::var& description);

    void postInit() override;
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }

    FlexboxComponent::SimpleTextDisplay* getTextDisplay() const noexcept   { return textDisplay; }

private:
    FlexboxComponent::SimpleTextDisplay* textDisplay = nullptr;
};

/** Shows the image assets of the dialog's state in markdown texts: a link "/" + the asset id
    gives that asset's picture at the link's width.
*/
class AssetImageProvider  : public MarkdownParser::ImageProvider
{
public:
    AssetImageProvider (MarkdownParser* p, State* s) : ImageProvider (p), parser (p), state (s) {}

    /** Above the parser's placeholder provider, which answers every link and would otherwise be
        asked first.
    */
    int getPriority() const override   { return 1; }

    juce::Image getImage (const MarkdownLink& link, float width) override;
    ImageProvider* clone (MarkdownParser* newParser) const override   { return new AssetImageProvider (newParser, state); }
    juce::Identifier getId() const override   { return "AssetImageProvider"; }

private:
    MarkdownParser* parser;
    State* state;
};

/** A rendered markdown text; state values and a text-asset reference are resolved when it is built. */
class MarkdownText  : public Dialog::PageBase
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("MarkdownText"); return id; }

    MarkdownText (Dialog& d, int width, const juce::var& description);

    void postInit() override;
    void resized() override;
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }

    /** Replaces "$" + name by the global-state value of that name, resolving values again.
        Values that refer back to themselves stop at a fixed depth. The state comes with a
        dialog from outside, so one text is given at most maxResolveSubstitutions values and
        maxResolvedLength characters of them: past either, the names are left as written.
    */
    static juce::String resolveStateVariables (const juce::String& text, State& state);

    static constexpr int maxResolveDepth = 16;
    static constexpr int maxResolveSubstitutions = 4096;
    static constexpr int maxResolvedLength = 65536;

    SimpleMarkdownDisplay& getDisplay() noexcept   { return display; }

private:
    juce::var data;
    int width = 0;
    SimpleMarkdownDisplay display;
};

/** A picture from an image asset or a web address. */
class Image  : public Dialog::PageBase
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Image"); return id; }

    Image (Dialog& d, int width, const juce::var& description);
    ~Image() override;

    void postInit() override;
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }

    simple_css::CSSImage& getImageComponent() noexcept   { return imageComponent; }

private:
    simple_css::CSSImage imageComponent;
};

/** The dialog's event console on a page. */
class EventLogger  : public Dialog::PageBase
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("EventLogger"); return id; }

    EventLogger (Dialog& d, int width, const juce::var& description);

    void resized() override;
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }

    EventConsole& getConsole() noexcept   { return console; }

private:
    EventConsole console;
};

} // namespace orvo::multipage::factory
