#pragma once

#include "script_editor/JavascriptCodeEditor.h"

namespace orvo
{

/** The completion list of the script code editor.

    Collects candidate rows from the editor's aliases, the live debug objects of the script,
    the members of a named object and the classes and methods of the API description, keeps
    those whose name contains what was typed, and shows the selected row's description above
    the list. It never takes the keyboard focus: the editor keeps typing and hands it the keys
    first. Message thread.
*/
class JavascriptCodeEditor::AutoCompletePopup  : public juce::ListBoxModel,
                                                 public juce::Component,
                                                 public ApiProviderBase::ApiComponentBase,
                                                 public ComponentWithDocumentation
{
public:
    /** One candidate. */
    struct RowInfo
    {
        juce::AttributedString description;
        juce::String codeToInsert;
        juce::String name;
        juce::String typeName;
        juce::String value;
        juce::String category;
        juce::Identifier classId;
        int type = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (RowInfo)
    };

    /** The description of the selected row, or its type and value. */
    struct InfoBox  : public juce::Component
    {
        void setInfo (RowInfo* info);
        void paint (juce::Graphics& g) override;

        juce::AttributedString text;
        juce::WeakReference<RowInfo> currentInfo;
    };

    /** Sends focus that would move into the popup back to the editor. */
    struct AllToTheEditorTraverser  : public juce::KeyboardFocusTraverser
    {
        explicit AllToTheEditorTraverser (juce::Component* e) : editorComponent (e) {}

        juce::Component* getDefaultComponent (juce::Component*) override         { return editorComponent; }
        juce::Component* getNextComponent (juce::Component*) override            { return editorComponent; }
        juce::Component* getPreviousComponent (juce::Component*) override        { return editorComponent; }

        juce::Component* editorComponent;
    };

    AutoCompletePopup (int fontHeight, juce::Component* editor, ApiProviderBase::Holder* holder, const juce::String& token);
    ~AutoCompletePopup() override;

    /** Collects all candidates for the token anew and filters them by it. */
    void rebuild (const juce::String& token);

    /** Keeps the rows whose name contains the input and resizes. */
    void setInput (const juce::String& input);

    /** The editor's keys, before it handles them; true when the popup used the key. */
    bool handleKeyPress (const juce::KeyPress& key);

    void selectRow (int index);

    //==============================================================================
    int getNumRows() override                                   { return visibleInfo.size(); }
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void providerCleared() override;
    MarkdownLink getLink() const override                       { return currentLink; }

    //==============================================================================
    RowInfo* getVisibleRow (int index) const                    { return visibleInfo[index].get(); }
    int getNumAllRows() const noexcept                          { return allInfo.size(); }
    int getSelectedIndex() const noexcept                       { return selectedIndex; }
    const juce::String& getCurrentInput() const noexcept        { return currentInput; }
    InfoBox& getInfoBox() noexcept                              { return *infoBox; }
    juce::ListBox& getListBox() noexcept                        { return *listbox; }

    static constexpr int popupWidth = 456;
    static constexpr int maxListHeight = 200;
    static constexpr int defaultTypeNumber = 41;

private:
    JavascriptCodeEditor* getEditor() const;
    juce::ValueTree getApiTree() const;
    void addRowFromDebugInformation (DebugInformationBase& info, bool useDataType, const juce::Identifier& classId);
    void addDebugInformationRecursive (DebugInformationBase& info);
    void addObjectMembers (DebugableObjectBase& object, const juce::String& className);
    void addApiClass (const juce::ValueTree& classTree, const juce::String& filter, bool aliased);
    void addTokenMembers (const juce::String& token);
    void chooseRow (int index);

    juce::String currentInput;
    juce::OwnedArray<RowInfo> allInfo;
    juce::Array<juce::WeakReference<RowInfo>> visibleInfo;
    int fontHeight = 14;
    int selectedIndex = -1;
    std::unique_ptr<InfoBox> infoBox;
    std::unique_ptr<juce::ListBox> listbox;
    std::unique_ptr<juce::TextButton> helpButton;
    juce::Component::SafePointer<juce::Component> editor;
    MarkdownLink currentLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoCompletePopup)
};

} // namespace orvo
