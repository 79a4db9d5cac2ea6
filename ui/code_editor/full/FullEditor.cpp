/*
 * Lays out the text editor with a code map and a fold map on its right, each switched by a toggle
 * button, and keeps the settings in a JSON file. The toggle states decide what is visible: a click
 * or the shortcut ends in buttonClicked, which calls resized to apply them and starts a timer that
 * moves the keyboard focus. loadSettings reads all the settings at once, while saveSetting writes
 * a single one and passes it to applySetting.
 */
#include "ui/code_editor/full/FullEditor.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/ui/TopLevelWindowWithKeyMappings.h"

namespace mcl
{

namespace
{
    void setUpToggle (juce::ShapeButton& b)
    {
        // The button's name picks its icon, so the names given in the constructor must be ids
        // createIcon knows; for others it returns an empty path.
        b.setShape (FullEditor::createIcon (b.getName()), false, true, false);
        b.setClickingTogglesState (true);
        b.shouldUseOnColours (true);
        b.setColours (juce::Colours::white.withAlpha (0.3f), juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.7f));
        b.setOnColours (juce::Colour (0xff90ffb1), juce::Colour (0xff90ffb1), juce::Colour (0xff90ffb1));
    }
}

FullEditor::FullEditor (TextDocument& d)
    : editor (d),
      mapButton ("goggles", juce::Colours::white.withAlpha (0.3f), juce::Colours::white.withAlpha (0.5f), juce::Colours::white),
      foldMapButton ("toc", juce::Colours::white.withAlpha (0.3f), juce::Colours::white.withAlpha (0.5f), juce::Colours::white),
      codeMap (d),
      foldMap (d)
{
    mapButton.addListener (this);
    foldMapButton.addListener (this);

    addAndMakeVisible (editor);
    addAndMakeVisible (foldMap);
    addAndMakeVisible (codeMap);
    codeMap.setSize (200, 100);

    addAndMakeVisible (mapButton);
    setUpToggle (mapButton);
    addAndMakeVisible (foldMapButton);
    setUpToggle (foldMapButton);
}

FullEditor::~FullEditor() = default;

juce::Path FullEditor::createIcon (const juce::String& id)
{
    juce::Path p;

    if (id == "goggles")
    {
        p.addEllipse (0, 3, 6, 6);
        p.addEllipse (8, 3, 6, 6);
        p.addRectangle (5, 5, 4, 1);
    }
    else if (id == "toc")
    {
        // Odd bars start 3 further right and are 3 shorter, so all four end at x = 10.
        for (int i = 0; i < 4; ++i)
            p.addRectangle ((float) (i % 2) * 3.0f, (float) i * 3.0f, 10.0f - (float) (i % 2) * 3.0f, 1.5f);
    }

    return p;
}

void FullEditor::registerKeyCommands (juce::Component* c)
{
    // keyPressed asks for this shortcut by the same id, so the two strings must stay equal.
    orvo::TopLevelWindowWithKeyMappings::addShortcut (c, "Code Editor", "show_fold_map", "Show Editor Fold Map",
                                                      juce::KeyPress ('r', juce::ModifierKeys::commandModifier, 0));
    orvo::TopLevelWindowWithKeyMappings::addShortcut (c, "Code Editor", "show_full_search", "Find all occurrences",
                                                      juce::KeyPress ('f', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 'F'));
    TextEditor::registerKeyCommands (c);
}

void FullEditor::saveSetting (juce::Component* c, const juce::Identifier& key, const juce::var& value)
{
    // The search begins at the parent of c, so c has to be a component inside the full editor, as
    // the code map is in buttonClicked.
    auto* full = c != nullptr ? c->findParentComponentOfClass<FullEditor>() : nullptr;

    if (full == nullptr)
        return;

    // The file is read again before each write, so that the other settings in it are kept. If it
    // holds no JSON object, a new one is started.
    auto settings = orvo::JsonReader::parse (full->settingsFile.loadFileAsString());

    if (! settings.isObject())
        settings = juce::var (new juce::DynamicObject());

    settings.getDynamicObject()->setProperty (key, value);

    if (full->settingsFile != juce::File())
        full->settingsFile.replaceWithText (juce::JSON::toString (settings, false, 15), false, false, "\n");

    // Runs even when no settings file is set, so the change still takes effect in this editor.
    full->applySetting (key, value);
}

void FullEditor::applySetting (const juce::Identifier& key, const juce::var& value)
{
    if (key == juce::Identifier ("MapWidth"))
    {
        mapWidth = (int) value;
        resized();
    }
    else if (key == juce::Identifier ("EnableHover"))
        codeMap.hoverPreviewEnabled = (bool) value;
    else if (key == juce::Identifier ("AutoAutocomplete"))
        editor.setAutocompleteShowsByItself ((bool) value);
    else if (key == juce::Identifier ("ShowStickyLines"))
        editor.setShowStickyLines ((bool) value);
    else if (key == juce::Identifier ("LineBreaks"))
        editor.setLineBreaksEnabled ((bool) value);
    else if (key == juce::Identifier ("EnableMap"))
    {
        // A notification would come back through buttonClicked, which saves this very setting and
        // switches the fold map off.
        mapButton.setToggleState ((bool) value, juce::dontSendNotification);
        resized();
    }
}

void FullEditor::loadSettings (const juce::File& file)
{
    settingsFile = file;
    auto s = orvo::JsonReader::parse (file.loadFileAsString());

    auto get = [&s] (const char* key, juce::var defaultValue)
    {
        // The default stands in for a single missing key as well as for a file that holds no
        // object.
        return s.isObject() && s.hasProperty (key) ? s[key] : defaultValue;
    };

    editor.setLineBreaksEnabled ((bool) get ("LineBreaks", true));
    mapWidth = (int) get ("MapWidth", 150);

    const bool enableMap = (bool) get ("EnableMap", false);

    if (enableMap != mapButton.getToggleState())
        mapButton.setToggleState (enableMap, juce::dontSendNotification);

    // Comes after both the map width and the toggle state are set, as the layout uses the two
    // together.
    resized();
    codeMap.hoverPreviewEnabled = (bool) get ("EnableHover", true);
    editor.setAutocompleteShowsByItself ((bool) get ("AutoAutocomplete", true));
    editor.setShowStickyLines ((bool) get ("ShowStickyLines", true));
}

bool FullEditor::keyPressed (const juce::KeyPress& key)
{
    if (orvo::TopLevelWindowWithKeyMappings::matches (this, key, "show_fold_map"))
    {
        // The flag is only up within this scope, so the notification has to be synchronous:
        // buttonClicked and its resized must run before it drops. They then leave the code map on
        // and lay the fold map over the editor.
        const juce::ScopedValueSetter<bool> svs (toggledByKey, true);
        foldMapButton.setToggleState (! foldMapButton.getToggleState(), juce::sendNotificationSync);
        return true;
    }

    return false;
}

void FullEditor::buttonClicked (juce::Button* b)
{
    // Clicking the fold map button hides the code map. No notification is sent, so the stored
    // "EnableMap" keeps its value.
    if (b == &foldMapButton && ! toggledByKey && mapButton.getToggleState())
        mapButton.setToggleState (false, juce::dontSendNotification);

    if (b == &mapButton)
    {
        saveSetting (&codeMap, "EnableMap", mapButton.getToggleState());

        if (foldMapButton.getToggleState())
            foldMapButton.setToggleState (false, juce::dontSendNotification);
    }

    resized();

    // Another click within the 100 ms restarts the wait, and the focus then follows the latest
    // toggle states.
    startTimer (100);

    // Follows the layout because rebuild sizes the rows from the map's current width.
    if (foldMapButton.getToggleState())
        foldMap.rebuild();
}

void FullEditor::timerCallback()
{
    stopTimer();

    // The editor may have been hidden during the wait, and JUCE expects a component to be on
    // screen when it takes the focus.
    if (! isShowing())
        return;

    if (foldMapButton.getToggleState())
        foldMap.grabKeyboardFocus();
    else
        editor.grabKeyboardFocus();
}

void FullEditor::resized()
{
    // Each visible map cuts its width off the right of b, and the editor gets the rest. At 1000 by
    // 600 with a map width of 150, the code map covers x 850 to 1000 below the 32 high button
    // strip. A fold map 275 wide then starts at 575, and the editor is 575 wide, or 850 when the
    // shortcut opened the map over it.
    auto b = getLocalBounds();
    const auto s = juce::jmin (b.getHeight(), 32);
    const auto w = b.getWidth();

    codeMap.setVisible (mapButton.getToggleState());
    foldMap.setVisible (foldMapButton.getToggleState());
    editor.getVerticalScrollBar().setVisible (! codeMap.isVisible());

    if (codeMap.isVisible())
    {
        auto c = juce::jmin (mapWidth, b.getWidth());
        codeMap.setBounds (b.getRight() - c, b.getY() + s, c, b.getHeight() - s);
        b.removeFromRight (c);
    }

    if (foldMap.isVisible())
    {
        // Every row is drawn at the map's row width.
        const int widest = foldMap.getItems().isEmpty() ? 0 : foldMap.getRowWidth() + 35;

        auto c = juce::jmin (b.getWidth(), juce::jmax (widest, foldMap.getPreferredWidth()) + 10);
        foldMap.setBounds (b.getRight() - c, b.getY() + s, c, b.getHeight() - s);

        if (! toggledByKey)
            b.removeFromRight (c);
    }

    editor.setBounds (b);

    // Both buttons are placed from the right edge: at a width of 1000 they are 24 wide and start
    // at x = 954 and 922. The limits keep the sizes from going negative in a tiny window.
    const auto w1 = w - juce::jmin (w, 18);
    const auto k = juce::jmin (w1, s);
    mapButton.setBounds (w1 - k + 4, 4, juce::jmax (k - 8, 0), juce::jmax (s - 8, 0));
    const auto w2 = w1 - k;
    const auto k2 = juce::jmin (w2, s);
    foldMapButton.setBounds (w2 - k2 + 4, 4, juce::jmax (k2 - 8, 0), juce::jmax (s - 8, 0));
}

void FullEditor::paint (juce::Graphics& g)
{
    // An active editor fills its own area with the same colour: filling it twice cost a
    // sixth of every repaint.
    if (editor.isVisible() && ! editor.isInactive())
        g.excludeClipRegion (editor.getBounds());

    // Fills the whole component when the editor is hidden or inactive, and otherwise what lies
    // outside its bounds, such as the strip above the code map.
    g.fillAll (juce::Colour (0xFF282829));
}

} // namespace mcl
