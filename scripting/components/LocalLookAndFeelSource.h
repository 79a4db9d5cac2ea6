#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

/** What a script component needs of the scripted look-and-feel object a script hands to its
    "setLocalLookAndFeel": whether it draws through a style sheet, and the look-and-feels it
    makes for one on-screen component.

    The scripted look-and-feel of the graphics API implements it; the components know it only
    through this interface, so they stay below that API. The wrapper owns what it is given.
*/
class LocalLookAndFeelSource
{
public:
    virtual ~LocalLookAndFeelSource() = default;

    /** True when the object holds style-sheet code (its style-sheet text is not empty). */
    virtual bool hasStyleSheetCode() const = 0;

    /** A look-and-feel drawn by the object's script functions alone. */
    virtual std::unique_ptr<juce::LookAndFeel> createScriptedLookAndFeel() = 0;

    /** A look-and-feel that draws through the object's style sheet, or (as the object's state
        decides) one that combines the scripted and the style-sheet drawing. The component's
        property tree holds every colour; the style-sheet tree holds its "class" and variables.
    */
    virtual std::unique_ptr<juce::LookAndFeel> createStyleSheetLookAndFeel (juce::Component* contentComponent,
                                                                            juce::Component* onScreenComponent,
                                                                            const juce::ValueTree& componentProperties,
                                                                            const juce::ValueTree& styleSheetProperties) = 0;

    /** The source a script value holds, or none. */
    static LocalLookAndFeelSource* fromVar (const juce::var& v)
    {
        return dynamic_cast<LocalLookAndFeelSource*> (v.getObject());
    }
};

} // namespace orvo
