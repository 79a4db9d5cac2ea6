#pragma once

#include "ui/multipage/ApiObject.h"

namespace orvo::multipage
{

/** The script view of one element description. It holds the description object itself, so
    writes reach every page element built from it; they show after updateElement() or when
    the object is released.
*/
class Element  : public ApiObject
{
public:
    /** The object behind "style": one property per declaration of the Style text; written
        properties go back into the description when it is released.
    */
    class StyleObject  : public ApiObject
    {
    public:
        StyleObject (State& s, Element& element);
        ~StyleObject() override;

        void setProperty (const juce::Identifier& name, const juce::var& value) override;

    private:
        void writeStyleBack();

        bool changed = false;
        juce::WeakReference<Element> owner;
    };

    Element (State& s, const juce::var& description);
    ~Element() override;

    void setProperty (const juce::Identifier& name, const juce::var& value) override;
    void writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces) override;

    /** Builds every element of the description again and refreshes its dialog. */
    void updateElement();

    const juce::var& getInfoObject() const noexcept   { return infoObject; }

    /** The property id an HTML attribute name stands for; throws for names outside the table. */
    static juce::Identifier getPropertyIdForAttribute (const juce::String& attribute);

private:
    void rebuildContainers();

    bool changed = false;
    juce::var infoObject;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Element)
};

} // namespace orvo::multipage
