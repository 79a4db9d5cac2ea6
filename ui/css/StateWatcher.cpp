/*
 * Compares the state that a paint reports for a target with the last one stored, and decides from
 * it what to set up or animate. checkChanges stores the state first, then sets up matching
 * registrations, then hands the sheet's properties to startTransition, which adds or redirects an
 * item in the shared Animator. The same per-target items own the shadow renderers, so a target
 * with a live component has none to draw with until setState has stored it. Transitions are filed
 * under the animator's currentTarget, which must therefore name the painted target before
 * checkChanges runs.
 */
#include "ui/css/StateWatcher.h"

#include "ui/css/CSSRootComponent.h"

namespace orvo::simple_css
{

StateWatcher::Item::Item (const ComponentTarget& t, int s)
    : target (t), state (s)
{
    shadows[BoxDrop] = std::make_unique<ShadowRenderer> (ShadowRenderer::Kind::Drop);
    shadows[BoxInner] = std::make_unique<ShadowRenderer> (ShadowRenderer::Kind::Inner);
    shadows[TextDrop] = std::make_unique<ShadowRenderer> (ShadowRenderer::Kind::Drop);
    shadows[TextInner] = std::make_unique<ShadowRenderer> (ShadowRenderer::Kind::Inner);
}

StateWatcher::StateWatcher (CSSRootComponent& r, Animator& a)
    : root (r), animator (a), defaultItem ({})
{
}

void StateWatcher::registerComponent (juce::Component* c)
{
    // Registrations made here keep the index -1, and checkChanges compares the index too, so they
    // answer to paints of the component itself and not to those of a target with another index.
    for (auto& r : registrations)
        if (r.component.getComponent() == c && r.index == -1)
            return;

    Registration r;
    r.component = c;
    registrations.push_back (r);
}

std::pair<bool, int> StateWatcher::setState (const ComponentTarget& target, int state)
{
    for (auto& item : items)
    {
        if (item->target.matches (target))
        {
            auto old = item->state;
            item->state = state;
            return { old != state, old };
        }
    }

    // A deleted component's item would keep its shadow caches for the watcher's whole life,
    // and every paint would search past it: items of components that have gone are dropped
    // when a new one comes.
    items.erase (std::remove_if (items.begin(), items.end(),
                                 [] (const auto& item) { return item->target.component == nullptr; }),
                 items.end());

    // Reporting no change keeps a target's first paint from animating out of an assumed state 0. A
    // registered component still gets its set-up then, because its initialised flag is false.
    items.push_back (std::make_unique<Item> (target, state));
    return { false, state };
}

void StateWatcher::checkChanges (const ComponentTarget& target, StyleSheet::Ptr sheet, int state)
{
    auto [changed, oldState] = setState (target, state);

    for (auto it = registrations.begin(); it != registrations.end();)
    {
        // The SafePointer turns null once its component is deleted. erase returns the entry that
        // follows, so the increment below has to be skipped or that entry would be missed.
        if (it->component == nullptr)
        {
            it = registrations.erase (it);
            continue;
        }

        if (it->component.getComponent() == target.component.getComponent() && it->index == target.index
             && (! it->initialised || changed))
        {
            if (sheet != nullptr)
                sheet->setupComponent (&root, it->component.getComponent(), state);

            it->initialised = true;
        }

        ++it;
    }

    if (! changed || sheet == nullptr)
        return;

    for (int e = 0; e < StyleSheet::numPseudoElements; ++e)
        for (auto& p : sheet->properties[e])
            startTransition (oldState, state, *sheet, e, p);
}

bool StateWatcher::startTransition (int oldState, int newState, StyleSheet& sheet, int element, const Property& p)
{
    auto e = (PseudoElementType) element;
    auto oldValue = sheet.getPropertyValue ({ p.name, PseudoState (oldState, e) });
    auto newValue = sheet.getPropertyValue ({ p.name, PseudoState (newState, e) });

    // A property with no entry for either state falls back to its stateless value on both sides:
    // the texts are equal and nothing starts.
    if ((! oldValue.isValid() && ! newValue.isValid()) || oldValue.valueText == newValue.valueText)
        return false;

    auto effective = [&] (const PropertyValue& v) -> const TransitionInfo&
    {
        return v.transition.active ? v.transition : sheet.defaultTransitions[element];
    };

    auto runs = [] (const TransitionInfo& t) { return t.active && (t.duration > 0.0 || t.delay > 0.0); };

    auto baseValue = sheet.getPropertyValue ({ p.name, PseudoState (0, e) });
    TransitionInfo chosen;

    // The state being entered decides the timing, then the one being left, then the stateless
    // rule. With a transition on the hover value alone, both entering and leaving therefore
    // animate.
    if (runs (effective (newValue)))       chosen = effective (newValue);
    else if (runs (effective (oldValue)))  chosen = effective (oldValue);
    else                                   chosen = effective (baseValue);

    if (! runs (chosen))
        return false;

    for (auto* item : animator.items)
    {
        if (item->target.matches (animator.currentTarget) && item->sheet.get() == &sheet
             && item->startKey.name == p.name && item->startKey.state.element == e)
        {
            item->remainingDelay = Animator::getRelativeDelay (item->info);
            // A change in mid-flight reuses the running item. The text shown at this moment
            // becomes the new start, read while the item still has its old progress and end state;
            // getTransitionValue prefers it to the start key.
            item->startOverride = item->getIntermediateText();
            item->progress = 0.0;
            item->endKey.state.stateFlags = newState;
            item->info = chosen;
            item->reversed = false;
            return false;
        }
    }

    auto* item = animator.items.add (new Animator::Item());
    item->target = animator.currentTarget;
    item->sheet = &sheet;
    item->info = chosen;
    item->startKey = { p.name, PseudoState (oldState, e) };
    item->endKey = { p.name, PseudoState (newState, e) };
    item->remainingDelay = Animator::getRelativeDelay (chosen);
    animator.startTicking();
    return false;
}

StateWatcher::Item* StateWatcher::getItem (const ComponentTarget& target)
{
    // Targets without a live component share one set of renderers instead of finding none.
    if (target.component == nullptr)
        return &defaultItem;

    for (auto& item : items)
        if (item->target.matches (target))
            return item.get();

    return nullptr;
}

ShadowRenderer* StateWatcher::prepare (const ComponentTarget& target, int kind, const std::vector<ShadowParameters>& shadows)
{
    if (shadows.empty())
        return nullptr;

    auto* item = getItem (target);

    if (item == nullptr)
        return nullptr;

    auto* renderer = item->shadows[kind].get();

    for (size_t i = 0; i < shadows.size(); ++i)
        renderer->setShadow ((int) i, shadows[i]);

    // The count is set last and cuts off what a longer list left behind: after three shadows, a
    // call with one leaves one to draw.
    renderer->setNumShadows ((int) shadows.size());
    return renderer;
}

void StateWatcher::renderShadow (juce::Graphics& g, const juce::Path& path, const ComponentTarget& target,
                                 const std::vector<ShadowParameters>& shadows, bool inset)
{
    if (auto* r = prepare (target, inset ? BoxInner : BoxDrop, shadows))
        r->render (g, path);
}

void StateWatcher::renderShadow (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                                 juce::Rectangle<float> area, juce::Justification j, const ComponentTarget& target,
                                 const std::vector<ShadowParameters>& shadows, bool inset)
{
    if (auto* r = prepare (target, inset ? TextInner : TextDrop, shadows))
        r->render (g, text, font, area, j);
}

} // namespace orvo::simple_css
