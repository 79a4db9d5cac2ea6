#pragma once

#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

/** The frame of a search-and-replace panel: a search label, and a replace label when asked for.
    Replacing itself goes through the search box: its matches become selections, and typing
    replaces them all at once.
*/
class SearchReplaceComponent  : public juce::Component
{
public:
    SearchReplaceComponent (TextDocument* doc, bool withReplace)
        : document (doc)
    {
        addAndMakeVisible (searchLabel);

        if (withReplace)
            addAndMakeVisible (replaceLabel);
    }

    juce::Label searchLabel, replaceLabel;
    TextDocument* document;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchReplaceComponent)
};

} // namespace mcl
