#pragma once

#include "scripting/components/dyncomp/Base.h"
#include "scripting/components/dyncomp/Data.h"
#include "scripting/components/dyncomp/Factory.h"
#include "scripting/components/dyncomp/Root.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** A dynamic component of the tests' own: it records the values it is shown and how often it
    is placed; as a wrapper it shows one plain inner component.
*/
struct RecordingWidget  : public dyncomp::Base
{
    RecordingWidget (dyncomp::Data::Ptr d, const juce::ValueTree& n, bool shouldWrap)
        : Base (d, n), wrapper (shouldWrap)
    {
        if (wrapper)
        {
            addAndMakeVisible (inner);
            initialiseWrapperCSS();
        }
    }

    void updateFromData (const juce::var& v) override      { shown.add (v); }
    bool isWrapper() const override                         { return wrapper; }

    void updatePosition (const juce::Identifier& id, const juce::var& v) override
    {
        ++numPlacements;
        Base::updatePosition (id, v);
    }

    void resized() override
    {
        if (wrapper)
            inner.setBounds (getLocalBounds());
    }

    juce::Component inner;
    juce::Array<juce::var> shown;
    int numPlacements = 0;
    const bool wrapper;
};

/** A window-less host that is a CSS root, so that components below it find style sheets. */
struct CssHost  : public juce::Component,
                  public simple_css::CSSRootComponent
{
    void setStyleSheet (const juce::String& code)
    {
        simple_css::Parser parser (code);
        parser.parse();
        css = parser.getCSSValues();
    }
};

/** A Data on a test instrument, with the test widget types "Wrapped" (a wrapper) and "Plain"
    registered in its factory.
*/
struct DynCompData
{
    explicit DynCompData (const juce::String& json, juce::Rectangle<int> bounds = { 0, 0, 300, 200 })
        : data (new dyncomp::Data (&instrument, juce::JSON::parse (json), bounds))
    {
        registerTestTypes (*data);
    }

    static void registerTestTypes (dyncomp::Data& d)
    {
        d.getFactory().registerType ("Wrapped", [] (dyncomp::Data::Ptr p, const juce::ValueTree& n) -> dyncomp::Base*
        {
            return new RecordingWidget (p, n, true);
        });

        d.getFactory().registerType ("Plain", [] (dyncomp::Data::Ptr p, const juce::ValueTree& n) -> dyncomp::Base*
        {
            return new RecordingWidget (p, n, false);
        });
    }

    juce::ValueTree node (const juce::String& id) const
    {
        juce::ValueTree found;

        std::function<void (const juce::ValueTree&)> search = [&] (const juce::ValueTree& t)
        {
            if (t.getProperty ("id").toString() == id && ! found.isValid())
                found = t;

            for (const auto& c : t)
                search (c);
        };

        search (data->getRootTree());
        return found;
    }

    juce::var value (const juce::String& id) const      { return data->getValueTree().getProperty (juce::Identifier (id)); }

    TestInstrumentProcessor instrument;   // first: the data belongs to it
    dyncomp::Data::Ptr data;
};

/** The component of the node with this id at or below the component, or null. */
inline RecordingWidget* findWidget (dyncomp::Base& parent, const juce::String& id)
{
    for (int i = 0; i < parent.getNumChildBases(); ++i)
    {
        auto* c = parent.getChildBase (i);

        if (c->getNodeId() == id)
            return dynamic_cast<RecordingWidget*> (c);

        if (auto* w = findWidget (*c, id))
            return w;
    }

    return nullptr;
}

inline juce::Image paintEntirely (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

} // namespace orvo::testing
