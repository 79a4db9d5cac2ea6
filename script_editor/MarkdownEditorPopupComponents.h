#pragma once

#include "script_editor/IconSelector.h"
#include "script_editor/MarkdownEditorPanel.h"
#include "ui/data_editors/AlertWindowLookAndFeel.h"
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"

namespace orvo
{

class MarkdownPreview;

/** The small forms that the markdown editor panel shows in a popup: each builds a piece of
    markdown from its fields and inserts it at the editor's selections.
*/
struct MarkdownEditorPopupComponents
{
    class Base  : public juce::Component,
                  public juce::Button::Listener
    {
    public:
        explicit Base (MarkdownEditorPanel* parent);
        ~Base() override;

        virtual juce::String createInsertText() = 0;
        virtual juce::String getPopupTitle() const = 0;

        void paint (juce::Graphics& g) override;
        void resized() override;
        bool keyPressed (const juce::KeyPress& key) override;
        void buttonClicked (juce::Button* b) override;

        juce::PropertyPanel& getPropertyPanel() noexcept     { return propertyPanel; }
        juce::TextButton& getInsertButton() noexcept         { return insertButton; }

        /** The preview of the panel, connected on the way when one can be found. */
        MarkdownPreview* getPreview() const;

    protected:
        /** Sets the look-and-feels and the size once the properties are added. */
        void finishLayout (int width);

        AlertWindowLookAndFeel alertLaf;
        MarkdownEditorPanel* panel;
        OvPropertyPanelLookAndFeel propertyLaf;
        juce::PropertyPanel propertyPanel;
        juce::TextButton insertButton { "Insert at position" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Base)
    };

    class ImageCreator  : public Base
    {
    public:
        explicit ImageCreator (MarkdownEditorPanel* parent);

        juce::String createInsertText() override;
        juce::String getPopupTitle() const override      { return "Create Image"; }

        /** The file link for an image file: copied into "images/custom/" below root unless it
            lies there already; the custom name (when not empty) names the copy. */
        static juce::String createFileLinkText (const juce::File& root, const juce::File& source,
                                                const juce::String& customName);

        /** The link to an icon; a size of "full" adds no suffix. */
        static juce::String createIconLinkText (const juce::String& iconName, const juce::String& sizeText);

        juce::Value customFileName, iconFactoryId;
        juce::FilenameComponent* getFileChooser() const   { return fileChooser.getComponent(); }
        IconSelector* getIconSelector() const             { return iconSelector.getComponent(); }

    private:
        juce::Component::SafePointer<juce::FilenameComponent> fileChooser;
        juce::Component::SafePointer<IconSelector> iconSelector;
        juce::File root;
    };

    class LinkCreator  : public Base
    {
    public:
        explicit LinkCreator (MarkdownEditorPanel* parent);

        juce::String createInsertText() override         { return "[" + linkName.toString() + "](" + linkUrl.toString() + ")"; }
        juce::String getPopupTitle() const override      { return "Link creator"; }

        juce::Value linkUrl, linkName;
    };

    class TableCreator  : public Base
    {
    public:
        explicit TableCreator (MarkdownEditorPanel* parent);

        juce::String createInsertText() override;
        juce::String getPopupTitle() const override      { return "Create table"; }

        /** The skeleton of a table: a header line, a separator and one line per row. */
        static juce::String createTableText (const juce::String& columnsText, int numRows);

        juce::Value iconTable, columns, rows;
    };
};

} // namespace orvo
