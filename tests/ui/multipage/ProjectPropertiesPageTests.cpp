/*
 * Builds the project properties page for a dialog, edits its inputs and checks what arrives in the
 * dialog. Values travel in two steps: the inputs' checks store them in the page state, one child
 * object per list, and the write-back then sets them on the dialog. The fixture holds both the
 * page state and the dialog, so a test can look at either end.
 */
#include "ui/multipage/ProjectPropertiesPage.h"

#include "ui/multipage/PageBase.h"
#include "ui/multipage/elements/Button.h"
#include "ui/multipage/elements/Container.h"
#include "ui/multipage/elements/TextInput.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    // Gives values for the first two lists but no style data and no assets, so the asset choices
    // have nothing to offer beyond "None".
    const char* project = R"({
        "Properties": { "Header": "Setup", "Company": "Acme", "Version": "1.0.0" },
        "LayoutData": { "StyleSheet": "Dark", "Style": "", "UseViewport": true, "ConfirmClose": false,
                        "CloseMessage": "Leave?", "DialogWidth": 640, "DialogHeight": 480 },
        "Children": [ { "Type": "List", "ID": "one" } ]
    })";

    /** A dialog and its project properties page, built on a fresh state object. */
    struct PropertiesPageFixture
    {
        // The description is parsed twice, which gives the state and the dialog separate objects:
        // a change in one cannot show up in the other by sharing.
        explicit PropertiesPageFixture (const char* description = project)
            : state (new State (juce::JSON::parse (description))),
              dialog (juce::JSON::parse (description), *state, true)
        {
            dialog.setSize (640, 480);
            // The order matters: the record is filled with its lists first, then tied to the page
            // state, and only then turned into elements, which are built from what the record
            // holds at that moment.
            ProjectPropertiesPage::createProjectPropertiesPage (dialog, *info);
            info->setStateObject (pageState);
            page = info->create (dialog, 600);
            page->postInit();
        }

        // Finds the description of a row, whereas element() finds the live component built from
        // it. Tests read starting values from the first and type into the second.
        Dialog::PageInfo* listRecord (const char* id)       { return info->getChildRecursive (id); }

        Dialog::PageBase* element (const char* id) const   { return Dialog::findPageBaseForID (*page, id); }

        /** The page's check: it writes the values back first, whatever its inputs answer then
            (the style's code editor always refuses).
        */
        juce::Result confirm()                              { return page->check (pageState); }

        State::Ptr state;
        Dialog dialog;
        Dialog::PageInfo::Ptr info { Dialog::PageInfo::createInfo<factory::List>() };
        juce::var pageState { new juce::DynamicObject() };
        // Declared last so that it is destroyed first, while the dialog, the record and the page
        // state it was built on still exist.
        std::unique_ptr<Dialog::PageBase> page;
    };
}

TEST (ProjectPropertiesPage, HoldsThreeFoldedListsWithTheRowsOfTheirData)
{
    PropertiesPageFixture f;
    ASSERT_EQ (f.info->childItems.size(), 3);

    const char* ids[] = { "Properties", "LayoutData", "StyleData" };
    const char* texts[] = { "Project Properties", "CSS Styling", "Text & Colour" };

    for (int i = 0; i < 3; ++i)
    {
        const auto& data = f.info->childItems[i]->data;
        EXPECT_EQ (data["ID"].toString(), ids[i]);
        EXPECT_EQ (data["Text"].toString(), texts[i]);
        // Makes each list store its rows in an object of its own under the list's ID, so the page
        // state reads as pageState["Properties"]["Company"].
        EXPECT_TRUE ((bool) data["UseChildState"]);
        EXPECT_TRUE ((bool) data["Foldable"]);
        EXPECT_TRUE ((bool) data["Folded"]);
    }

    juce::StringArray propertyRows, layoutRows, styleRows;

    for (auto* r : f.info->childItems[0]->childItems)   propertyRows.add (r->data["ID"].toString());
    // Layout rows are recorded with their type as well, so the comparison also fails when a row
    // keeps its ID but gets a different kind of input.
    for (auto* r : f.info->childItems[1]->childItems)   layoutRows.add (r->data["ID"].toString() + ":" + r->data["Type"].toString());
    for (auto* r : f.info->childItems[2]->childItems)   styleRows.add (r->data["ID"].toString());

    EXPECT_EQ (propertyRows.joinIntoString (","), "Header,Subtitle,Image,ProjectName,Company,Version,BinaryName,UseGlobalAppData,Icon");
    EXPECT_EQ (layoutRows.joinIntoString (","), "StyleSheet:Choice,Style:CodeEditor,UseViewport:Button,ConfirmClose:TextInput,"
                                                "CloseMessage:TextInput,DialogWidth:TextInput,DialogHeight:TextInput");

    for (const auto* skipped : { "codeBgColour", "linkColour", "tableLineColour" })
        EXPECT_FALSE (styleRows.contains (skipped)) << skipped;

    for (const auto* row : { "Font", "FontSize", "bgColour", "textColour", "headlineColour" })
        EXPECT_TRUE (styleRows.contains (row)) << row;

    // Rows start at the dialog's values; without image assets only "None" is offered.
    auto* header = f.info->getChildRecursive ("Header");
    EXPECT_EQ (header->data["Value"].toString(), "Setup");
    EXPECT_TRUE ((bool) header->data["Required"]);
    EXPECT_EQ (f.info->getChildRecursive ("Image")->data["Items"].toString(), "None\n");
    EXPECT_EQ (f.info->getChildRecursive ("Icon")->data["Items"].toString(), "None\n");
    // Only the end of the list is compared, which leaves room for whatever is listed ahead of the
    // fixed names.
    EXPECT_TRUE (f.info->getChildRecursive ("StyleSheet")->data["Items"].toString().endsWith ("None\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup"));
    EXPECT_EQ (f.info->getChildRecursive ("bgColour")->data["Type"].toString(), "ColourChooser");
}

TEST (ProjectPropertiesPage, ConfirmingWritesTheValuesBackAndLaysTheDialogOutAgain)
{
    PropertiesPageFixture f;

    auto* company = dynamic_cast<factory::TextInput*> (f.element ("Company"));
    auto* width = dynamic_cast<factory::TextInput*> (f.element ("DialogWidth"));
    auto* size = dynamic_cast<factory::TextInput*> (f.element ("FontSize"));
    // The casts give null if a row is missing or is not a text input, so the test ends here rather
    // than dereferencing it.
    ASSERT_NE (company, nullptr);
    ASSERT_NE (width, nullptr);
    ASSERT_NE (size, nullptr);
    EXPECT_EQ (company->editor().getText(), "Acme");

    // The false suppresses the change message, so it is left to the check to pick the new texts up
    // from the inputs.
    company->editor().setText ("Globex", false);
    width->editor().setText ("700", false);
    size->editor().setText ("21", false);

    f.confirm();
    EXPECT_EQ (f.dialog.getProperties()["Company"].toString(), "Globex");
    EXPECT_EQ (f.dialog.getProperties()["Version"].toString(), "1.0.0");
    // Typed text comes back as a number: "700" as the int 700, and "21" below as the float 21. The
    // close message was not touched and has to survive the same write-back.
    EXPECT_EQ (f.dialog.getPositionInfo().width, 700);
    EXPECT_EQ (f.dialog.getPositionInfo().closeMessage, "Leave?");
    EXPECT_FLOAT_EQ (f.dialog.getStyleData().fontSize, 21.0f);

    // The values live in the page state under each list's ID, not in the dialog's object.
    EXPECT_EQ (f.pageState["Properties"]["Company"].toString(), "Globex");
    // Changes the page state after the write-back. The dialog still says "Globex", so it does not
    // share the page's object, and a further edit needs another confirmation to reach it.
    f.pageState["Properties"].getDynamicObject()->setProperty ("Company", "Later");
    EXPECT_EQ (f.dialog.getProperties()["Company"].toString(), "Globex");
}

TEST (ProjectPropertiesPage, AFailingInputStopsNeitherTheOthersNorTheWriteBack)
{
    PropertiesPageFixture f;

    // The header is required: emptied, its check fails, yet the company still gets through.
    auto* header = dynamic_cast<factory::TextInput*> (f.element ("Header"));
    auto* company = dynamic_cast<factory::TextInput*> (f.element ("Company"));
    ASSERT_NE (header, nullptr);
    ASSERT_NE (company, nullptr);
    header->editor().setText ("", false);
    company->editor().setText ("Initech", false);

    // Calls the write-back directly. It reports success despite the emptied header, so its result
    // says nothing about whether the inputs were valid.
    EXPECT_TRUE (ProjectPropertiesPage::applyProjectProperties (*f.page, f.pageState).wasOk());
    EXPECT_EQ (f.dialog.getProperties()["Company"].toString(), "Initech");
}

TEST (ProjectPropertiesPage, ConfirmingUnchangedKeepsTheDescription)
{
    PropertiesPageFixture f;
    // Comparing the one-line JSON covers names, values and property order at once. It would also
    // reveal a number that lost digits on its way through a text input.
    const auto layoutBefore = juce::JSON::toString (f.dialog.getPositionInfo().toVar(), true);
    const auto styleBefore = juce::JSON::toString (f.dialog.getStyleData().toDynamicObject(), true);

    f.confirm();
    EXPECT_EQ (juce::JSON::toString (f.dialog.getPositionInfo().toVar(), true), layoutBefore);
    EXPECT_EQ (juce::JSON::toString (f.dialog.getStyleData().toDynamicObject(), true), styleBefore);
    EXPECT_EQ (f.dialog.getProperties()["Header"].toString(), "Setup");
}

} // namespace orvo::multipage
