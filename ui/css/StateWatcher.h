#pragma once

#include "ui/css/Animator.h"
#include "ui/css/ShadowRenderer.h"

namespace orvo::simple_css
{

struct CSSRootComponent;

/** Remembers the last painted pseudo-class state of every target below a CSS root and starts
    the style sheet's transitions when a paint reports another one; it also keeps the shadow
    renderers of each target across paints. Message thread only.
*/
class StateWatcher
{
public:
    /** The four shadow renderers of a target, in this order. */
    enum ShadowKind { BoxDrop = 0, BoxInner, TextDrop, TextInner, numShadowKinds };

    struct Item
    {
        explicit Item (const ComponentTarget& t, int s = 0);

        ComponentTarget target;
        int state = 0;
        std::unique_ptr<ShadowRenderer> shadows[numShadowKinds];
    };

    struct Registration
    {
        juce::Component::SafePointer<juce::Component> component;
        int index = -1;
        juce::Rectangle<int> area;
        bool initialised = false;
    };

    StateWatcher (CSSRootComponent& root, Animator& animator);

    /** Adds a component that takes a set-up from its sheet at its first paint and at every
        change of its state; once per component.
    */
    void registerComponent (juce::Component* c);

    /** Stores the target's state: (changed, old state). A new target reports no change. */
    std::pair<bool, int> setState (const ComponentTarget& target, int state);

    /** Called by every CSS paint routine before it draws. */
    void checkChanges (const ComponentTarget& target, StyleSheet::Ptr sheet, int state);

    /** Draws drop or inner box shadows for the path with the target's cached renderer. */
    void renderShadow (juce::Graphics& g, const juce::Path& path, const ComponentTarget& target,
                       const std::vector<ShadowParameters>& shadows, bool inset);

    /** Draws text shadows in the area with the target's cached renderer. */
    void renderShadow (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                       juce::Rectangle<float> area, juce::Justification j, const ComponentTarget& target,
                       const std::vector<ShadowParameters>& shadows, bool inset);

    int getNumItems() const noexcept   { return (int) items.size(); }
    int getNumRegistrations() const noexcept   { return (int) registrations.size(); }

private:
    /** The per-property step of checkChanges; starts or redirects one transition. */
    bool startTransition (int oldState, int newState, StyleSheet& sheet, int element, const Property& p);

    Item* getItem (const ComponentTarget& target);
    ShadowRenderer* prepare (const ComponentTarget& target, int kind, const std::vector<ShadowParameters>& shadows);

    CSSRootComponent& root;
    Animator& animator;
    std::vector<std::unique_ptr<Item>> items;
    std::vector<Registration> registrations;
    Item defaultItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateWatcher)
};

} // namespace orvo::simple_css
