/*
 * Gives tests settable parameter data for editors, and renders a component to an image whose
 * pixels can be checked for red.
 */
#pragma once

#include "lattix/core/ParameterSourceObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace controltest
{
/** A node view whose parameter values a test sets; its editors find it as their parent. */
struct Source  : public juce::Component,
                 public lattix::ParameterSourceObject
{
    juce::ValueTree getValueTree() const override                   { return tree; }
    juce::UndoManager* getUndoManager() const override              { return &undoManager; }
    lattix::PrepareSpecs getCurrentSpecs() const override              { return {}; }
    /* An index outside 0 to 7 reads as 0.0, so asking for parameter 8 never runs past the array. */
    double getParameterValue (int i) const override                 { return juce::isPositiveAndBelow (i, 8) ? values[i] : 0.0; }
    lattix::ParameterRange getParameterRange (int i) const override { return i == 0 ? firstRange : lattix::ParameterRange(); }

    double values[8] {};
    lattix::ParameterRange firstRange;
    juce::ValueTree tree { "Node" };
    /* Mutable because the const getter hands out a non-const pointer to it. */
    mutable juce::UndoManager undoManager;
};

inline juce::Image paintOf (juce::Component& c)
{
    /* Cleared on creation, so pixels the component leaves unpainted stay transparent black and
       fail isReddish. */
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, false);
    return img;
}

inline bool isReddish (juce::Colour c)     { return c.getRed() > 120 && c.getGreen() < 80; }
}
