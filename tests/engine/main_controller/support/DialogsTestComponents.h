#pragma once

#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/main_controller/dialogs/QuasiModalComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo::testing
{

/** A plain window component that can show quasi-modal components. */
struct TestModalWindow  : public juce::Component,
                          public ModalBaseWindow
{
    TestModalWindow()   { setSize (600, 400); }

    using ModalBaseWindow::isCurrentlyModal;
};

/** A quasi-modal component that records its deletion in a flag that outlives it. */
struct QuasiModalProbe  : public juce::Component,
                          public QuasiModalComponent
{
    explicit QuasiModalProbe (bool withBackdrop = true, bool closeOnClick = false)
    {
        showDarkBackdrop = withBackdrop;
        closeOnBackdropClick = closeOnClick;
        setSize (200, 100);
    }

    ~QuasiModalProbe() override     { *deleted = true; }

    void paint (juce::Graphics& g) override     { g.fillAll (juce::Colours::orange); }

    std::shared_ptr<bool> deleted = std::make_shared<bool> (false);
};

/** Counts the repaints of a component that is not on screen: install it as the component's
    cached image (the component must be visible).
*/
struct RepaintCounter  : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override                               { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override      { ++count; return true; }
    void releaseResources() override {}

    int count = 0;
};

/** Installs a repaint counter on a component and answers it (the component owns it). */
inline RepaintCounter& countRepaints (juce::Component& c)
{
    auto* counter = new RepaintCounter();
    c.setVisible (true);
    c.setCachedComponentImage (counter);
    counter->count = 0;
    return *counter;
}

/** True when every pixel of the image equals the first one. */
inline bool isUniform (const juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto first = data.getPixelColour (0, 0);

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y) != first)
                return false;

    return true;
}

/** Finds a direct or deeper child button by its name. */
inline juce::Button* findButton (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* b = dynamic_cast<juce::Button*> (child))
            if (b->getName() == name)
                return b;

        if (auto* deeper = findButton (*child, name))
            return deeper;
    }

    return nullptr;
}

} // namespace orvo::testing
