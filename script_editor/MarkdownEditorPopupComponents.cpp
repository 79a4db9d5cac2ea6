/*
 * Builds pieces of markdown from small property forms and inserts them into the editor of a
 * MarkdownEditorPanel. A derived constructor looks for the preview or path provider it needs, adds
 * its properties when there is one, and ends with finishLayout(), which sizes the form from them.
 * The fields write into juce::Value members, which createInsertText() reads back when the button
 * is clicked. Base then inserts the text, posts a focus request for the panel and closes the
 * popup, which deletes the form.
 */
#include "script_editor/MarkdownEditorPopupComponents.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/markdown/MarkdownLink.h"
#include "engine/markdown/MarkdownPreview.h"
#include "script_editor/IconSelector.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

namespace orvo
{

//==============================================================================
MarkdownEditorPopupComponents::Base::Base (MarkdownEditorPanel* parent)
    : panel (parent)
{
    addAndMakeVisible (propertyPanel);
    addAndMakeVisible (insertButton);
    insertButton.addListener (this);
    setWantsKeyboardFocus (true);
}

MarkdownEditorPopupComponents::Base::~Base()
{
    // The Component base is destroyed after the members, so without this the form would still
    // refer to propertyLaf when that is already gone.
    setLookAndFeel (nullptr);
    insertButton.setLookAndFeel (nullptr);
}

MarkdownPreview* MarkdownEditorPopupComponents::Base::getPreview() const
{
    // Asking for the preview can change the panel, since connectToPreview() connects one when none
    // is set. The result is null without a panel, without a connection, or when the component is
    // not a MarkdownPreview, so callers have to allow for null.
    if (panel == nullptr || ! panel->connectToPreview())
        return nullptr;

    return dynamic_cast<MarkdownPreview*> (panel->getPreview());
}

void MarkdownEditorPopupComponents::Base::finishLayout (int width)
{
    // Child components inherit the form's look-and-feel, which is why the button gets its own one.
    setLookAndFeel (&propertyLaf);
    insertButton.setLookAndFeel (&alertLaf);
    insertButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    // Has to run after the properties are added, because the height comes from their content. The
    // extra 40 pixels are the 20 for the title and the 20 for the button that resized() takes off:
    // a content height of 100 gives a form of 140 and leaves the property panel its 100.
    setSize (width, propertyPanel.getTotalContentHeight() + 40);
}

void MarkdownEditorPopupComponents::Base::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff222222));
    g.setColour (juce::Colours::white);
    g.setFont (LatoFonts::getBold (14.0f));
    g.drawText (getPopupTitle(), getLocalBounds().removeFromTop (20), juce::Justification::centred, true);
}

void MarkdownEditorPopupComponents::Base::resized()
{
    auto b = getLocalBounds();
    insertButton.setBounds (b.removeFromBottom (20));
    b.removeFromTop (20);
    propertyPanel.setBounds (b);
}

bool MarkdownEditorPopupComponents::Base::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::F5Key)
    {
        // triggerClick() posts the click instead of making it here, so buttonClicked() cannot
        // delete the form while this handler is still running.
        insertButton.triggerClick();
        return true;
    }

    return false;
}

void MarkdownEditorPopupComponents::Base::buttonClicked (juce::Button* b)
{
    if (b != &insertButton || panel == nullptr)
        return;

    const auto text = createInsertText();
    panel->getEditor().editor.insert (text);

    // The focus is requested in a later message, once this handler has returned. The lambda
    // captures the safe pointer and not the form, which may be deleted by then; if the panel is
    // gone too, the pointer is null.
    juce::Component::SafePointer<juce::Component> target (panel);
    juce::MessageManager::callAsync ([target]
    {
        if (target != nullptr && target->isShowing())
            target->grabKeyboardFocus();
    });

    // Closing deletes this form, so it is the last thing done here.
    if (auto* popup = findParentComponentOfClass<FloatingTilePopup>())
        popup->deleteAndClose();
}

//==============================================================================
namespace
{
    // The property component refers to the given Value, so an edit reaches the form's member
    // without further code. The array does not own the new components: they belong to the property
    // panel once addProperties() has taken them.
    juce::TextPropertyComponent* addText (juce::Array<juce::PropertyComponent*>& props, juce::Value& v,
                                          const juce::String& name, int maxChars, bool multiLine = false)
    {
        auto* p = new juce::TextPropertyComponent (v, name, maxChars, multiLine);
        props.add (p);
        return p;
    }

    /** A choice of the ids of the provider's factories, in its order, each its own value. */
    void addFactoryChoice (juce::Array<juce::PropertyComponent*>& props, juce::Value& v, const juce::String& name,
                           MarkdownParser::GlobalPathProvider* provider)
    {
        // The ids serve as labels and as values, so the Value holds a factory's id and not an
        // index. Without a provider the choice has no entries.
        juce::StringArray ids;
        juce::Array<juce::var> values;

        if (provider != nullptr)
        {
            for (auto* f : provider->getFactories())
            {
                ids.add (f->getId());
                values.add (f->getId());
            }
        }

        props.add (new juce::ChoicePropertyComponent (v, name, ids, values));
    }
}

MarkdownEditorPopupComponents::ImageCreator::ImageCreator (MarkdownEditorPanel* parent)
    : Base (parent)
{
    // Without a preview the form has no fields, both safe pointers stay null and
    // createInsertText() returns an empty text.
    if (auto* preview = getPreview())
    {
        root = preview->getRootDirectory();

        struct FileDropper  : public juce::PropertyComponent
        {
            explicit FileDropper (const juce::File& start)
                : juce::PropertyComponent ("File", 32),
                  chooser ("File", {}, true, false, false, "*.png;*.PNG;*.jpg;*.JPG;*.gif;*.GIF;*.svg;*.SVG", {}, "Select image file")
            {
                chooser.setDefaultBrowseTarget (start);
                addAndMakeVisible (chooser);
            }

            // Nothing to update here: the chooser keeps its own state and is not tied to a Value.
            void refresh() override {}

            juce::FilenameComponent chooser;
        };

        juce::Array<juce::PropertyComponent*> props;
        auto* dropper = new FileDropper (root);
        // The property panel owns the dropper and with it the chooser; the pointer kept here owns
        // nothing.
        fileChooser = &dropper->chooser;
        props.add (dropper);
        addText (props, customFileName, "Custom file name", 255);
        addFactoryChoice (props, iconFactoryId, "Icon Factory", IconSelector::findGlobalPathProvider (preview));

        auto* selector = new IconSelector (iconFactoryId, preview);
        iconSelector = selector;
        props.add (selector);
        propertyPanel.addProperties (props);
    }

    finishLayout (300);
}

juce::String MarkdownEditorPopupComponents::ImageCreator::createIconLinkText (const juce::String& iconName,
                                                                             const juce::String& sizeText)
{
    // The size is compared with its colon already in front. For the icon "home", "full" becomes
    // ":full" and is dropped, giving "![home](/images/icon_home)", while "small" gives
    // "![home](/images/icon_home:small)".
    auto size = ":" + sizeText;

    if (size == ":full")
        size = {};

    return "![" + iconName + "](/images/icon_" + iconName + size + ")";
}

juce::String MarkdownEditorPopupComponents::ImageCreator::createFileLinkText (const juce::File& root, const juce::File& source,
                                                                             const juce::String& customName)
{
    const auto imageFolder = root.getChildFile ("images/custom/");
    auto target = source;

    if (! source.isAChildOf (imageFolder))
    {
        // The custom name is a bare file name: separators and leading dots would reach other folders.
        const auto name = juce::File::createLegalFileName (customName).trimCharactersAtStart (". ");

        // The added ".s" is a dummy extension for withFileExtension() to replace. With "my.logo"
        // and a png source, "my.logo.s" becomes "my.logo.png"; without it, ".logo" would count as
        // the extension and the result would be "my.png".
        if (name.isNotEmpty())
            target = imageFolder.getChildFile (name + ".s").withFileExtension (source.getFileExtension());
        else
            target = imageFolder.getChildFile (source.getFileName());

        // A linked image folder could point anywhere: nothing is written through it.
        for (auto f = imageFolder; f != root && f.isAChildOf (root); f = f.getParentDirectory())
            if (f.isSymbolicLink())
                return {};

        // The copy has to land directly in the image folder, whichever branch named it; otherwise
        // there is no copy and no link.
        if (target.getParentDirectory() != imageFolder)
            return {};

        // A failed copy is not reported: the link still names where the image belongs.
        imageFolder.createDirectory();
        // A file that already has the target's name is replaced.
        source.copyFileTo (target);
    }

    // A target "images/custom/logo.png" below root becomes "/images/custom/logo.png"; Windows
    // separators are turned into slashes before the path is sanitized.
    const auto url = MarkdownLink::getSanitizedFilename ("/" + target.getRelativePathFrom (root).replaceCharacter ('\\', '/'));
    return "![" + target.getFileNameWithoutExtension() + "](" + url + ") ";
}

juce::String MarkdownEditorPopupComponents::ImageCreator::createInsertText()
{
    if (getPreview() == nullptr)
        return {};

    // A chosen icon wins over the file, so nothing is copied when both are filled in.
    if (iconSelector != nullptr)
    {
        const auto icon = iconSelector->getIconName();

        if (icon.isNotEmpty())
            return createIconLinkText (icon, iconSelector->getSizeText());
    }

    if (fileChooser == nullptr)
        return {};

    // An empty chooser would otherwise name the working directory.
    if (fileChooser->getCurrentFileText().trim().isEmpty())
        return {};

    const auto source = fileChooser->getCurrentFile();

    return createFileLinkText (root, source, customFileName.toString());
}

//==============================================================================
MarkdownEditorPopupComponents::LinkCreator::LinkCreator (MarkdownEditorPanel* parent)
    : Base (parent)
{
    if (auto* preview = getPreview())
    {
        // The last link is only the default: any text on the clipboard replaces it, whether it is
        // a URL or not.
        linkUrl = preview->getRenderer().getLastLink().toString (MarkdownLink::Format::Everything);

        const auto clip = juce::SystemClipboard::getTextFromClipboard();

        if (clip.isNotEmpty())
            linkUrl = clip;

        auto& editor = panel->getEditor().editor;
        auto& doc = editor.getTextDocument();
        juce::String name;

        // The name is taken from the first selection, then from the header's first keyword, then
        // it is "Link".
        if (doc.getNumSelections() > 0)
            name = doc.getSelectionContent (doc.getSelection (0));

        if (name.isEmpty())
        {
            // A String thrown on the way to the keyword counts as no keyword, so the form still
            // opens with the fallback name.
            try
            {
                name = preview->getRenderer().getHeader().getFirstKeyword();
            }
            catch (juce::String&)
            {
                name = {};
            }
        }

        linkName = name.isEmpty() ? juce::String ("Link") : name;

        juce::Array<juce::PropertyComponent*> props;
        addText (props, linkName, "Link Name", 255);
        addText (props, linkUrl, "Link URL", 1024);
        propertyPanel.addProperties (props);
    }

    finishLayout (500);
}

//==============================================================================
MarkdownEditorPopupComponents::TableCreator::TableCreator (MarkdownEditorPanel* parent)
    : Base (parent)
{
    // The table's fields come with the icon tables of a global path provider, or not at all.
    if (auto* provider = IconSelector::findGlobalPathProvider (getPreview()))
    {
        juce::Array<juce::PropertyComponent*> props;
        addText (props, columns, "Columns", 1024, true);
        // Two characters allow 99 rows at most, so the row cap in createTableText() matters only
        // to code that calls it directly.
        addText (props, rows, "Number of rows", 2);
        addFactoryChoice (props, iconTable, "Icon table", provider);
        propertyPanel.addProperties (props);
    }

    finishLayout (300);
}

juce::String MarkdownEditorPopupComponents::TableCreator::createTableText (const juce::String& columnsText, int numRows)
{
    juce::StringArray cols;

    // A skeleton is typed over by hand: larger counts only make the editor stall.
    constexpr int maxColumns = 64, maxRows = 1000;

    if (columnsText.isNotEmpty())
        cols.addLines (columnsText);

    // removeRange() clamps the range to the array, so the full size will do as the count: of 70
    // columns it removes indices 64 to 69, of 10 none.
    cols.removeRange (maxColumns, cols.size());
    numRows = juce::jmin (numRows, maxRows);

    juce::String s = "|";

    // The columns "A" and "B" with one row give "| A | B |", "| --- | --- |" and "| cell | cell
    // |", each ended by a newline.
    for (auto& c : cols)
        s << " " << c.trim() << " " << "|";

    s << "\n" << "|";

    for (int i = 0; i < cols.size(); ++i)
        s << " --- " << "|";

    s << "\n";

    for (int r = 0; r < numRows; ++r)
    {
        s << "|";

        for (int i = 0; i < cols.size(); ++i)
            s << " cell " << "|";

        s << "\n";
    }

    return s;
}

juce::String MarkdownEditorPopupComponents::TableCreator::createInsertText()
{
    // What an icon table inserts is not decided: it inserts nothing.
    if (iconTable.toString().isNotEmpty())
        return {};

    // Text that is not a number reads as 0, which leaves the header and separator without rows.
    return createTableText (columns.toString(), rows.toString().getIntValue());
}

} // namespace orvo
