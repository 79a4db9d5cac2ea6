#pragma once

#include "engine/markdown/MarkdownGlobalPathProvider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

class MarkdownPreview;

/** Picks an icon of one of the shared path factories for an image link: a box of the icons the
    chosen factory has registered, a box of sizes and a picture of the current icon. It follows
    the value that holds the chosen factory's id.
*/
class IconSelector  : public juce::PropertyComponent,
                      private juce::Value::Listener
{
public:
    IconSelector (juce::Value& factoryIdValue, MarkdownPreview* preview);
    ~IconSelector() override;

    void refresh() override {}

    /** The first global path provider among the image providers of the preview's parser. */
    static MarkdownParser::GlobalPathProvider* findGlobalPathProvider (MarkdownPreview* preview);

    /** The chosen icon's name; empty while no icon of the box is selected. */
    juce::String getIconName() const;
    juce::String getSizeText() const                    { return content.sizeBox.getText(); }

    /** The chosen factory while the shared list still holds it (the list deletes what leaves it). */
    PathFactory* getCurrentFactory() const noexcept     { return factories->factories.contains (currentFactory) ? currentFactory : nullptr; }

    struct Content  : public juce::Component,
                      private juce::ComboBox::Listener
    {
        explicit Content (IconSelector& parent);

        void paint (juce::Graphics& g) override;
        void resized() override;
        void comboBoxChanged (juce::ComboBox* box) override;

        /** Builds the path of the box's icon, fitted into the path area. */
        void updatePath();

        IconSelector& parent;
        juce::ComboBox iconBox, sizeBox;
        juce::Path path;
        juce::Rectangle<float> pathArea;
    };

    Content& getContent() noexcept                      { return content; }

private:
    void valueChanged (juce::Value& v) override;

    juce::Value factoryId;
    juce::String currentId;
    juce::Component::SafePointer<juce::Component> previewComponent;
    PathFactory* currentFactory = nullptr;

    // Keeps the shared factories alive while this selector points at one of them.
    juce::SharedResourcePointer<MarkdownParser::GlobalPathProvider::Factories> factories;
    Content content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconSelector)
};

} // namespace orvo
