#pragma once

#include "engine/markdown/MarkdownStyleData.h"
#include "ui/multipage/Asset.h"
#include "ui/multipage/PositionInfo.h"

namespace orvo::multipage
{

/** The stored side of a dialog: its text style, project properties, layout and page list, read
    from a dialog document with the defaults filled in and written back as the document the
    dialog now stands for. The dialog component holds one; the global state and the assets,
    which the document also carries, live in the state.
*/
struct DialogDescription
{
    /** Reads a document; every key is optional. Font names of the style data go to the
        loader. A document without a page list gets none, or with addEmptyPage one "List" page.
    */
    static DialogDescription fromJSON (const juce::var& document,
                                       const MarkdownStyleData::FontLoader& loadFont,
                                       bool addEmptyPage);

    /** The document in its stored key order, with the global state and the assets given, their
        file paths relative to the root. Fonts of Font assets are written as their references,
        and no "onValue" property is left at any depth.
    */
    juce::var toJSON (const juce::var& globalState, const Asset::List& assets,
                      const juce::File& rootDirectory) const;

    /** The Properties object a document without one gets. */
    static juce::var createDefaultProperties();

    /** A deep copy without any property named "onValue", in objects and arrays at any depth. */
    static juce::var cloneWithoutOnValue (const juce::var& v);

    MarkdownStyleData styleData;
    juce::var properties;
    PositionInfo positionInfo;
    juce::var pageListData;
};

} // namespace orvo::multipage
