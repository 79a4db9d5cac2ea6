#pragma once

#include "ui/multipage/ApiObject.h"

namespace orvo::multipage
{

/** The "document" object of dialog scripts: it finds and creates elements, reads and sets the
    style data, reads and writes text files and the clipboard, moves between pages, calls
    manual actions, binds functions to native callbacks and edits the global event listeners.
*/
class Dom  : public ApiObject
{
public:
    explicit Dom (State& s);

    /** The Element for the ID, cached so that later calls return the same object. */
    juce::var getElementById (const juce::String& id);

    /** Calls the function with the descriptions of the current page, or of the first
        dialog's components when no page is shown; true when one call returned true.
    */
    bool forEachDescriptionOnPage (const std::function<bool (const juce::var&)>& f);

private:
    juce::Array<juce::var> elementCache;
};

} // namespace orvo::multipage
