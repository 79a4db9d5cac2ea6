/*
 * Builds the settings page of a dialog from the dialog's current values and writes the edited
 * values back when the page is confirmed. Creation adds three folded lists with one row per
 * setting, and each row's id is the key its value is stored under. It also installs
 * applyProjectProperties as the page's check function. That function lets the elements write their
 * values first and then hands the three groups to the dialog, so the ids used while building must
 * match the keys read while applying.
 */
#include "ui/multipage/ProjectPropertiesPage.h"

#include "ui/multipage/PageBase.h"
#include "ui/multipage/elements/Button.h"
#include "ui/multipage/elements/Container.h"
#include "ui/multipage/elements/FileSelector.h"
#include "ui/multipage/elements/TextInput.h"

namespace orvo::multipage
{

namespace
{
    using Props = std::initializer_list<std::pair<juce::Identifier, juce::var>>;

    // The id becomes the key of a sub-object, because "UseChildState" makes the rows keep their
    // values below the list. Returns the new list so that the caller can add rows to it.
    Dialog::PageInfo& addList (Dialog::PageInfo& page, const juce::String& id, const juce::String& text)
    {
        return page.addChild<factory::List> ({ { "ID", id }, { "Text", text }, { "UseChildState", true },
                                               { "Foldable", true }, { "Folded", true } });
    }

    // Adds an element of type T that shows the given value. The id serves as the label too, so
    // renaming a label here would also rename the stored key.
    template <typename T>
    Dialog::PageInfo& addRow (Dialog::PageInfo& list, const juce::String& id, const juce::var& value, Props extra = {})
    {
        auto& row = list.addChild<T> ({ { "ID", id }, { "Text", id }, { "Value", value } });

        // Written after the three basic properties, so an extra with the same key would replace
        // one of them.
        for (const auto& p : extra)
            row[p.first] = p.second;

        return row;
    }

    // One installed typeface name per line, the form in which the rows take their "Items".
    juce::String typefaceLines()
    {
        return juce::Font::findAllTypefaceNames().joinIntoString ("\n");
    }

    /** Every element below the page checks itself, so that each writes its value; a failure
        stops none of the others.
    */
    void checkAll (Dialog::PageBase& element, const juce::var& value)
    {
        // A container just passes the call down to its children, and its own check is not called.
        // Nested lists are reached through the recursion.
        if (auto* container = dynamic_cast<factory::Container*> (&element))
        {
            for (int i = 0; i < container->getNumChildElements(); ++i)
                if (auto* child = container->getChildElement (i))
                    checkAll (*child, value);

            return;
        }

        // The result is dropped on purpose, so one failing element does not keep its siblings from
        // writing.
        element.check (value);
    }
}

void ProjectPropertiesPage::createProjectPropertiesPage (Dialog& dialog, Dialog::PageInfo& page)
{
    // A dialog may have no state, and then the asset choices offer "None" alone.
    auto* state = dialog.getState();
    const auto imageList = state != nullptr ? state->getAssetReferenceList (Asset::Type::Image) : juce::String ("None\n");
    const auto cssList = state != nullptr ? state->getAssetReferenceList (Asset::Type::CSS) : juce::String ("None\n");

    // Project properties.
    {
        // The present values become the rows' start values. The row ids below must stay equal to
        // the property names, since the whole group is stored back as the dialog's properties.
        const auto properties = dialog.getProperties();
        auto& list = addList (page, "Properties", "Project Properties");

        addRow<factory::TextInput> (list, "Header", properties["Header"], { { "Required", true }, { "Help", "This will be shown as big title at the top" } });
        addRow<factory::TextInput> (list, "Subtitle", properties["Subtitle"], { { "Help", "This will be shown as small title below" } });
        addRow<factory::Choice> (list, "Image", properties["Image"], { { "Items", imageList }, { "Help", "The background image used for the dialog (will be scaled to fit the entire area)." } });
        addRow<factory::TextInput> (list, "ProjectName", properties["ProjectName"], { { "Help", "Your project ID. If you're using some high level actions this must be the same as your plugin" } });
        addRow<factory::TextInput> (list, "Company", properties["Company"], { { "Help", "Your company ID" } });
        addRow<factory::TextInput> (list, "Version", properties["Version"], { { "Help", "The project version that can be queried with the ProjectInfo constants" } });
        addRow<factory::TextInput> (list, "BinaryName", properties["BinaryName"], { { "Help", "The filename of the compiled executable (without the OS dependent file extension like `.exe`)." } });
        addRow<factory::Button> (list, "UseGlobalAppData", properties["UseGlobalAppData"], { { "Help", "Whether to use the global app data or the user app data directory.  \n> This setting must be consistent with your project's setting in order to work correctly." } });
        addRow<factory::Choice> (list, "Icon", properties["Icon"], { { "Items", imageList }, { "Help", "The image asset that should be used as icon" } });
    }

    // Layout data, in its stored order.
    {
        auto& list = addList (page, "LayoutData", "CSS Styling");

        // Going through toVar means the rows follow the record: a property added there appears
        // here as a plain text row until it gets a branch of its own below.
        const auto layoutData = dialog.getPositionInfo().toVar();

        if (auto* layout = layoutData.getDynamicObject())
        {
            for (const auto& nv : layout->getProperties())
            {
                const auto name = nv.name.toString();

                // The first three branches pick a special editor. The others, such as the dialog
                // size and the close message, fall through to a text input.
                if (name == "UseViewport")
                    addRow<factory::Button> (list, name, nv.value, { { "Help", "Whether to put the content into a scrollable viewport or not (requires reload)." } });
                else if (name == "StyleSheet")
                    addRow<factory::Choice> (list, name, nv.value, { { "Items", cssList + "None\nProperty Editor\nRawHTML\nDark\nBright\nModalPopup" } });
                else if (name == "Style")
                    addRow<factory::CodeEditor> (list, name, nv.value, { { "Syntax", "CSS" } });
                else
                    addRow<factory::TextInput> (list, name, nv.value);
            }
        }
    }

    // Text and colours; the code, link and table colours are not offered.
    {
        static const juce::StringArray skipped { "codeBgColour", "linkBgColour", "codeColour", "linkColour",
                                                 "tableHeaderBgColour", "tableLineColour", "tableBgColour" };
        auto& list = addList (page, "StyleData", "Text & Colour");

        // The style is turned into an object so that its entries can be listed by name without
        // naming each one here.
        const auto styleData = dialog.getStyleData().toDynamicObject();

        if (auto* style = styleData.getDynamicObject())
        {
            for (const auto& nv : style->getProperties())
            {
                const auto name = nv.name.toString();

                // The skipped colours get no row, so the page offers no way to change them.
                if (skipped.contains (name))
                    continue;

                // The suffix decides for colours, so a new colour in the style gets a chooser
                // without a change here. The two font names are compared in full, so a name that
                // merely contains "Font" gets a plain text input.
                if (name.endsWith ("Colour"))
                    addRow<factory::ColourChooser> (list, name, nv.value);
                else if (name == "Font" || name == "BoldFont")
                    addRow<factory::TextInput> (list, name, nv.value, { { "Items", typefaceLines() } });
                else
                    addRow<factory::TextInput> (list, name, nv.value);
            }
        }
    }

    // Confirming the page now runs applyProjectProperties, which reads the three list ids used
    // above.
    page.setCustomCheckFunction (applyProjectProperties);
}

juce::Result ProjectPropertiesPage::applyProjectProperties (Dialog::PageBase& page, const juce::var& value)
{
    // This has to come first: the reads below take their values from the object that the elements
    // write into.
    checkAll (page, value);

    auto& dialog = page.getRootDialog();
    // A copy, so that later edits on the page do not reach into the dialog's own properties.
    dialog.setProperties (value["Properties"].clone());

    // Starts from the dialog's current style rather than a default one.
    MarkdownStyleData styleData (dialog.getStyleData());
    auto* state = dialog.getState();

    // The style data holds fonts by name, so it is given a function that turns a name into a font.
    // Without a state that is the default font.
    styleData.fromDynamicObject (value["StyleData"], [state] (const juce::String& name)
    {
        return state != nullptr ? state->loadFont (name) : juce::Font();
    });

    dialog.setStyleData (styleData);

    // The current record is the starting point, because fromVar keeps the value of a key that the
    // page does not supply.
    auto layout = dialog.getPositionInfo();
    layout.fromVar (value["LayoutData"]);
    // The new layout must be in the dialog before the style is loaded from it, and the layout pass
    // and repaint come after both.
    dialog.setPositionInfo (layout);
    dialog.loadStyleFromPositionInfo();

    dialog.resized();
    dialog.repaint();
    return juce::Result::ok();
}

} // namespace orvo::multipage
