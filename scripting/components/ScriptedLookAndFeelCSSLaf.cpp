/*
 * Draws a component's controls from a style sheet, from the functions a script registered, or from
 * a mix of both, and keeps the sheet's variables in step with the properties the script stores.
 * createStyleSheetLookAndFeel() picks the object to build from the root it finds and from whether
 * functions are registered. CSSLaf reads the property trees once in its constructor, then listens
 * to them. Later changes arrive on the script's thread, are posted to the message thread and end
 * in applyChange(), which looks the sheet up afresh and repaints. CombinedLaf holds a CSSLaf and
 * decides for each drawing call whether the script's function or the sheet does the work.
 */
#include "scripting/components/ScriptedLookAndFeelCSSLaf.h"

#include "engine/main_controller/MainController.h"
#include "scripting/api/ScriptValueConversion.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "scripting/components/Content.h"
#include "scripting/components/ContentOwner.h"

#include <optional>

namespace orvo::ScriptingObjects
{

namespace CSSLafIds
{
    // "id" is read from the component's data tree and "class" from the style sheet tree; together
    // they make up the selectors.
    const juce::Identifier idId ("id");
    const juce::Identifier classId ("class");
    // Properties of the data tree that reach the sheet as variables under the same names. The
    // constructor and the tree listener both go by this list, so a name added here is picked up at
    // the start and on later changes.
    const juce::Identifier colourIds[] = { "bgColour", "itemColour", "itemColour2", "textColour" };

    bool isColourId (const juce::Identifier& id)
    {
        for (const auto& c : colourIds)
            if (c == id)
                return true;

        return false;
    }
}

using namespace CSSLafIds;

namespace
{
    /** The lock the script stores its components' properties under, when the look-and-feel
        belongs to an interface script.
    */
    std::shared_ptr<SpinReadWriteLock> findPropertyLock (ScriptedLookAndFeel& p)
    {
        // The cast gives null for a processor that owns no interface content, and the result is
        // then an empty pointer. Both guards below accept that and lock nothing.
        if (auto* owner = dynamic_cast<ContentOwner*> (p.getScriptProcessor()))
            if (auto* content = owner->getScriptingContent())
                return content->getPropertyLock();

        return nullptr;
    }

    /** The read side of the lock for as long as it lives; nothing without a lock. */
    struct ScopedTreeRead
    {
        explicit ScopedTreeRead (const std::shared_ptr<SpinReadWriteLock>& l)
        {
            // The guard is built in place inside the optional, which stays empty when there is no
            // lock. It refers to the lock itself, so the shared pointer passed in has to outlive
            // this object.
            if (l != nullptr)
                lock.emplace (*l);
        }

        std::optional<SpinReadWriteLock::ScopedReadLock> lock;
    };

    // The exclusive counterpart, with the same handling of a missing lock. It is used where
    // listeners are joined or removed, which must not overlap with a store.
    struct ScopedTreeWrite
    {
        explicit ScopedTreeWrite (const std::shared_ptr<SpinReadWriteLock>& l)
        {
            if (l != nullptr)
                lock.emplace (*l);
        }

        std::optional<SpinReadWriteLock::ScopedWriteLock> lock;
    };
}

//==============================================================================
ScriptedLookAndFeel::CSSLaf::CSSLaf (ScriptedLookAndFeel& p, simple_css::CSSRootComponent& root, juce::Component& c,
                                     const juce::ValueTree& data, const juce::ValueTree& styleSheetProperties)
    : StyleSheetLookAndFeel (root),
      parent (&p),
      cssRoot (&root),
      mc (p.getMainController()),
      component (&c),
      dataTree (data),
      styleSheetTree (styleSheetProperties),
      additionalProperties (p.getAdditionalProperties()),
      treeLock (findPropertyLock (p))
{
    // The component gets its own copy of the sheet collection before getComponentSheet() asks for
    // a sheet further down.
    root.css.setComponentStyleSheet (&c, p.getCurrentStyleSheetFile(), p.createStyleSheetCollectionCopy());

    // The id selector and the classes, sorted, trimmed, without repeats or blanks.
    juce::StringArray selectors;
    juce::String id, classes;

    {
        // The script stores into both trees on its own thread.
        const ScopedTreeRead sl (treeLock);
        // Both values are copied into local strings so that the lock is released before the
        // selectors are built and the component is touched.
        id = dataTree[idId].toString();
        classes = styleSheetTree[classId].toString();
    }

    if (id.isNotEmpty())
        selectors.add ("#" + id);

    // Only spaces separate classes, and two in a row yield an empty token. With the id "Knob1" and
    // the classes "red  big red" the list is "#Knob1", "red", "", "big", "red" here and ends as
    // "#Knob1", "big", "red".
    selectors.addTokens (classes, " ", "");

    for (auto& s : selectors)
        s = s.trim();

    // Trimming has to come first: a token made of nothing but a tab becomes empty there and is
    // dropped here. Repeats are compared with case, so "Big" and "big" both stay.
    selectors.removeEmptyStrings();
    selectors.removeDuplicates (false);
    selectors.sort (false);
    // The selectors are stored on the component before its sheet is fetched, so that the lookup
    // can take them into account.
    simple_css::ComponentStyleProperties::writeSelectorsToProperties (c, selectors);

    auto sheet = getComponentSheet();

    // The component must already sit below a style sheet root to have a sheet. Without one,
    // construction ends here with no watcher and no tree listener, and the destructor has to cope
    // with that state.
    if (sheet == nullptr)
        return;

    root.css.setAnimator (&root.animator);
    root.css.performAtRules (this);

    const auto cursor = sheet->getMouseCursor();

    // A cursor equal to the default one is not applied, so the component keeps the cursor it
    // already has.
    if (cursor != juce::MouseCursor())
        c.setMouseCursor (cursor);

    // The object's properties, now and as the script sets them on its thread: a change reaches
    // the sheet on the message thread, while this look-and-feel exists.
    propertyWatchers = p.getStyleSheetPropertyWatchers();

    // The two callbacks hold different things: the first keeps the sheet alive and writes to it
    // directly, the second has just a weak reference, since the object may be gone by the time a
    // change comes in. The returned id is what the destructor needs to unregister both.
    propertyWatcherId = propertyWatchers->add (additionalProperties,
                                               [sheet] (const juce::Identifier& name, const juce::var& value)
                                               {
                                                   sheet->setPropertyVariable (name, value.toString());
                                               },
                                               [self = juce::WeakReference<CSSLaf> (this)] (const juce::Identifier& name,
                                                                                           const juce::var& value)
                                               {
                                                   // Name and value are captured by copy because the
                                                   // references end with this call, while the posted
                                                   // function runs later.
                                                   juce::MessageManager::callAsync ([self, name, value]
                                                   {
                                                       // Passing false sends the change down the same path
                                                       // as a style sheet property, so a property called
                                                       // "class" changes the component's classes here too.
                                                       if (auto* l = self.get())
                                                           l->applyChange (false, name, value);
                                                   });
                                               });

    // The trees tell their listeners on the script thread: this joins them while no store
    // runs, and reads what is there by then.
    const ScopedTreeWrite sl (treeLock);

    // Every property is copied, "class" included, which becomes a plain variable at this point;
    // its words were already turned into selectors above.
    for (int i = 0; i < styleSheetTree.getNumProperties(); ++i)
    {
        const auto name = styleSheetTree.getPropertyName (i);
        sheet->setPropertyVariable (name, styleSheetTree[name].toString());
    }

    // Colours are written after the style sheet properties, so for a name found in both trees the
    // data tree's colour is the last one set. A colour the tree lacks gets no variable at all,
    // rather than one converted from an empty value.
    for (const auto& colourId : colourIds)
        if (dataTree.hasProperty (colourId))
            sheet->setPropertyVariable (colourId, toColourVariable (dataTree[colourId]));

    // JUCE ties a listener to the ValueTree object it was added to, not to the shared data behind
    // it. The trees are therefore kept as members, and the listener must be removed through these
    // same members.
    styleSheetTree.addListener (this);
    dataTree.addListener (this);
}

// Takes the sources of change away one after the other: tree listeners, property watchers, then
// the weak references that posted functions still hold.
ScriptedLookAndFeel::CSSLaf::~CSSLaf()
{
    {
        // First: a store on the script thread may be telling this listener.
        const ScopedTreeWrite sl (treeLock);
        styleSheetTree.removeListener (this);
        dataTree.removeListener (this);
    }

    // Null when the constructor found no sheet and returned early; the id was not assigned in that
    // case.
    if (propertyWatchers != nullptr)
        propertyWatchers->remove (propertyWatcherId);

    // Functions still waiting in the message queue get null from their weak reference after this
    // and do nothing.
    masterReference.clear();
}

// Looks the name up among the main controller's custom typefaces. An unknown name, or a controller
// that is gone, gives a default font instead of an error.
juce::Font ScriptedLookAndFeel::CSSLaf::loadFont (const juce::String& fontName, const juce::String&)
{
    if (mc != nullptr)
        if (auto tf = mc->getCustomTypeface (fontName))
            return juce::Font (tf);

    return {};
}

int ScriptedLookAndFeel::CSSLaf::getMinimumScrollbarThumbSize (juce::ScrollBar& s)
{
    // Twice the bar's thickness, whichever way it runs: a bar of 12 by 300 pixels gets a thumb of
    // at least 24.
    return 2 * juce::jmin (s.getWidth(), s.getHeight());
}

juce::String ScriptedLookAndFeel::CSSLaf::toColourVariable (const juce::var& value)
{
    // Gives "#" and eight upper-case hex digits. The padding keeps leading zeros: 0x00336699 turns
    // into "336699", which is filled up to "#00336699"; without it the string would have six
    // digits and lose its first pair.
    return "#" + juce::String::toHexString ((juce::int64) ScriptValueConversion::toColour (value)).paddedLeft ('0', 8).toUpperCase();
}

// Searches the parents at the time of the call instead of using the stored root, so the answer
// fits where the component is now. The result is null if the component was deleted or has no root
// above it.
simple_css::StyleSheet::Ptr ScriptedLookAndFeel::CSSLaf::getComponentSheet()
{
    if (component == nullptr)
        return nullptr;

    if (auto* root = simple_css::CSSRootComponent::findInParents (component.getComponent()))
        return root->css.getForComponent (component.getComponent());

    return nullptr;
}

//==============================================================================
void ScriptedLookAndFeel::CSSLaf::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // ValueTree compares identity, not content: this is true only if both refer to the same
    // underlying node, even when two trees hold equal properties.
    const bool isData = tree == dataTree;

    // The colour listener of the data tree hears only the four colours.
    if (isData && ! isColourId (id))
        return;

    // JUCE also reports changes in child trees to a parent's listener; those are dropped here.
    if (! isData && tree != styleSheetTree)
        return;

    // Scripts set these trees on their own thread: the sheet is changed on the message thread,
    // on a later pass, and only while this look-and-feel exists.
    juce::WeakReference<CSSLaf> self (this);
    // Read on the calling thread, so that the posted function needs no access to the tree and no
    // lock. For a property that was removed this is a void value.
    const auto value = tree[id];

    juce::MessageManager::callAsync ([self, isData, id, value]
    {
        if (auto* l = self.get())
            l->applyChange (isData, id, value);
    });
}

// The common end of tree and watcher changes. Component, root and sheet are looked up again for
// each change because any of them may have gone or been replaced since it was posted; the change
// is then dropped.
void ScriptedLookAndFeel::CSSLaf::applyChange (bool isColour, const juce::Identifier& id, const juce::var& value)
{
    auto* c = component.getComponent();
    auto* root = c != nullptr ? simple_css::CSSRootComponent::findInParents (c) : nullptr;

    // Held here: a class change replaces the sheet in the root's cache.
    auto sheet = root != nullptr ? root->css.getForComponent (c) : nullptr;

    if (sheet == nullptr)
        return;

    if (isColour)
        applyColour (*c, *root, *sheet, id, value);
    else
        applyProperty (*c, *root, *sheet, id, value);

    c->repaint();
}

void ScriptedLookAndFeel::CSSLaf::applyProperty (juce::Component& c, simple_css::CSSRootComponent& root,
                                                 simple_css::StyleSheet& sheet, const juce::Identifier& id, const juce::var& value)
{
    // A class change alters which rules apply, so it needs a new sheet rather than a new variable
    // value. The order matters: store the classes, clear the cache, then fetch the sheet, or the
    // old classes would still decide the result.
    if (id == classId)
    {
        juce::StringArray words;
        words.addTokens (value.toString(), " ", "");
        words.removeEmptyStrings();

        juce::Array<juce::var> list;

        for (const auto& w : words)
            list.add (w);

        // Stored as an array with one entry per word: "big red" becomes the two entries "big" and
        // "red".
        c.getProperties().set (classId, list);
        root.css.clearCache (&c);

        // The new sheet does not carry the variables set so far, so they are taken over from the
        // old one.
        if (auto newSheet = root.css.getForComponent (&c))
            newSheet->copyVariablesFrom (sheet);
    }
    else
    {
        sheet.setPropertyVariable (id, value.toString());
    }
}

// Sets the variable on the component's own sheet, then hands it on to parts that are drawn with
// sheets of their own. Those would otherwise keep the previous colour.
void ScriptedLookAndFeel::CSSLaf::applyColour (juce::Component& c, simple_css::CSSRootComponent& root,
                                               simple_css::StyleSheet& sheet, const juce::Identifier& id, const juce::var& value)
{
    sheet.setPropertyVariable (id, toColourVariable (value));

    // Each slider in the pack has a separate sheet. The copy takes over all variables of the
    // pack's sheet, not just the changed colour.
    if (auto* pack = dynamic_cast<SliderPack*> (&c))
        for (int i = 0; i < pack->getNumSliders(); ++i)
            if (auto s = root.css.getForComponent (pack->getSlider (i)))
                s->copyVariablesFrom (sheet);

    // A list's rows and scroll bar are found by element type rather than as components, and a type
    // without a sheet is skipped.
    if (dynamic_cast<juce::ListBox*> (&c) != nullptr)
        for (auto* element : { "tr", "scrollbar" })
            if (auto s = root.css.getWithAllStates (&c, simple_css::Selector (simple_css::SelectorType::Type, element)))
                s->copyVariablesFrom (sheet);
}

//==============================================================================
ScriptedLookAndFeel::CombinedLaf::CombinedLaf (ScriptedLookAndFeel& p, simple_css::CSSRootComponent& root, juce::Component& c,
                                               const juce::ValueTree& data, const juce::ValueTree& styleSheetProperties)
    : LocalLaf (p),
      css (p, root, c, data, styleSheetProperties)
{
}

ScriptedLookAndFeel::CombinedLaf::~CombinedLaf() = default;

void ScriptedLookAndFeel::CombinedLaf::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                                      bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // The test runs on each call, and the same choice between script function and sheet recurs in
    // the toggle button, combo box, slider and table header methods below.
    if (functionDefined ("drawScrollbar"))
        LocalLaf::drawScrollbar (g, bar, x, y, width, height, isVertical, thumbStart, thumbSize, isMouseOver, isMouseDown);
    else
        css.drawScrollbar (g, bar, x, y, width, height, isVertical, thumbStart, thumbSize, isMouseOver, isMouseDown);
}

// Tries the text sources in order: the sheet, then the script, then the preset browser's look,
// then the alert window's. The first that applies ends the method, so the text is not drawn twice.
void ScriptedLookAndFeel::CombinedLaf::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown)
{
    // True means the sheet has drawn the text. It is asked first, so its text is drawn even if a
    // script function draws the button.
    if (css.drawButtonTextFromSheet (g, b))
        return;

    // The scripted button background draws the whole button; after a failed call the built-in
    // one was drawn and gets its text here.
    if (scriptDrawsFunction ("drawDialogButton"))
        return;

    if (auto* tile = b.findParentComponentOfClass<FloatingTile>())
    {
        // A tile may have no content, hence the null test before its type is compared.
        if (auto* content = tile->getContent(); content != nullptr && content->getPanelTypeId() == juce::Identifier ("PresetBrowser"))
        {
            presetBrowserLookAndFeel.drawButtonText (g, b, isHighlighted, isDown);
            return;
        }
    }

    AlertWindowLookAndFeel::drawButtonText (g, b, isHighlighted, isDown);
}

void ScriptedLookAndFeel::CombinedLaf::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown)
{
    if (functionDefined ("drawToggleButton"))
        LocalLaf::drawToggleButton (g, b, isHighlighted, isDown);
    else
        css.drawToggleButton (g, b, isHighlighted, isDown);
}

void ScriptedLookAndFeel::CombinedLaf::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& e)
{
    // No script function is asked here, nor in the popup menu, progress bar and resizer bar
    // methods; they go straight to the sheet.
    css.fillTextEditorBackground (g, width, height, e);
}

void ScriptedLookAndFeel::CombinedLaf::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                                           const juce::PopupMenu::Options& o)
{
    css.drawPopupMenuBackgroundWithOptions (g, width, height, o);
}

void ScriptedLookAndFeel::CombinedLaf::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                                     const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& o)
{
    css.drawPopupMenuItemWithOptions (g, area, isHighlighted, item, o);
}

void ScriptedLookAndFeel::CombinedLaf::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                              const juce::String& sectionName,
                                                                              const juce::PopupMenu::Options& o)
{
    css.drawPopupMenuSectionHeaderWithOptions (g, area, sectionName, o);
}

void ScriptedLookAndFeel::CombinedLaf::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                                             int standardMenuItemHeight, int& idealWidth,
                                                                             int& idealHeight, const juce::PopupMenu::Options& o)
{
    // Measured by the same object that draws the items, so sizes and drawing follow one sheet. The
    // results come back through the two reference arguments.
    css.getIdealPopupMenuItemSizeWithOptions (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight, o);
}

void ScriptedLookAndFeel::CombinedLaf::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                                     int buttonW, int buttonH, juce::ComboBox& box)
{
    if (functionDefined ("drawComboBox"))
        LocalLaf::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    else
        css.drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

void ScriptedLookAndFeel::CombinedLaf::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                         float minSliderPos, float maxSliderPos,
                                                         const juce::Slider::SliderStyle style, juce::Slider& s)
{
    if (functionDefined ("drawLinearSlider"))
        LocalLaf::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, s);
    else
        css.drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, s);
}

void ScriptedLookAndFeel::CombinedLaf::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                         float startAngle, float endAngle, juce::Slider& s)
{
    if (functionDefined ("drawRotarySlider"))
        LocalLaf::drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, s);
    else
        css.drawRotarySlider (g, x, y, width, height, sliderPos, startAngle, endAngle, s);
}

void ScriptedLookAndFeel::CombinedLaf::drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& h)
{
    if (functionDefined ("drawTableHeaderBackground"))
        LocalLaf::drawTableHeaderBackground (g, h);
    else
        css.drawTableHeaderBackground (g, h);
}

void ScriptedLookAndFeel::CombinedLaf::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                              const juce::String& columnName, int columnId, int width, int height,
                                                              bool isMouseOver, bool isMouseDown, int columnFlags)
{
    if (functionDefined ("drawTableHeaderColumn"))
        LocalLaf::drawTableHeaderColumn (g, header, columnName, columnId, width, height, isMouseOver, isMouseDown, columnFlags);
    else
        css.drawTableHeaderColumn (g, header, columnName, columnId, width, height, isMouseOver, isMouseDown, columnFlags);
}

void ScriptedLookAndFeel::CombinedLaf::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                                        double progress, const juce::String& textToShow)
{
    css.drawProgressBar (g, bar, width, height, progress, textToShow);
}

void ScriptedLookAndFeel::CombinedLaf::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar,
                                                                        bool isMouseOver, bool isMouseDragging)
{
    css.drawStretchableLayoutResizerBar (g, w, h, isVerticalBar, isMouseOver, isMouseDragging);
}

//==============================================================================
std::unique_ptr<juce::LookAndFeel> ScriptedLookAndFeel::createStyleSheetLookAndFeel (juce::Component* contentComponent,
                                                                                     juce::Component* onScreenComponent,
                                                                                     const juce::ValueTree& componentProperties,
                                                                                     const juce::ValueTree& styleSheetProperties)
{
    // The content component may be the root itself; if not, the search goes on through its
    // parents. A null content component passes through both steps and leaves the root null.
    auto* root = dynamic_cast<simple_css::CSSRootComponent*> (contentComponent);

    if (root == nullptr && contentComponent != nullptr)
        root = simple_css::CSSRootComponent::findInParents (contentComponent);

    // Without a style-sheet root there is nothing to draw the sheet with.
    if (root == nullptr || onScreenComponent == nullptr)
        return createScriptedLookAndFeel();

    // Decided once, when the object is made: functions registered afterwards are not seen by a
    // CSSLaf that already exists, and a new look-and-feel has to be created for them.
    if (! functionsRegistered)
        return std::make_unique<CSSLaf> (*this, *root, *onScreenComponent, componentProperties, styleSheetProperties);

    return std::make_unique<CombinedLaf> (*this, *root, *onScreenComponent, componentProperties, styleSheetProperties);
}

} // namespace orvo::ScriptingObjects
