#pragma once

#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

/** The find bar of the code editor, docked along its bottom edge.

    It searches the document as the user types (plain or regular expression, case-sensitive and
    whole-word options), stores the matches as the document's search results, steps through
    them, turns them all into selections and closes on Escape through its parent.
*/
class SearchBoxComponent  : public juce::Component,
                            public juce::KeyListener,
                            public juce::TextEditor::Listener,
                            public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() { masterReference.clear(); }
        virtual void searchResultsChanged() {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    SearchBoxComponent (TextDocument& doc, float scaleFactor);
    ~SearchBoxComponent() override;

    void addListener (Listener* l);
    void removeListener (Listener* l);

    void search (const juce::String& text);

    /** Moves the only selection to the next (or previous) match, wrapping around. */
    void selectNextMatch (bool forwards);
    void selectAllMatches();

    void textEditorTextChanged (juce::TextEditor& e) override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void buttonClicked (juce::Button* b) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static juce::Path createIcon (const juce::String& id);

    TextDocument& document;
    juce::TextEditor editor;
    juce::ShapeButton caseButton, regexButton, wholeButton, nextButton, prevButton, selectAllButton, closeButton;

private:
    void sendChange();
    void postEscapeToParent();
    juce::Font getMatchFont() const;

    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBoxComponent)
};

} // namespace mcl
