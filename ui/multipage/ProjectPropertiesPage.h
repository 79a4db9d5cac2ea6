#pragma once

#include "ui/multipage/Dialog.h"
#include "ui/multipage/PageInfo.h"

namespace orvo::multipage
{

/** The built-in page that edits a dialog's own project properties, layout data and text and
    colour style. It is described in code from ordinary elements: three folded lists that keep
    their values under "Properties", "LayoutData" and "StyleData" of the page state. Confirming
    the page writes the values back into the dialog, which restyles and lays itself out again.
*/
struct ProjectPropertiesPage
{
    /** Fills the page record (a List) with the three lists and makes confirming it apply them. */
    static void createProjectPropertiesPage (Dialog& dialog, Dialog::PageInfo& page);

    /** Writes the page's values back into its dialog; always succeeds. */
    static juce::Result applyProjectProperties (Dialog::PageBase& page, const juce::var& value);
};

} // namespace orvo::multipage
