#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace orvo
{

/** A small code editor for viewing a value as JSON text, or for editing it and handing the
    parsed result to a callback (F5 or "Apply"). Debug views, property tools and node editors
    open one, usually inside a tile popup.
*/
class JSONEditor  : public juce::Component,
                    public juce::Button::Listener,
                    public juce::CodeDocument::Listener
{
public:
    /** Turns the text into a value; a failed result is shown and nothing is applied. */
    using CompileFunction = std::function<juce::Result (const juce::String& text, juce::var& result)>;
    using Callback = std::function<void (const juce::var& parsedValue)>;

    /** Shows the value as multi-line JSON, read-only. */
    explicit JSONEditor (const juce::var& valueToShow);

    /** Shows the text unchanged with the given tokeniser, read-only ("External Script Preview"). */
    JSONEditor (const juce::String& text, std::unique_ptr<juce::CodeTokeniser> tokeniserToUse);

    ~JSONEditor() override;

    /** Makes the tokeniser the JSON views colour their text with; the area that owns the
        script tokeniser sets it. Without it they use JUCE's C++ tokeniser.
    */
    static std::function<juce::CodeTokeniser*()>& getTokeniserFactory();

    void setEditable (bool shouldBeEditable);

    /** Replaces the text with the value as JSON and forgets the undo history. */
    void setDataToEdit (const juce::var& newData);

    void setCallback (Callback newCallback, bool shouldCloseAfterApply);
    void setCompileFunction (CompileFunction newCompileFunction, bool shouldCloseAfterApply);

    /** Parses the text and hands the result on; true when a callback was there to take it. */
    bool applyChanges();

    juce::CodeDocument& getDocument() noexcept                  { return *document; }
    juce::CodeEditorComponent& getEditor() noexcept             { return *editor; }
    juce::Label& getStatusLabel() noexcept                      { return *statusLabel; }
    juce::TextButton& getApplyButton() noexcept                 { return *applyButton; }

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* b) override;
    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;

private:
    void setupEditor();
    void showChangeHint();

    CompileFunction compileFunction;
    Callback callback;
    bool closeAfterApply = false;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::CodeDocument> document;
    const juce::uint32 creationTime;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<juce::CodeEditorComponent> editor;
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::TextButton> applyButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JSONEditor)
};

} // namespace orvo
