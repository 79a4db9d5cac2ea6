/*
 * Checks which sheet a component gets from a root's collection and how later changes reach it.
 * Sheets are parsed from short texts whose widths differ, so the width read back tells which rule
 * or version was used. The update and replace tests first put sheets in place, then change them
 * through the root's collection and look the component up again.
 */
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/FlexboxComponent.h"
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    StyleSheet::Collection sheetsOf (const juce::String& code)
    {
        Parser p (code);
        p.parse();
        return p.getCSSValues();
    }

    struct SheetRoot  : public juce::Component, public CSSRootComponent {};

    juce::String widthOf (StyleSheet::Ptr s)
    {
        return s != nullptr ? s->getPropertyValueString ({ "width", 0 }) : juce::String ("null");
    }
}

TEST (StyleSheetCollection, IsInsideRootStopsAtTheFirstRoot)
{
    SheetRoot outer, inner;
    juce::Component child;
    outer.addChildComponent (inner);
    inner.addChildComponent (child);

    EXPECT_TRUE (StyleSheet::Collection::isInsideRoot (&child, &child));
    EXPECT_TRUE (StyleSheet::Collection::isInsideRoot (&inner, &child));
    // The walk up from child ends at inner, which is itself a root, so outer does not count
    // although it is an ancestor.
    EXPECT_FALSE (StyleSheet::Collection::isInsideRoot (&outer, &child));
}

TEST (StyleSheetCollection, GetForElementIgnoresClassesAndIds)
{
    auto css = sheetsOf ("button { width: 1px; } .big { width: 2px; }");
    juce::TextButton b;
    ComponentStyleProperties::writeSelectorsToProperties (b, { ".big" });

    // The button carries .big, yet gets 1px and not 2px, because this lookup goes by element type
    // alone. The label has no rule of its own type and gets null.
    EXPECT_EQ (widthOf (css.getForElement (&b)), "1px");
    juce::Label label;
    EXPECT_EQ (css.getForElement (&label), nullptr);
}

TEST (StyleSheetCollection, UpdatingAComponentStyleTextGivesItTheNewSheetsAndKeepsItsVariables)
{
    SheetRoot root;
    juce::Component panel;
    root.addChildComponent (panel);

    const juce::String code ("div { width: 1px; }");
    root.css.setComponentStyleSheet (&panel, code, sheetsOf (code));
    auto before = root.css.getForComponent (&panel);
    ASSERT_EQ (widthOf (before), "1px");
    // Set on the sheet at run time and absent from the style text, so the update has to carry it
    // over to the new sheet.
    before->setPropertyVariable ("kept", "yes");

    root.css.updateComponentStyleSheets (code, sheetsOf ("div { width: 5px; }"));
    auto after = root.css.getForComponent (&panel);

    EXPECT_EQ (widthOf (after), "5px");
    ASSERT_NE (after->getVariables(), nullptr);
    EXPECT_EQ (after->getVariables()->getProperty ("kept").toString(), "yes");

    // The style text is the key: panel was registered with another text, so this update passes it
    // by and the width stays 5px.
    root.css.updateComponentStyleSheets ("other text", sheetsOf ("div { width: 9px; }"));
    EXPECT_EQ (widthOf (root.css.getForComponent (&panel)), "5px");
}

TEST (StyleSheetCollection, AReplacedCachedSheetIsWhatTheComponentAndItsFlexboxGet)
{
    SheetRoot root;
    root.css = sheetsOf ("div { width: 1px; }");
    FlexboxComponent outer (Selector (juce::String (".outer"))), inner (Selector (juce::String (".inner")));
    juce::Component leaf;
    root.addChildComponent (outer);
    outer.addFlexItem (inner);
    inner.addFlexItem (leaf);
    outer.setCSS (root.css);

    auto replacement = sheetsOf ("div { width: 7px; }").getFirst();
    root.css.replaceCachedSheet (&leaf, replacement);

    EXPECT_EQ (root.css.getForComponent (&leaf), replacement);
    // Both checks compare pointers, not widths: the flexbox must hand out the very sheet put into
    // the root's cache, not one it picked up earlier in setCSS.
    EXPECT_EQ (inner.getChildSheet (&leaf), replacement);
}
