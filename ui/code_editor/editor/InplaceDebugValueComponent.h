#pragma once

#include "ui/code_editor/editor/LanguageManager.h"
#include "engine/foundation/ui/PathFactory.h"

namespace mcl
{

class TextEditor;

/** A small rounded label with a value that a language hands the editor, shown just behind the
    end of its line and scaled with the view. A value with a source shows the source's icon,
    lights up under the mouse and opens the source's popup in a call-out box when clicked.
*/
class InplaceDebugValueComponent  : public juce::Component,
                                    public orvo::PathFactory
{
public:
    /** Holds a popup in the call-out box and follows its size. */
    class WrapperComponent  : public juce::Component,
                              public juce::ComponentListener
    {
    public:
        explicit WrapperComponent (juce::Component* ownedContent);
        ~WrapperComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

        std::unique_ptr<juce::Component> content;
    };

    InplaceDebugValueComponent (TextEditor& editor, LanguageManager::InplaceDebugValue::Ptr value);
    ~InplaceDebugValueComponent() override = default;

    void updatePosition();

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    juce::Path createPath (const juce::String& id) override;

    juce::Font font;
    LanguageManager::InplaceDebugValue::Ptr value;
    TextEditor& editor;
    juce::Path icon;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InplaceDebugValueComponent)
};

} // namespace mcl
