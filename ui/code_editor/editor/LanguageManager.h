#pragma once

#include "ui/code_editor/TokenCollection.h"
#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

class TextEditor;

/** Tells one text editor how to treat one source language.

    It supplies the tokeniser that colours the text, the fold ranges, the line-comment handling,
    the titles of the fold map, the autocomplete token providers and the in-place debug values,
    and adjusts the editor when installed. The style-sheet engine derives its own manager from
    this base, so the order and defaults of the virtual operations are a contract.
*/
class LanguageManager
{
public:
    /** A value a script host shows at the end of a source line. */
    struct InplaceDebugValue  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<InplaceDebugValue>;

        /** Anchors the value at the end of its line (index 99, clipped); a second call does nothing. */
        void initialise();

        int line = -1;
        bool initialised = false;
        juce::CodeDocument::Position location;
        juce::String value;
        /** What a value came from: its kind names the label's icon ("profile", "graph"), and
            a click on the label may open a popup it makes.
        */
        struct Source  : public juce::ReferenceCountedObject
        {
            using Ptr = juce::ReferenceCountedObjectPtr<Source>;

            virtual juce::String getKind() const = 0;

            /** A new popup for the click on the label, or null; the caller owns it. */
            virtual juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* label) = 0;
        };

        Source::Ptr source;
    };

    virtual ~LanguageManager() = default;

    virtual juce::CodeTokeniser* createTokeniser() = 0;

    /** The default scans braces, multi-line strings and block comments. */
    virtual FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc);

    virtual juce::Identifier getLanguageId() const = 0;

    virtual bool getInplaceDebugValues (juce::Array<InplaceDebugValue*>& values) const { juce::ignoreUnused (values); return false; }

    virtual void formatRangeTitle (juce::String& rangeText) = 0;

    virtual void addTokenProviders (TokenCollection* tokenCollection) = 0;

    virtual void setupEditor (TextEditor* editor) { juce::ignoreUnused (editor); }

    /** True when the line of the selection starts with "//" after its indentation. */
    virtual bool isLineCommented (TextDocument& doc, Selection s) const;

    /** Inserts or removes "//" at every caret (the editor has put them on the first non-blank). */
    virtual void toggleComment (TextEditor& editor, bool shouldBeCommented);

    bool hashIsComment = true;
};

} // namespace mcl
