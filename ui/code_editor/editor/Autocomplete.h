#pragma once

#include "ui/code_editor/TokenCollection.h"
#include "ui/code_editor/document/TextDocument.h"
#include "engine/foundation/ui/ScrollbarFader.h"

namespace orvo { class SimpleMarkdownDisplay; }

namespace mcl
{

class TextEditor;

/** The list that opens under the caret while an identifier is typed.

    It shows the matching tokens of the editor's collection and the words of the document, at
    most seven rows at a time, highlights the typed part, follows keys and the wheel, shows the
    selected token's help below itself and hands the chosen code back to the editor. It never
    deletes itself: it asks the editor to close it.
*/
class Autocomplete  : public juce::Component,
                      public juce::KeyListener,
                      public juce::ScrollBar::Listener
{
public:
    static constexpr int maxVisibleRows = 7;
    static constexpr int maxMatches = 8192;

    /** An argument place of inserted code; the editor keeps them after the popup closed. */
    struct ParameterSelection  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ParameterSelection>;
        using List = juce::ReferenceCountedArray<ParameterSelection>;

        ParameterSelection (TextDocument& doc, int startIndex, int endIndex);

        Selection getSelection() const;
        void updatePath (const TextDocument& doc, const juce::AffineTransform& t);
        void draw (juce::Graphics& g, const ParameterSelection* current) const;

        juce::Path outline;
        juce::CodeDocument::Position start, end;
        juce::String originalText;
    };

    /** One row of the list. */
    class Item  : public juce::Component
    {
    public:
        Item (TokenCollection::Token::Ptr t, const juce::String& currentInput);

        bool isSelected() const;
        juce::AttributedString createDisplayText() const;

        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        TokenCollection::Token::Ptr token;
        juce::String input;
    };

    /** The selected token's markdown help, shown below the popup. */
    class HelpPopup  : public juce::Component,
                       public juce::ComponentListener
    {
    public:
        explicit HelpPopup (Autocomplete* p);
        ~HelpPopup() override;

        void refreshText();
        void paint (juce::Graphics& g) override;
        void resized() override;
        void componentMovedOrResized (juce::Component& c, bool wasMoved, bool wasResized) override;

    private:
        Autocomplete* parent;
        std::unique_ptr<orvo::SimpleMarkdownDisplay> display;
    };

    Autocomplete (TokenCollection::Ptr c, const juce::String& input, const juce::String& previousToken,
                  int lineNumber, TextEditor* e);
    ~Autocomplete() override;

    void setInput (const juce::String& input, const juce::String& previousToken, int lineNumber);
    void selectNextItem (bool down, int delta = 1);
    void selectionChanged();
    void dismiss();

    juce::String getCurrentText() const;
    juce::Array<juce::Range<int>> getSelectionRange (const juce::String& input) const;
    int getRowHeight() const;
    int getNumDisplayedRows() const  { return displayedRange.getLength(); }
    float getScaleFactor() const;

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& d) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    juce::Font getRowFont() const;

    juce::OwnedArray<Item> items;
    int selectedIndex = 0;
    juce::Range<int> displayedRange;
    juce::String currentInput;

private:
    juce::Range<int> limitRange (juce::Range<int> r) const;

    TokenCollection::List allTokens;
    TokenCollection::Ptr collection;
    juce::ScrollBar scrollBar { true };
    orvo::ScrollbarFader scrollbarFader;
    bool showHelp = false;
    std::unique_ptr<HelpPopup> helpPopup;
    juce::WeakReference<TextEditor> editor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Autocomplete)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Autocomplete)
};

} // namespace mcl
