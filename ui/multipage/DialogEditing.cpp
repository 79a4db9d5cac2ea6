// The editing and helper operations of Dialog: page list changes, element lookups, tree walks
// and value-list conversions, the side-tab property editor and the modal text input.
#include "ui/multipage/Dialog.h"

#include "ui/multipage/ComponentWithSideTab.h"
#include "ui/multipage/ProjectPropertiesPage.h"

#include "ui/multipage/Factory.h"
#include "ui/multipage/PageBase.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"

namespace orvo::multipage
{

namespace
{
    constexpr int maxTreeDepth = 256;

    bool walk (const juce::var& v, const std::function<bool (const juce::var&)>& f, bool allValues, int depth)
    {
        // Descriptions come from files: a cyclic or absurdly deep tree ends the walk.
        if (depth > maxTreeDepth)
            return false;

        if (f (v))
            return true;

        if (auto* a = v.getArray())
            for (const auto& item : *a)
                if (walk (item, f, allValues, depth + 1))
                    return true;

        if (auto* obj = v.getDynamicObject())
        {
            if (allValues)
            {
                for (const auto& p : obj->getProperties())
                    if (walk (p.value, f, allValues, depth + 1))
                        return true;
            }
            else if (auto* children = obj->getProperty (PropertyId::Children).getArray())
            {
                for (const auto& child : *children)
                    if (walk (child, f, allValues, depth + 1))
                        return true;
            }
        }

        return false;
    }
}

void Dialog::addListPage()
{
    auto* s = state.get();

    if (! description.pageListData.isArray())
        description.pageListData = juce::var (juce::Array<juce::var>());

    auto* page = new juce::DynamicObject();
    page->setProperty (PropertyId::Type, "List");
    description.pageListData.append (juce::var (page));

    if (auto record = Factory().create (description.pageListData[description.pageListData.size() - 1]))
    {
        if (s != nullptr)
            record->stateObject = s->getGlobalState();

        record->useGlobalState = true;
        pages.add (record);
    }

    refreshCurrentPage();
    resized();
    repaint();
}

bool Dialog::removeCurrentPage()
{
    if (auto* s = state.get())
    {
        const auto index = s->getCurrentPageIndex();

        if (auto* list = description.pageListData.getArray(); list != nullptr && juce::isPositiveAndBelow (index, list->size()))
            list->remove (index);

        if (juce::isPositiveAndBelow (index, pages.size()))
            pages.remove (index);

        s->setCurrentPageIndex (juce::jmin (index, description.pageListData.size() - 1));
    }

    refreshCurrentPage();
    resized();
    repaint();
    return true;
}

Dialog::PageBase* Dialog::findPageBaseForID (juce::Component& root, const juce::String& id)
{
    PageBase* found = nullptr;

    callRecursive<PageBase> (&root, [&] (PageBase* p)
    {
        if (p->getId().toString() != id)
            return false;

        found = p;
        return true;
    });

    return found;
}

Dialog::PageBase* Dialog::findPageBaseForInfoObject (juce::Component& root, const juce::var& infoObject)
{
    PageBase* found = nullptr;

    callRecursive<PageBase> (&root, [&] (PageBase* p)
    {
        if (p->getInfoObject().getDynamicObject() != infoObject.getDynamicObject() || infoObject.getDynamicObject() == nullptr)
            return false;

        found = p;
        return true;
    });

    return found;
}

bool Dialog::iterateJSON (const juce::var& v, const std::function<bool (const juce::var&)>& f)
{
    return walk (v, f, false, 0);
}

bool Dialog::iterateAllValues (const juce::var& v, const std::function<bool (const juce::var&)>& f)
{
    return walk (v, f, true, 0);
}

juce::String Dialog::joinVarAsLines (const juce::var& v)
{
    if (auto* a = v.getArray())
    {
        juce::String text;

        for (const auto& item : *a)
            text << item.toString() << "\n";

        return text;
    }

    return v.toString();
}

juce::var Dialog::parseCommaList (const juce::String& text)
{
    juce::Array<juce::var> parts;

    for (const auto& p : juce::StringArray::fromTokens (text, ",", ""))
        parts.add (p.trim());

    return parts;
}

juce::String Dialog::getStateKeyList() const
{
    juce::String keys;

    if (auto* s = state.get())
        if (auto* obj = s->getGlobalState().getDynamicObject())
            for (const auto& p : obj->getProperties())
                keys << p.name.toString() << "\n";

    return keys;
}

juce::String Dialog::getStateResult() const
{
    if (auto* s = state.get())
        return s->getResult();

    return {};
}

juce::Component* Dialog::createCustomContent (const juce::var& data)
{
    const auto type = data[PropertyId::ContentType].toString();

    for (const auto& [name, create] : contentTypes)
        if (name.toString() == type && create)
            return create (*this, data);

    return nullptr;
}

//==============================================================================
void Dialog::showEditor (const juce::var& dataToEdit, PageBase* element, const EditorSetup& setup)
{
    auto* host = findParentComponentOfClass<ComponentWithSideTab>();

    if (host == nullptr)
    {
        repaint();
        return;
    }

    editedElement = element;

    // The editor writes straight into the edited object: it is the editor's global state.
    State::Ptr editorState (new State (juce::var()));
    editorState->setGlobalState (dataToEdit);

    auto editor = std::make_unique<Dialog> (juce::var(), *editorState, true);
    editor->setFixedStyleSheet (host->propertyEditorStyle);

    juce::Component::SafePointer<Dialog> safeThis (this);

    editor->valueChangeCallback = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->refreshCurrentPage();
    };

    auto editorStyle = description.styleData;
    editorStyle.font = MarkdownStyleData().font.withHeight (13.0f);
    editorStyle.fontSize = 14.0f;
    editorStyle.textColour = juce::Colours::white.withAlpha (0.7f);
    editorStyle.bgColour = juce::Colours::transparentBlack;
    editor->setStyleData (editorStyle);

    if (setup != nullptr)
        if (auto* firstPage = editor->getPageInfo (0))
            setup (*firstPage);

    editor->prevButton.setVisible (false);
    editor->lastPageButtonText = "Apply";
    editor->refreshCurrentPage();

    editor->setFinishCallback ([safeThis]
    {
        if (safeThis == nullptr)
            return;

        safeThis->refreshCurrentPage();

        if (auto* h = safeThis->findParentComponentOfClass<ComponentWithSideTab>())
            h->setSideTab (nullptr, nullptr);
    });

    if (host->setSideTab (editorState.get(), editor.get()))
    {
        // The side tab owns the editor now and holds its state.
        editor.release();
        return;
    }

    editedElement = nullptr;
    editor.reset();
}

void Dialog::showProjectPropertiesEditor()
{
    showEditor (juce::var (new juce::DynamicObject()), nullptr, [this] (PageInfo& page)
    {
        ProjectPropertiesPage::createProjectPropertiesPage (*this, page);
    });
}

Dialog::PageBase* Dialog::getEditedElement() const
{
    return dynamic_cast<PageBase*> (editedElement.getComponent());
}

juce::String Dialog::getStringFromModalInput (const juce::String& message, const juce::String& prefilledValue)
{
    juce::AlertWindow window (message, {}, juce::MessageBoxIconType::QuestionIcon);
    window.setLookAndFeel (&getLookAndFeel());
    window.addTextEditor ("Name", prefilledValue);
    window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    auto* editor = window.getTextEditor ("Name");
    editor->setSelectAllWhenFocused (true);

    // The window is shown only once the loop runs: the focus is given to the editor then.
    juce::Component::SafePointer<juce::TextEditor> safeEditor (editor);
    juce::MessageManager::callAsync ([safeEditor]
    {
        if (safeEditor != nullptr)
            safeEditor->grabKeyboardFocus();
    });

   #if JUCE_MODAL_LOOPS_PERMITTED
    const auto result = window.runModalLoop();
   #else
    const auto result = 0;
   #endif

    return result == 1 ? editor->getText() : juce::String();
}

} // namespace orvo::multipage
