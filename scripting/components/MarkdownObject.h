#pragma once

#include "engine/project/pools/PoolCollection.h"
#include "language/interpreter/ScriptingObject.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "ui/controls/draw_actions/MarkdownAction.h"

namespace orvo
{
class MainController;
}

namespace orvo::ScriptingObjects
{

/** The script object "MarkdownRenderer": a markdown text with a style, bounds and images that a
    paint routine draws with the graphics object's drawMarkdownText.

    It owns one markdown draw action and records that very action each time it is drawn, so
    that a text or bounds set later shows at the next repaint without running the routine again.
    The methods run on the script thread and take the action's lock around the renderer, which
    the message thread holds while it draws.
*/
class MarkdownObject  : public ConstScriptingObject
{
public:
    /** Supplies the images a markdown text links to, from the entries a script gave: paths drawn
        in a colour, or images of the image pool.
    */
    class ScriptedImageProvider  : public MarkdownParser::ImageProvider
    {
    public:
        /** The largest side of an image a path entry draws. */
        static constexpr float maxImageSize = 2048.0f;

        /** Entries from an array of objects ("URL", "Type", "Data", "Colour", "Reference"); any
            other value gives none.
        */
        ScriptedImageProvider (MainController* mc, MarkdownParser* parser, const juce::var& entries);
        ~ScriptedImageProvider() override;

        /** The image of the first entry of that address that gives one, fitted to the width. */
        juce::Image getImage (const MarkdownLink& link, float width) override;

        ImageProvider* clone (MarkdownParser* newParser) const override;
        juce::Identifier getId() const override;

        int getNumEntries() const noexcept                          { return entries.size(); }

    private:
        struct Entry
        {
            virtual ~Entry() = default;
            virtual juce::Image createImage (float width) const = 0;

            MarkdownLink link;
        };

        struct PathEntry;
        struct ImageEntry;

        MainController* mainController;
        juce::var data;
        juce::OwnedArray<Entry> entries;
    };

    explicit MarkdownObject (ScriptEngineOwner* owner);
    ~MarkdownObject() override;

    juce::Identifier getObjectName() const override;

    /** The markdown object a script value holds, or none. */
    static MarkdownObject* fromVar (const juce::var& value) noexcept;

    /** The action drawMarkdownText records; the same one for every call. */
    DrawActions::MarkdownAction::Ptr getDrawAction() const noexcept { return markdownAction; }

    /** The text bounds, read under the lock. */
    juce::Rectangle<float> getTextBounds() const;

    //==============================================================================
    void setText (const juce::String& markdownText);

    /** Stores the area and answers the height of the text at its width; an area that does not
        convert stores the empty one. Off the message thread it lays out with the message
        manager locked; when that lock gives up, it answers the height of the last layout.
    */
    float setTextBounds (const juce::var& area);

    void setStyleData (const juce::var& styleData);
    juce::var getStyleData() const;

    /** Replaces every image provider and link resolver by one provider of these entries. */
    void setImageProvider (const juce::var& entries);

private:
    MainController* getMainController() const;

    DrawActions::MarkdownAction::Ptr markdownAction;
    juce::Result lastBoundsResult = juce::Result::ok();
    float lastHeight = 0.0f;   // under the action's lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkdownObject)
};

} // namespace orvo::ScriptingObjects
