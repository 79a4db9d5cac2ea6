/*
 * Checks the popup forms that build markdown for links, images and tables and insert it at the
 * editor's caret. The static text builders are tested on their own first, including where image
 * files may be copied to and how large a table may get. The form tests then build a fixture of
 * folder, holder, preview, tile and panel, and read the result through createInsertText or the
 * document. Whether the panel was given the preview decides if a form has property rows, and the
 * icon choices come from factories registered with the preview's renderer. Changes to a form's
 * values reach its listeners through messages, so some tests run the message loop before they
 * look.
 */
#include "script_editor/MarkdownEditorPopupComponents.h"

#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "engine/markdown/MarkdownPreview.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTilePopup.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    // Only the root folder matters to these tests. The registration hooks do nothing, so no
    // content is added to the database.
    struct PopupTestHolder  : public MarkdownDatabaseHolder
    {
        explicit PopupTestHolder (juce::File r) : root (r) {}

        void registerContentProcessor (MarkdownContentProcessor*) override {}
        void registerItemGenerators() override {}
        juce::File getCachedDocFolder() const override        { return {}; }
        juce::File getDatabaseRootDirectory() const override  { return root; }
        bool databaseDocumentationExists() const override     { return false; }

        juce::File root;
    };

    // Makes a folder under an unused temporary name and removes it with its content, so two of
    // them in one test do not share files.
    struct PopupFolder
    {
        PopupFolder()  { root.createDirectory(); }
        ~PopupFolder() { root.deleteRecursively(); }

        juce::File root { juce::File::createTempFile ("markdown_popups") };
    };

    /** An editor panel in a tile; with a preview when asked. */
    struct PopupFixture
    {
        explicit PopupFixture (bool withPreview)
        {
            tile.setSize (800, 400);
            panel.setBounds (tile.getLocalBounds());

            // The preview object exists in both cases. The forms see it only after the panel has
            // been given it, which makes a fixture without preview a test of the panel's null
            // case.
            if (withPreview)
                panel.setPreview (&preview);
        }

        juce::String getText() const  { return document.getAllContent(); }

        // The order of these members matters: each later one refers to earlier ones. Destruction
        // runs backwards, so the panel goes before its tile and preview, and the folder is deleted
        // last.
        PopupFolder folder;
        PopupTestHolder holder { folder.root };
        MarkdownPreview preview { holder };
        FloatingTile tile { nullptr, nullptr };
        MarkdownEditorPanel panel { &tile };
        // This reference is bound from the panel, so it has to stay declared after it.
        juce::CodeDocument& document = panel.getDocument();
    };

    // Lets posted messages such as value changes and the closing of popups be handled before a
    // test checks their effect.
    void pumpPopupMessages()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

TEST (MarkdownEditorPopupComponents, BuildsTableSkeletonsFromColumnsAndRows)
{
    struct Case { const char* columns; int rows; const char* expected; };

    // Each line of the column text is one column, trimmed of spaces. A header and a separator line
    // are written even with no columns, so "" with 2 rows gives 2 + 2 = 4 lines of a single bar.
    const Case cases[] =
    {
        { "", 0, "|\n|\n" },
        { "", 2, "|\n|\n|\n|\n" },
        { "Name\n  Value ", 1, "| Name | Value |\n| --- | --- |\n| cell | cell |\n" },
        { "A", 0, "| A |\n| --- |\n" },
    };

    for (auto& c : cases)
        EXPECT_EQ (MarkdownEditorPopupComponents::TableCreator::createTableText (c.columns, c.rows), juce::String (c.expected)) << c.columns;
}

TEST (MarkdownEditorPopupComponents, TableCreatorWithAnIconTableInsertsNothing)
{
    PopupFixture f (false);
    MarkdownEditorPopupComponents::TableCreator form (&f.panel);

    // The values hold text, as a user would type it, and the row count is converted when the table
    // is built.
    form.columns = "A";
    form.rows = "1";
    EXPECT_EQ (form.createInsertText(), "| A |\n| --- |\n| cell |\n");

    // A chosen icon table wins over the columns and rows, which are still set here.
    form.iconTable = "Processor Icons";
    EXPECT_TRUE (form.createInsertText().isEmpty());
}

TEST (MarkdownEditorPopupComponents, IconLinksCarryTheirSizeExceptFull)
{
    // The size follows the icon name after a colon. "full" stands for the natural size and is left
    // out of the link.
    EXPECT_EQ (MarkdownEditorPopupComponents::ImageCreator::createIconLinkText ("gear", "48px"), "![gear](/images/icon_gear:48px)");
    EXPECT_EQ (MarkdownEditorPopupComponents::ImageCreator::createIconLinkText ("gear", "full"), "![gear](/images/icon_gear)");
}

TEST (MarkdownEditorPopupComponents, ImageFilesAreCopiedIntoTheCustomImageFolder)
{
    PopupFolder docs, outside;
    const auto source = outside.root.getChildFile ("Photo.png");
    ASSERT_TRUE (source.replaceWithText ("png"));

    using IC = MarkdownEditorPopupComponents::ImageCreator;

    // The copy keeps the name Photo.png while the link is written in lower case. The trailing
    // space belongs to the link text.
    EXPECT_EQ (IC::createFileLinkText (docs.root, source, {}), "![Photo](/images/custom/photo.png) ");
    EXPECT_TRUE (docs.root.getChildFile ("images/custom/Photo.png").existsAsFile());

    // A custom name keeps its own dots and gains the source's extension.
    EXPECT_EQ (IC::createFileLinkText (docs.root, source, "my.pic"), "![my.pic](/images/custom/my.pic.png) ");
    EXPECT_TRUE (docs.root.getChildFile ("images/custom/my.pic.png").existsAsFile());

    // A file inside the folder already is linked as it is, and nothing new is written.
    const auto inside = docs.root.getChildFile ("images/custom/logo.svg");
    ASSERT_TRUE (inside.replaceWithText ("svg"));
    // The number of files before the call is kept to prove that linking an inside file makes no
    // second copy.
    const auto before = docs.root.getChildFile ("images/custom").getNumberOfChildFiles (juce::File::findFiles);

    // The custom name "other" has no effect here, because the link has to point at the file that
    // already exists.
    EXPECT_EQ (IC::createFileLinkText (docs.root, inside, "other"), "![logo](/images/custom/logo.svg) ");
    EXPECT_EQ (docs.root.getChildFile ("images/custom").getNumberOfChildFiles (juce::File::findFiles), before);
}

TEST (MarkdownEditorPopupComponents, ACustomImageNameNeverWritesOutsideTheCustomImageFolder)
{
    PopupFolder docs, outside;
    const auto source = outside.root.getChildFile ("Photo.png");
    ASSERT_TRUE (source.replaceWithText ("png"));

    using IC = MarkdownEditorPopupComponents::ImageCreator;
    const auto imageFolder = docs.root.getChildFile ("images/custom");

    // These names climb up by dots, detour through a folder, name a subfolder, give a full path,
    // or are made of dots alone.
    const juce::StringArray names { "../escaped", "../../escaped", "a/../../escaped", "sub/escaped",
                                    outside.root.getChildFile ("escaped").getFullPathName(), "..", "." };

    for (auto& name : names)
    {
        const auto text = IC::createFileLinkText (docs.root, source, name);
        SCOPED_TRACE (name.toStdString());

        // Resolved from images/custom, "../escaped" and "a/../../escaped" would both land at
        // images/escaped.png, and "../../escaped" at escaped.png in the docs root.
        EXPECT_FALSE (docs.root.getChildFile ("images/escaped.png").exists());
        EXPECT_FALSE (docs.root.getChildFile ("escaped.png").exists());
        EXPECT_FALSE (docs.root.getParentDirectory().getChildFile ("escaped.png").exists());
        EXPECT_FALSE (outside.root.getChildFile ("escaped.png").exists());
        EXPECT_FALSE (imageFolder.getChildFile ("sub").exists());

        // The search is recursive, so it also catches a copy at a place the checks above do not
        // list. A file is accepted only directly in the image folder.
        for (auto& f : docs.root.findChildFiles (juce::File::findFiles, true))
            EXPECT_EQ (f.getParentDirectory(), imageFolder) << f.getFullPathName();

        // A name may be refused with an empty text or reduced to a plain file name. In the second
        // case the part between "(/images/custom/" and ")" has to be free of slashes.
        EXPECT_TRUE (text.isEmpty() || text.fromFirstOccurrenceOf ("(/images/custom/", false, false).upToFirstOccurrenceOf (")", false, false)
                                           .containsChar ('/') == false) << text;
    }
}

TEST (MarkdownEditorPopupComponents, ACustomImageFolderLinkedOutOfTheDocumentationIsNotWrittenThrough)
{
    PopupFolder docs, outside;
    const auto source = outside.root.getChildFile ("Photo.png");
    ASSERT_TRUE (source.replaceWithText ("png"));

    const auto elsewhere = outside.root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // "images" is a real directory, so only its last step, "custom", leads out of the
    // documentation.
    ASSERT_TRUE (docs.root.getChildFile ("images").createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (docs.root.getChildFile ("images/custom"), true));

    // The name "pic" is harmless by itself, so an empty result can only come from the folder being
    // a link.
    const auto text = MarkdownEditorPopupComponents::ImageCreator::createFileLinkText (docs.root, source, "pic");

    EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_TRUE (text.isEmpty()) << text;
}

TEST (MarkdownEditorPopupComponents, AHugeTableRowCountIsBounded)
{
    using TC = MarkdownEditorPopupComponents::TableCreator;

    EXPECT_EQ (TC::createTableText ("A", 0), "| A |\n| --- |\n");
    // One body row of two columns is "| cell | cell |" and a line end, 16 characters. A million of
    // them would be 16 million, so the result has to be cut well before that.
    EXPECT_LT (TC::createTableText ("A\nB", 1000000).length(), 100000);
    // The columns need a limit of their own: with a million columns a single row would already be
    // about 7 million characters.
    EXPECT_LT (TC::createTableText (juce::String::repeatedString ("A\n", 1000000), 1000000).length(), 1000000);
}

TEST (MarkdownEditorPopupComponents, WithoutPreviewTheFormsAreEmptyButStillInsert)
{
    PopupFixture f (false);

    MarkdownEditorPopupComponents::ImageCreator image (&f.panel);
    MarkdownEditorPopupComponents::LinkCreator link (&f.panel);
    MarkdownEditorPopupComponents::TableCreator table (&f.panel);

    for (auto* form : std::initializer_list<MarkdownEditorPopupComponents::Base*> { &image, &link, &table })
    {
        EXPECT_EQ (form->getPropertyPanel().getTotalContentHeight(), 0) << form->getPopupTitle();
        // An empty property panel leaves only the 20-pixel title strip and the 20-pixel button.
        EXPECT_EQ (form->getHeight(), 40);
    }

    EXPECT_EQ (image.getWidth(), 300);
    EXPECT_EQ (link.getWidth(), 500);
    // The three forms differ when nothing was entered: the image form has nothing to link, the
    // link form gives an empty link, and the table form gives its two bare lines.
    EXPECT_TRUE (image.createInsertText().isEmpty());
    EXPECT_EQ (link.createInsertText(), "[]()");
    EXPECT_EQ (table.createInsertText(), "|\n|\n");
}

TEST (MarkdownEditorPopupComponents, ALinkNamesItselfFromTheSelectionElseLink)
{
    PopupFixture f (true);
    f.panel.loadText ("see here");

    {
        MarkdownEditorPopupComponents::LinkCreator form (&f.panel);
        // With nothing selected the name falls back to "Link". That default belongs to a form with
        // a preview; without one the name stays empty.
        EXPECT_EQ (form.linkName.toString(), "Link");
        EXPECT_EQ (form.getPropertyPanel().getTotalContentHeight() + 40, form.getHeight());
        EXPECT_GT (form.getPropertyPanel().getTotalContentHeight(), 0);
    }

    f.panel.getEditor().editor.getTextDocument().setSelection (0, mcl::Selection (0, 4, 0, 8), false);

    MarkdownEditorPopupComponents::LinkCreator form (&f.panel);
    EXPECT_EQ (form.linkName.toString(), "here");

    form.linkUrl = "/docs/page";
    EXPECT_EQ (form.createInsertText(), "[here](/docs/page)");
}

TEST (MarkdownEditorPopupComponents, ReturnInsertsAtTheCaretLikeTheButtonAndClosesThePopup)
{
    for (auto key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::F5Key) })
    {
        PopupFixture f (false);
        f.panel.loadText ("ab");
        // Start and end are equal, so this is a caret between "a" and "b" and no text gets
        // replaced.
        f.panel.getEditor().editor.getTextDocument().setSelection (0, mcl::Selection (0, 1, 0, 1), false);

        // The form is created with new and handed to the tile's popup, so the test must not delete
        // it.
        auto* form = new MarkdownEditorPopupComponents::LinkCreator (&f.panel);
        form->linkName = "n";
        form->linkUrl = "u";
        f.tile.showComponentInPopup (form, &f.panel, { 10, 10 });
        ASSERT_NE (f.tile.getCurrentPopup(), nullptr);

        EXPECT_TRUE (form->keyPressed (key));
        // The form is called again right after the key that closes it. The popup may therefore go
        // away only once messages are handled, not inside keyPressed.
        EXPECT_FALSE (form->keyPressed (juce::KeyPress ('x')));
        pumpPopupMessages();

        // The link goes in at column 1: "a" + "[n](u)" + "b".
        EXPECT_EQ (f.getText(), "a[n](u)b");
        EXPECT_FALSE (f.tile.isPopupShown());
    }
}

TEST (MarkdownEditorPopupComponents, PaintsTheTitleAboveThePropertiesAndTheButtonBelow)
{
    PopupFixture f (true);
    MarkdownEditorPopupComponents::LinkCreator form (&f.panel);
    // The form is not on screen, so the layout is run by hand before the bounds are read.
    form.resized();

    EXPECT_EQ (form.getInsertButton().getBounds(), juce::Rectangle<int> (0, form.getHeight() - 20, 500, 20));
    EXPECT_EQ (form.getPropertyPanel().getBounds(), juce::Rectangle<int> (0, 20, 500, form.getHeight() - 40));
    EXPECT_EQ (form.getInsertButton().findColour (juce::TextButton::textColourOnId), juce::Colours::white);

    // The image starts out transparent, so an opaque pixel below has to come from the form's own
    // paint.
    juce::Image img (juce::Image::ARGB, form.getWidth(), form.getHeight(), true);
    {
        juce::Graphics g (img);
        form.paint (g);
    }

    EXPECT_EQ (img.getPixelAt (3, 3).getARGB(), 0xff222222u);

    // The title's white glyphs lie in the middle of the top strip and nowhere near the edges.
    int bright = 0;

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < form.getWidth(); ++x)
            if (img.getPixelAt (x, y).getBrightness() > 0.6f)
            {
                // The strip's grey, 0x22 of 0xff, has a brightness of about 0.13. The limit of 0.6
                // therefore counts glyph pixels and not the background.
                ++bright;
                EXPECT_GT (x, 150);
                EXPECT_LT (x, 350);
            }

    // Without a lower bound the position checks would pass for a title that was not drawn at all.
    EXPECT_GT (bright, 20);
}

TEST (MarkdownEditorPopupComponents, TheToolBarButtonsOpenTheirForms)
{
    PopupFixture f (false);
    auto buttons = f.panel.getButtons();

    const char* const titles[] = { "Link creator", "Create Image", "Create table" };

    for (int i = 0; i < 3; ++i)
    {
        // The link, image and table buttons are at places 4, 5 and 6 of the tool bar.
        // buttonClicked is called directly, so the popup is there without running the loop, and
        // each new one takes the place of the last as the current popup.
        f.panel.buttonClicked (buttons[4 + i]);
        auto* popup = f.tile.getCurrentPopup();
        ASSERT_NE (popup, nullptr);

        auto* form = dynamic_cast<MarkdownEditorPopupComponents::Base*> (popup->getComponent());
        ASSERT_NE (form, nullptr);
        EXPECT_EQ (form->getPopupTitle(), titles[i]);
    }
}

TEST (MarkdownEditorPopupComponents, TheImageFormLinksThePickedFileBelowThePreviewsRoot)
{
    // The preview leads to the holder and its root folder, which is where the form puts the copied
    // image.
    PopupFixture f (true);
    PopupFolder outside;
    const auto source = outside.root.getChildFile ("shot.jpg");
    ASSERT_TRUE (source.replaceWithText ("jpg"));

    MarkdownEditorPopupComponents::ImageCreator form (&f.panel);
    ASSERT_NE (form.getFileChooser(), nullptr);
    EXPECT_EQ (form.getPropertyPanel().getTotalContentHeight() + 40, form.getHeight());

    // Nothing picked yet: nothing to insert.
    EXPECT_TRUE (form.createInsertText().isEmpty());

    // No notification is sent, so the form has to read the chooser when it builds the text and
    // cannot rely on a change callback.
    form.getFileChooser()->setCurrentFile (source, false, juce::dontSendNotification);
    form.customFileName = "header";

    // The typed name "header" takes the extension of the picked shot.jpg.
    EXPECT_EQ (form.createInsertText(), "![header](/images/custom/header.jpg) ");
    EXPECT_TRUE (f.folder.root.getChildFile ("images/custom/header.jpg").existsAsFile());
}

namespace
{
    /** Registers "gear" and "cog" when first asked; "gear" is a square. */
    struct GearFactory  : public PathFactory
    {
        juce::String getId() const override     { return "Gears"; }

        juce::Path createPath (const juce::String& name) override
        {
            // The ids are filled as a side effect of asking for a path, so a factory nobody has
            // asked yet lists no icons. Repeated calls do not add duplicates.
            ids.addIfNotAlreadyThere ("gear");
            ids.addIfNotAlreadyThere ("cog");

            juce::Path p;

            // Both names give the same 10 by 10 square. An unknown name gives an empty path.
            if (name == "gear" || name == "cog")
                p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);

            return p;
        }
    };

    /** The preview's parser draws icons of the factories "Gears" and "Others". */
    MarkdownParser::GlobalPathProvider* addIconFactories (MarkdownPreview& preview)
    {
        auto* provider = new MarkdownParser::GlobalPathProvider (&preview.getRenderer());
        preview.getRenderer().setImageProvider (provider);

        // Registers no ids and draws nothing. It is there so that the list of choices has a second
        // entry.
        struct OtherFactory  : public PathFactory
        {
            juce::String getId() const override                  { return "Others"; }
            juce::Path createPath (const juce::String&) override { return {}; }
        };

        auto* gears = new GearFactory();
        // The empty name matches no icon. The call is made only to get the two ids registered
        // before the list is read.
        gears->createPath ({});
        // The list takes over the factory and deletes it on removal, so callers must not delete it
        // themselves.
        provider->getFactories().add (gears);
        provider->getFactories().add (new OtherFactory());
        return provider;
    }
}

TEST (MarkdownEditorPopupComponents, TheImageFormOffersTheIconsOfThePreviewsFactoriesAndLinksTheChosenOne)
{
    PopupFixture f (true);
    addIconFactories (f.preview);

    MarkdownEditorPopupComponents::ImageCreator form (&f.panel);
    auto* selector = form.getIconSelector();
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getName(), "Icon");
    EXPECT_EQ (selector->getPreferredHeight(), 120);

    // Nothing chosen: the icon box asks for a factory, and the file form's rule applies.
    auto& content = selector->getContent();
    EXPECT_EQ (content.iconBox.getNumItems(), 0);
    EXPECT_EQ (content.iconBox.getTextWhenNothingSelected(), "Select a icon factory");
    EXPECT_EQ (content.sizeBox.getText(), "32px");
    // With neither an icon chosen nor a file picked there is nothing to link.
    EXPECT_TRUE (form.createInsertText().isEmpty());

    // An unknown id keeps no factory; the known one lists its registered icons.
    form.iconFactoryId = "Nobody";
    // The change of the value is passed on through a message, so the selector still has its old
    // state until the loop has run.
    pumpPopupMessages();
    EXPECT_EQ (selector->getCurrentFactory(), nullptr);
    form.iconFactoryId = "Gears";
    pumpPopupMessages();
    ASSERT_NE (selector->getCurrentFactory(), nullptr);
    ASSERT_EQ (content.iconBox.getNumItems(), 2);
    EXPECT_EQ (content.iconBox.getItemText (0), "gear");

    content.setSize (200, 200);
    // Item ids start at 1 while item positions start at 0, so id 1 is "gear". The synchronous
    // notification loads the icon's path at once.
    content.iconBox.setSelectedId (1, juce::sendNotificationSync);
    // The size is changed silently, which shows that it is read from the box when the text is
    // made. Id 2 is "48px" and id 4, used below, is "full".
    content.sizeBox.setSelectedId (2, juce::dontSendNotification);
    EXPECT_EQ (form.createInsertText(), "![gear](/images/icon_gear:48px)");

    content.sizeBox.setSelectedId (4, juce::dontSendNotification);
    EXPECT_EQ (form.createInsertText(), "![gear](/images/icon_gear)");

    // The chosen icon fills the area below the two boxes in white on dark grey.
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    {
        juce::Graphics g (image);
        content.paint (g);
    }
    // The first point lies inside the drawn square, the second in the bottom left corner that the
    // icon leaves free.
    EXPECT_EQ (image.getPixelAt (100, 120).getARGB(), 0xffffffffu);
    EXPECT_EQ (image.getPixelAt (2, 199).getARGB(), 0xff333333u);
}

TEST (MarkdownEditorPopupComponents, AFactoryThatLeavesTheSharedListIsNoLongerTheSelectorsFactory)
{
    PopupFixture f (true);
    auto* provider = addIconFactories (f.preview);

    MarkdownEditorPopupComponents::ImageCreator form (&f.panel);
    auto* selector = form.getIconSelector();
    ASSERT_NE (selector, nullptr);

    form.iconFactoryId = "Gears";
    pumpPopupMessages();
    ASSERT_NE (selector->getCurrentFactory(), nullptr);

    // Its owner went and took the factory out of the list (which deletes it): choosing an icon
    // afterwards must not call into it.
    provider->getFactories().removeObject (selector->getCurrentFactory());
    // The selector must notice the deletion by itself: no value changed and no message was handled
    // since the factory was removed.
    EXPECT_EQ (selector->getCurrentFactory(), nullptr);

    auto& content = selector->getContent();
    content.setSize (200, 200);
    // Sends the same notification that would normally ask the factory for a path. With the factory
    // gone, the path has to stay empty.
    content.iconBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (content.path.isEmpty());

    provider->getFactories().clear();
}

TEST (MarkdownEditorPopupComponents, TheFactoryChoicesAreTheProvidersFactoryIdsAndTheTableFormNeedsAProvider)
{
    PopupFixture f (true);

    {
        // This form is built before a provider is set and has no rows. The one built after
        // addIconFactories has them, so the provider has to come first.
        MarkdownEditorPopupComponents::TableCreator withoutProvider (&f.panel);
        EXPECT_EQ (withoutProvider.getPropertyPanel().getTotalContentHeight(), 0);
    }

    addIconFactories (f.preview);
    MarkdownEditorPopupComponents::TableCreator table (&f.panel);
    MarkdownEditorPopupComponents::ImageCreator image (&f.panel);

    // Property components are nested inside the panel's own children, so the whole tree below the
    // form has to be searched. Null is returned when neither type nor name fits.
    const auto findChoice = [] (juce::Component& form, const juce::String& name) -> juce::ChoicePropertyComponent*
    {
        juce::ChoicePropertyComponent* found = nullptr;

        // The lambda calls itself through this std::function, which is why it captures by
        // reference.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            if (auto* p = dynamic_cast<juce::ChoicePropertyComponent*> (&c); p != nullptr && p->getName() == name)
                found = p;

            for (auto* child : c.getChildren())
                walk (*child);
        };

        walk (form);
        return found;
    };

    // The two forms offer the same factories under different property names.
    for (auto [form, name] : { std::pair<juce::Component*, juce::String> { &image, "Icon Factory" }, { &table, "Icon table" } })
    {
        auto* choice = findChoice (*form, name);
        ASSERT_NE (choice, nullptr) << name;
        EXPECT_EQ (choice->getChoices(), juce::StringArray ({ "Gears", "Others" })) << name;
    }

    EXPECT_GT (table.getPropertyPanel().getTotalContentHeight(), 0);
    table.columns = "A\nB";
    table.rows = "1";
    // No icon table was chosen, so the form still builds the table from its columns and rows.
    EXPECT_EQ (table.createInsertText(), "| A | B |\n| --- | --- |\n| cell | cell |\n");
}

} // namespace orvo
