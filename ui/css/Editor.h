#pragma once

#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"
#include "ui/code_editor/full/FullEditor.h"
#include "ui/css/LanguageManager.h"

namespace orvo::simple_css
{

/** The live style editor: a code editor with the style-sheet language whose text goes to the
    callback after every change, so that whoever shows the sheet can apply it at once. It keeps
    its own key mappings and stores the user's changes to them when it goes.
*/
class Editor  : public juce::Component,
                public TopLevelWindowWithKeyMappings,
                public juce::DeletedAtShutdown,
                private juce::CodeDocument::Listener
{
public:
    using Callback = std::function<void (const juce::String& newStyleSheetText)>;

    Editor (const juce::String& initialText, Callback onChange);
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "something.js" in the user's desktop folder. */
    juce::File getKeyPressSettingFile() const override   { return getKeyMappingFile(); }
    static juce::File getKeyMappingFile();

    void initialiseAllKeyPresses() override;

    juce::String getText() const   { return code.getAllContent(); }
    mcl::FullEditor& getCodeEditor() noexcept   { return *editor; }

private:
    void codeDocumentTextInserted (const juce::String&, int) override   { sendChange(); }
    void codeDocumentTextDeleted (int, int) override                    { sendChange(); }
    void sendChange();

    // Released in reverse order: the editor before the documents it shows.
    Callback callback;
    mcl::TokenCollection::Ptr tokenCollection;
    juce::LookAndFeel_V4 laf;
    juce::CodeDocument code;
    std::unique_ptr<mcl::TextDocument> document;
    std::unique_ptr<mcl::FullEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace orvo::simple_css
