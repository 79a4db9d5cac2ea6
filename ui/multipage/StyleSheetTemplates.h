#pragma once

#include "ui/css/StyleSheetCollection.h"

namespace orvo::multipage
{

/** The built-in style sheets of the dialogs. A dialog's layout data names one of them by its
    name ("None", "Property Editor", "RawHTML", "Dark", "Bright", "ModalPopup", numbered 0 to 5)
    or a CSS asset; each is assembled from fixed blocks that style the ids and classes the
    elements set.
*/
struct StyleSheetTemplates
{
    enum Template
    {
        None = 0,
        PropertyEditor,
        RawHTML,
        Dark,
        Bright,
        ModalPopup,
        numTemplates
    };

    /** The template names in number order. */
    static const juce::StringArray& getTemplateNames();

    /** The template's number, or -1 for a name not in the list (matched exactly). */
    static int getTemplateIndex (const juce::String& name);

    /** The CSS text of the template; a number outside the list gives the global and common blocks. */
    static juce::String getTemplate (int templateNumber);

    /** The template followed by the additional style, parsed. */
    static simple_css::StyleSheet::Collection getTemplateCollection (int templateNumber, const juce::String& additionalStyle);
};

} // namespace orvo::multipage
