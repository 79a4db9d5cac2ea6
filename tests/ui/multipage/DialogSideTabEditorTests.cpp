#include "ui/multipage/Dialog.h"

#include "ui/multipage/ComponentWithSideTab.h"
#include "ui/multipage/PageBase.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/TextInput.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    /** A host that shows the editor dialog beside the edited one, or refuses to. */
    struct SideTabHost  : public juce::Component,
                          public ComponentWithSideTab
    {
        SideTabHost()
        {
            addAndMakeVisible (edited);
            setSize (900, 500);
            edited.setBounds (0, 0, 600, 500);
        }

        bool setSideTab (State* s, Dialog* d) override
        {
            ++numRequests;

            if (! accepts)
                return false;

            editor.reset (d);
            editorState = s;

            if (editor != nullptr)
            {
                addAndMakeVisible (*editor);
                editor->setBounds (600, 0, 300, 500);
            }

            return true;
        }

        void refreshSideTab() override {}

        bool accepts = true;
        int numRequests = 0;

        juce::var description { juce::JSON::parse (R"({"Children": [{"Type": "List", "ID": "page", "Children": []}]})") };
        State::Ptr state { new State (description) };
        Dialog edited { description, *state, false };

        State::Ptr editorState;
        std::unique_ptr<Dialog> editor;
    };

    /** The editor page: one text input that edits the object's "Header". */
    void addHeaderInput (Dialog::PageInfo& page)
    {
        page.addChild<factory::TextInput> ({ { "ID", "Header" }, { "Text", "Header" } });
    }
}

TEST (DialogSideTabEditor, EditsTheObjectBesideTheDialogAndAppliesIntoTheShownPage)
{
    SideTabHost host;
    ASSERT_TRUE (host.edited.refreshCurrentPage());
    juce::Component::SafePointer<juce::Component> shownPage (host.edited.getCurrentPage());

    auto edited = juce::JSON::parse (R"({"Header": "old"})");
    host.edited.showEditor (edited, host.edited.getCurrentPage(), addHeaderInput);

    ASSERT_NE (host.editor, nullptr);
    EXPECT_EQ (host.edited.getEditedElement(), shownPage.getComponent());
    EXPECT_EQ (host.editorState->getGlobalState().getDynamicObject(), edited.getDynamicObject());

    // Apply in place of Finish, no Previous, and the editor's own quiet style.
    auto& editor = *host.editor;
    EXPECT_EQ (editor.getNextButton().getButtonText(), "Apply");
    EXPECT_FALSE (editor.getPrevButton().isVisible());
    EXPECT_EQ (editor.getStyleData().fontSize, 14.0f);
    EXPECT_EQ (editor.getStyleData().bgColour, juce::Colours::transparentBlack);
    EXPECT_EQ (editor.getStyleData().textColour, juce::Colours::white.withAlpha (0.7f));

    auto* input = dynamic_cast<factory::TextInput*> (Dialog::findPageBaseForID (editor, "Header"));
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getTextEditor()->getText(), "old");
    EXPECT_TRUE (host.getLocalBounds().contains (editor.getBoundsInParent()));

    // The side tab paints the input in the property editor's own style (its footer stays hidden).
    auto* textEditor = input->getTextEditor();
    const auto area = host.getLocalArea (textEditor, textEditor->getLocalBounds());
    ASSERT_FALSE (area.isEmpty());
    EXPECT_TRUE (editor.getBoundsInParent().contains (area));

    const auto snapshot = host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (snapshot.getPixelAt (area.getX() + 3, area.getCentreY()).getARGB(), 0xff999999u) << area.toString();

    // Typing lands in the edited object; Return rebuilds the edited dialog's page at once.
    input->getTextEditor()->setText ("new title", true);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return edited["Header"].toString() == "new title"; }));

    input->getTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return shownPage == nullptr; }));
    EXPECT_NE (host.edited.getCurrentPage(), nullptr);

    // Apply closes the side tab.
    editor.getNextButton().triggerClick();
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return host.editor == nullptr; }, 4000));
    EXPECT_EQ (edited["Header"].toString(), "new title");
}

TEST (DialogSideTabEditor, OpensOnlyInAHostThatAccepts)
{
    {
        SideTabHost host;
        host.accepts = false;
        host.edited.refreshCurrentPage();
        host.edited.showEditor (juce::var (new juce::DynamicObject()), host.edited.getCurrentPage(), addHeaderInput);

        EXPECT_EQ (host.numRequests, 1);
        EXPECT_EQ (host.edited.getEditedElement(), nullptr);
    }

    {
        // Outside any host the dialog only repaints.
        const auto description = juce::JSON::parse (R"({"Children": [{"Type": "List"}]})");
        State::Ptr state (new State (description));
        Dialog dialog (description, *state, false);
        dialog.setSize (400, 300);
        dialog.refreshCurrentPage();

        int numSetups = 0;
        dialog.showEditor (juce::var (new juce::DynamicObject()), dialog.getCurrentPage(), [&] (Dialog::PageInfo&) { ++numSetups; });

        EXPECT_EQ (numSetups, 0);
        EXPECT_EQ (dialog.getEditedElement(), nullptr);
    }
}

TEST (DialogSideTabEditor, TheProjectPropertiesEditorListsTheDialogsProperties)
{
    SideTabHost host;
    host.edited.setProperties (juce::JSON::parse (R"({"Header": "My installer"})"));
    host.edited.showProjectPropertiesEditor();

    ASSERT_NE (host.editor, nullptr);
    EXPECT_EQ (host.edited.getEditedElement(), nullptr);

    auto* header = dynamic_cast<factory::TextInput*> (Dialog::findPageBaseForID (*host.editor, "Header"));
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (header->getTextEditor()->getText(), "My installer");
}

//==============================================================================
TEST (DialogModalInputOnScreen, ReturnsTheTypedTextOnOkAndNothingOnCancel)
{
    const struct { int key; const char* typed; const char* result; } cases[] =
    {
        { juce::KeyPress::returnKey, "renamed", "renamed" },
        { juce::KeyPress::escapeKey, "renamed", "" },
        { juce::KeyPress::returnKey, nullptr,   "prefilled" },
    };

    for (const auto& c : cases)
    {
        const auto description = juce::JSON::parse (R"({"Children": []})");
        State::Ptr state (new State (description));
        Dialog dialog (description, *state, false);

        juce::String title, shownText;
        bool focused = false, selectedAll = false;

        juce::Timer::callAfterDelay (50, [&]
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));

            if (alert == nullptr)
                return;

            auto* editor = alert->getTextEditor ("Name");
            orvo::testing::runMessageLoopUntil ([&] { return editor->hasKeyboardFocus (false); }, 2000);

            title = alert->getName();
            shownText = editor->getText();
            focused = editor->hasKeyboardFocus (false);
            selectedAll = editor->getHighlightedRegion().getLength() == shownText.length();

            if (c.typed != nullptr)
                editor->setText (c.typed);

            static_cast<juce::Component*> (alert)->keyPressed (juce::KeyPress (c.key));
        });

        const auto result = dialog.getStringFromModalInput ("Enter a name", "prefilled");

        EXPECT_EQ (result, juce::String (c.result));
        EXPECT_EQ (title, "Enter a name");
        EXPECT_EQ (shownText, "prefilled");
        EXPECT_TRUE (focused);
        EXPECT_TRUE (selectedAll);
    }
}

} // namespace orvo::multipage
