#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/keyboard/CustomKeyboardState.h"
#include "engine/main_controller/scripts/GlobalScriptCompileBroadcaster.h"
#include "engine/foundation/ui/RingBufferComponentBase.h"
#include "engine/modules/modulators/FlexAhdsrGraph.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "engine/project/pools/PoolCollection.h"
#include "scripting/components/LocalLookAndFeelSource.h"
#include "scripting/components/NamedImageList.h"
#include "scripting/components/ScriptTableListModel.h"
#include "language/interpreter/ScriptingObject.h"
#include "ui/controls/OvSliderHoverPopup.h"
#include "ui/controls/ScriptedLookAndFeelHooks.h"
#include "ui/css/StyleSheetCollection.h"
#include "ui/css/StyleSheetLookAndFeel.h"
#include "ui/data_editors/AhdsrGraph.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/NumberTag.h"
#include "ui/data_editors/OrvoAudioThumbnail.h"
#include "ui/data_editors/PresetBrowserLookAndFeelMethods.h"
#include "ui/data_editors/SliderPack.h"
#include "ui/data_editors/TableEditor.h"
#include "ui/data_editors/FilterGraph.h"
#include "ui/floating_tiles/panels/FilterDragOverlay.h"
#include "ui/floating_tiles/panels/MatrixPeakMeter.h"
#include "ui/floating_tiles/panels/MidiViewers.h"
#include "ui/floating_tiles/panels/WaterfallComponent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvo
{
class SpinReadWriteLock;
}

namespace orvo::ScriptingObjects
{

class GraphicsObject;

/** The "ScriptLookAndFeel" object through which an interface script restyles built-in controls:
    draw functions registered under fixed names, images for them, a global font and a style
    sheet with its variables. It draws nothing itself; the look-and-feel classes nested here
    call its functions on the message thread while JUCE paints.

    A global one (made by Engine.createGlobalScriptLookAndFeel) registers itself with the main
    controller, whose components then draw through a Laf; a local one (made by
    Content.createLocalLookAndFeel) is handed to single script components.

    Script methods run on the script thread; the draw calls run on the message thread and only
    ever try the locks they need (see callWithGraphics()).
*/
class ScriptedLookAndFeel  : public ConstScriptingObject,
                             public ControlledObject,
                             public LocalLookAndFeelSource,
                             public GlobalScriptCompileListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptedLookAndFeel>;

    static inline const juce::Identifier additionalPropertiesId { "additionalProperties" };

    /** The default height of the global font. */
    static constexpr float defaultFontHeight = 14.0f;

    /** The global font's height stays in this range whatever a script gives. */
    static constexpr float minimumFontHeight = 1.0f;
    static constexpr float maximumFontHeight = 500.0f;

    /** A draw or value function runs inside a paint on the message thread, holding the script
        lock: one that runs longer than this is stopped as a script error.
    */
    static constexpr int drawCallTimeLimitMs = 2000;

    /** The engine whose script functions this object calls is the one of the owner's content
        at the time of each call; the controller may be null (a tool), then nothing is global.
    */
    ScriptedLookAndFeel (ScriptEngineOwner* owner, MainController* mc, bool isGlobal);
    ~ScriptedLookAndFeel() override;

    juce::Identifier getObjectName() const override;

    //==============================================================================
    // The debugger shows the registered functions as the object's children.
    int getNumChildElements() const override;
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;
    Location getLocation() const override;

    //==============================================================================
    // The two creation calls of the script API.

    /** The controller's global object when there is one, else a new global object. */
    static juce::var createGlobal (ScriptEngineOwner* owner, MainController* mc);

    /** A new local object each time. */
    static juce::var createLocal (ScriptEngineOwner* owner, MainController* mc);

    /** The controller's global object, or null. */
    static ScriptedLookAndFeel* getGlobal (MainController* mc);

    /** The look of a window laid over the interface (the deactivating overlay, the preset
        browser): a Laf bound to the controller when its script set a global object, the
        alert-window look otherwise (also without a controller). Owned by the caller.
    */
    static std::unique_ptr<juce::LookAndFeel> createLookAndFeelForController (MainController* mc);

    /** Installs what the controls and the default-look reset need to know of this class
        (the number tag factory, the test for scripted look-and-feels). Idempotent.
    */
    static void installControlHooks();

    //==============================================================================
    // Script methods.

    void registerFunction (const juce::var& functionName, const juce::var& function);
    void setGlobalFont (const juce::String& fontName, float fontSize);
    void loadImage (const juce::String& imageFile, const juce::String& prettyName);
    void unloadAllImages();
    bool isImageLoaded (const juce::String& prettyName) const;
    void setInlineStyleSheet (const juce::String& cssCode);
    void setStyleSheet (const juce::String& fileName);
    void setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type);

    //==============================================================================
    /** The built-in typeface at the default height (the plain default font without a controller). */
    static juce::Font createBuiltInFont (MainController* mc);

    /** The names under which draw functions take effect, in a fixed order (65 names). */
    static const juce::Array<juce::Identifier>& getAllFunctionNames();

    /** The first loaded image of that pretty name, or a null image. */
    juce::Image getLoadedImage (const juce::String& prettyName) const;

    /** Calls the draw function with a cached graphics object for the component and paints what
        it recorded into g. While the script thread runs the engine the function is not called
        and its last drawing for the component is painted instead. False when the object cannot
        draw this time: no such function, an earlier call failed, nothing drawn before while the
        script side is busy, or a style sheet or the object's end holding the cache (then the
        caller draws built-in). Message thread.
    */
    bool callWithGraphics (juce::Graphics& g, const juce::Identifier& functionName, juce::var argsObject,
                           juce::Component* c);

    /** Calls a function whose result the caller reads; void when it can't be called or fails. */
    juce::var callWithoutGraphics (const juce::Identifier& functionName, const juce::var* args, int numArgs);

    /** Whether a script function of that name is registered and may be called now, or, while
        the script thread runs the engine, whether it has a last drawing to show.
    */
    bool isFunctionDefined (const juce::Identifier& functionName);

    /** Paints the last drawing of the function for the component without calling it; false
        when there is none or the last call failed. The caller holds the locks' read side.
    */
    bool paintLastDrawing (juce::Graphics& g, const juce::Identifier& functionName, juce::Component* c);

    /** Whether the function drew before and its last call succeeded. Read side held. */
    bool hasLastDrawing (const juce::Identifier& functionName) const;

    //==============================================================================
    bool isGlobalObject() const noexcept                         { return isGlobal; }
    bool hasFunctionsRegistered() const noexcept                 { return functionsRegistered.load(); }
    /** The script sets the font on its thread while components ask for it when they paint. */
    juce::Font getGlobalFont() const                             { const juce::SpinLock::ScopedLockType sl (fontLock); return globalFont; }
    /** The style-sheet code and its file name; scripts change them while components are built. */
    juce::String getCurrentStyleSheet() const                    { const juce::SpinLock::ScopedLockType sl (styleSheetTextLock); return currentStyleSheet; }
    juce::String getCurrentStyleSheetFile() const                { const juce::SpinLock::ScopedLockType sl (styleSheetTextLock); return currentStyleSheetFile; }
    juce::ValueTree getAdditionalProperties() const              { return additionalProperties; }

    /** Those who follow the style-sheet properties the script sets. The script sets them on
        its thread while style-sheet look-and-feels come and go on the message thread: they
        read the properties and join or leave under this lock, never through the tree's own
        listener list. Shared, so that a look-and-feel can leave after the object is gone.
    */
    class StyleSheetPropertyWatchers
    {
    public:
        /** Called under the lock on the thread that set the property. */
        using Callback = std::function<void (const juce::Identifier&, const juce::var&)>;

        /** Calls now for every property the tree holds at this moment and later for every
            change after it; gives back the id to leave with.
        */
        int add (const juce::ValueTree& properties, const Callback& now, Callback later);
        void remove (int id);

        /** Sets the property and tells every watcher. */
        void set (juce::ValueTree& properties, const juce::Identifier& id, const juce::var& value);

    private:
        juce::CriticalSection lock;
        std::vector<std::pair<int, Callback>> callbacks;
        int nextId = 0;
    };

    std::shared_ptr<StyleSheetPropertyWatchers> getStyleSheetPropertyWatchers() const   { return propertyWatchers; }
    juce::Result getLastResult() const                           { return lastResult; }
    int getNumGraphicsObjects() const noexcept                   { return (int) graphics.size(); }

    /** A copy of the parsed sheets, for a style-sheet root. Message thread. */
    simple_css::StyleSheet::Collection createStyleSheetCollectionCopy() const;

    /** Drops every registered function and cached graphics object under the render lock, which
        breaks the reference cycle of functions whose scope holds this object.
    */
    void clearScriptFunctions();

    //==============================================================================
    // LocalLookAndFeelSource
    bool hasStyleSheetCode() const override                      { return getCurrentStyleSheet().isNotEmpty(); }
    std::unique_ptr<juce::LookAndFeel> createScriptedLookAndFeel() override;
    std::unique_ptr<juce::LookAndFeel> createStyleSheetLookAndFeel (juce::Component* contentComponent,
                                                                    juce::Component* onScreenComponent,
                                                                    const juce::ValueTree& componentProperties,
                                                                    const juce::ValueTree& styleSheetProperties) override;

    // GlobalScriptCompileListener: a compile that replaced the engine of this object's
    // functions without registering them again leaves them dead; they are dropped.
    void onScriptCompiled (JavascriptProcessorBase* processor) override;

    //==============================================================================
    class CSSLaf;

    /** What every scripted look-and-feel answers: the script object it forwards to and the
        style-sheet look-and-feel it contains or is.
    */
    class LafBase  : public ScriptedLookAndFeelHooks::StyleSheetHolder
    {
    public:
        ~LafBase() override = default;

        /** The object to forward to, or none. */
        virtual ScriptedLookAndFeel* get() = 0;

        simple_css::StyleSheetLookAndFeel* getStyleSheetLookAndFeel() override     { return nullptr; }
    };

    /** The look-and-feel whose overrides call the script. It follows the controller's global
        object at each call; a draw method without a script function draws as its base does.
    */
    class Laf  : public GlobalOrvoLookAndFeel,
                 public LafBase,
                 public PresetBrowserLookAndFeelMethods,
                 public NumberTag::LookAndFeelMethods,
                 public TableEditor::LookAndFeelMethods,
                 public OrvoAudioThumbnail::LookAndFeelMethods,
                 public AhdsrGraph::LookAndFeelMethods,
                 public MidiFileDragAndDropper::LookAndFeelMethods,
                 public CustomKeyboardState::LookAndFeelBase,
                 public SliderPack::LookAndFeelMethods,
                 public ScriptTableListModel::LookAndFeelMethods,
                 public FilterGraph::LookAndFeelMethods,
                 public FilterDragOverlay::LookAndFeelMethods,
                 public RingBufferComponentBase::LookAndFeelMethods,
                 public MatrixPeakMeter::LookAndFeelMethods,
                 public WaterfallComponent::LookAndFeelMethods,
                 public flex_ahdsr_base::FlexAhdsrGraph::LookAndFeelMethods,
                 public MessageWithIcon::LookAndFeelMethods,
                 public OvSlider::HoverPopupLookandFeel,
                 public ControlledObject
    {
    public:
        explicit Laf (MainController* mc);
        ~Laf() override;

        ScriptedLookAndFeel* get() override;

        //==============================================================================
        /** True when the object exists and has a callable function of that name. */
        bool functionDefined (const juce::Identifier& functionName);

        /** True when the function is defined and no draw call of the object has failed: the
            text parts that a scripted drawing includes are then left out of the built-in one.
        */
        bool scriptDrawsFunction (const juce::Identifier& functionName);

        /** Sets the key to the component's colour of the id as a positive 64-bit ARGB value, or
            to 0 when the colour is not specified on the component.
        */
        static void setColourOrBlack (juce::DynamicObject* obj, const juce::Identifier& key, juce::Component& c, int colourId);

        /** Sets "id" from the component or its nearest floating tile; copies the plug-in
            parameter colour. True when an id was set.
        */
        static bool setIdProperty (juce::DynamicObject* obj, juce::Component& c);

        /** Sets "parentType" from the nearest floating tile's panel; true when set. */
        static bool addParentFloatingTile (juce::DynamicObject* obj, juce::Component& c);

        //==============================================================================
        juce::Font getTextButtonFont (juce::TextButton&, int) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getPopupMenuFont() override;
        juce::Font getAlertWindowTitleFont() override;
        juce::Font getAlertWindowMessageFont() override;
        juce::Font getAlertWindowFont() override;

        void drawAlertBox (juce::Graphics& g, juce::AlertWindow& w, const juce::Rectangle<int>& textArea,
                           juce::TextLayout& layout) override;

        //==============================================================================
        // Popup menus, buttons, sliders, combo boxes and number tags: each draws through the
        // script function of its name and as the base does without one.
        void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                const juce::String& text, const juce::String& shortcutKeyText,
                                const juce::Drawable* icon, const juce::Colour* textColour) override;
        void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                         const juce::String& sectionName) override;

        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool isHighlighted, bool isDown) override;

        /** "drawDialogButton" draws the whole button, its text included: the text override then
            draws nothing.
        */
        void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& backgroundColour,
                                   bool isHighlighted, bool isDown) override;
        void drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isHighlighted, bool isDown) override;

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                               juce::Slider& s) override;
        void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               const juce::Slider::SliderStyle style, juce::Slider& s) override;

        /** "drawComboBox" draws the box and its text: the label is hidden while it exists. */
        void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                           int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
        void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
        void drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label) override;

        void drawNumberTag (juce::Graphics& g, juce::Component& tag, const juce::Colour& colour,
                            juce::Rectangle<int> area, int offset, int size, int number) override;

        // The preset browser: the icons come from a value function, the rest draws without a
        // component except the background.
        juce::Path createPresetBrowserIcons (const juce::String& id) override;
        void drawPresetBrowserBackground (juce::Graphics& g, juce::Component& p) override;
        void drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component& column, int width, int height,
                                                juce::Rectangle<int> listArea, const juce::String& emptyText) override;
        void drawPresetBrowserTag (juce::Graphics& g, juce::Component& tag, bool hover, bool blinking, bool value,
                                   bool selected, const juce::String& name, juce::Rectangle<int> area) override;
        void drawPresetBrowserDialog (juce::Graphics& g, juce::Component& dialog, juce::Rectangle<int> area,
                                      juce::Rectangle<int> labelArea, const juce::String& title, const juce::String& text) override;
        void drawPresetBrowserListItem (juce::Graphics& g, juce::Component& c, int columnIndex, int rowIndex,
                                        const juce::String& text, juce::Rectangle<int> area, bool selected,
                                        bool showCloseIcon, bool hover) override;
        void drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component& c, juce::Rectangle<int> area) override;

        // The table editor and scroll bars.
        void drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition) override;
        void drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float lineThickness) override;
        void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge, bool isHover,
                             bool isDragged) override;
        void drawTableMidPoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isHover, bool isClicked) override;
        void drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness,
                             double rulerPosition) override;

        void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool isVertical,
                            int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;

        // The envelope graph and the MIDI file drop area.
        void drawAhdsrBackground (juce::Graphics& g, AhdsrGraph& graph) override;
        void drawAhdsrPath (juce::Graphics& g, AhdsrGraph& graph, const juce::Path& p, bool isActive) override;
        void drawAhdsrBall (juce::Graphics& g, AhdsrGraph& graph, juce::Point<float> p) override;
        void drawMidiDropper (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text,
                              MidiFileDragAndDropper& dropper) override;

        // The audio waveform thumbnail.
        /** The options from "getThumbnailRenderOptions": the keys the returned object holds
            replace the defaults; no object keeps all of them.
        */
        OrvoAudioThumbnail::RenderOptions getThumbnailRenderOptions (OrvoAudioThumbnail& th,
                                                                     const OrvoAudioThumbnail::RenderOptions& defaultOptions) override;
        void drawThumbnailBackground (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, juce::Rectangle<int> area) override;
        void drawThumbnailPath (juce::Graphics& g, OrvoAudioThumbnail& th, bool areaIsEnabled, const juce::Path& path) override;
        void drawThumbnailText (juce::Graphics& g, OrvoAudioThumbnail& th, const juce::String& text, juce::Rectangle<float> area) override;
        void drawThumbnailRange (juce::Graphics& g, OrvoAudioThumbnail& th, juce::Rectangle<float> area, int areaIndex,
                                 juce::Colour c, bool areaEnabled) override;
        void drawThumbnailRuler (juce::Graphics& g, OrvoAudioThumbnail& th, int xPosition) override;

        // The on-screen keyboard.
        void drawKeyboardBackground (juce::Graphics& g, juce::Component* keyboard, int width, int height) override;
        void drawWhiteNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g,
                            int x, int y, int w, int h, bool isDown, bool isOver) override;
        void drawBlackNote (CustomKeyboardState* state, juce::Component* keyboard, int midiNoteNumber, juce::Graphics& g,
                            int x, int y, int w, int h, bool isDown, bool isOver) override;

        // The slider pack.
        void drawSliderPackBackground (juce::Graphics& g, SliderPack& s) override;
        void drawSliderPackFlashOverlay (juce::Graphics& g, SliderPack& s, int sliderIndex, juce::Rectangle<int> sliderBounds,
                                         float intensity) override;
        void drawSliderPackRightClickLine (juce::Graphics& g, SliderPack& s, juce::Line<float> lineToDraw) override;
        void drawSliderPackTextPopup (juce::Graphics& g, SliderPack& s, const juce::String& textToDraw) override;

        // Script table lists: rows and cells draw without a component, the header with it.
        void drawTableRowBackground (juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& d, int rowNumber,
                                     int width, int height, bool rowIsSelected, bool rowIsHovered) override;
        void drawTableCell (juce::Graphics& g, const ScriptTableListModel::LookAndFeelData& d, const juce::String& text,
                            int rowNumber, int columnId, int width, int height, bool rowIsSelected, bool cellIsClicked,
                            bool cellIsHovered) override;
        void drawTableHeaderBackground (juce::Graphics& g, juce::TableHeaderComponent& header) override;
        void drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                                    int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                                    int columnFlags) override;

        // The filter graph and its drag handles, the ring-buffer analysers and the peak meter.
        void drawFilterBackground (juce::Graphics& g, FilterGraph& fg) override;
        void drawFilterPath (juce::Graphics& g, FilterGraph& fg, const juce::Path& p) override;
        void drawFilterGridLines (juce::Graphics& g, FilterGraph& fg, const juce::Path& gridPath) override;
        void drawFilterDragHandle (juce::Graphics& g, FilterDragOverlay& overlay, int index, juce::Rectangle<float> handleBounds,
                                   const FilterDragOverlay::DragHandleState& d) override;

        void drawAnalyserBackground (juce::Graphics& g, RingBufferComponentBase& display, juce::Rectangle<float> area) override;
        void drawAnalyserPath (juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& p) override;
        void drawAnalyserGrid (juce::Graphics& g, RingBufferComponentBase& display, const juce::Path& grid) override;

        void drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeaks, int numChannels,
                                  bool isVertical, float segmentSize, float paddingSize, juce::Component* c) override;

        // The wavetable waterfall.
        void drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wc, bool isEmpty) override;
        void drawWavetablePath (juce::Graphics& g, WaterfallComponent& wc, const juce::Path& p, int tableIndex,
                                bool isStereo, int currentTableIndex, int numTables) override;

        // The flexible envelope graph.
        void drawFlexAhdsrBackground (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph) override;
        void drawFlexAhdsrSegment (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph, int index, const juce::Path& p,
                                   bool hover, bool active) override;
        void drawFlexAhdsrFullPath (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph) override;
        void drawFlexAhdsrCurvePoint (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph, int index, juce::Point<float> p,
                                      bool hover, bool down) override;
        void drawFlexAhdsrPosition (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph, int index, juce::Point<float> p) override;
        void drawFlexAhdsrText (juce::Graphics& g, flex_ahdsr_base::FlexAhdsrGraph& graph, const juce::String& text) override;

        // The modulation popup of a slider: its layout from a value function; the label and
        // each row draw for the popup the slider shows.
        ModulatorDragData getHoverPopupItemLayout (OvSlider& s, const juce::StringArray& sourceNames) override;
        void drawHoverPopupBackground (juce::Graphics& g, OvSlider& s, const HoverPopupItemData& item,
                                       juce::Rectangle<int> labelArea) override;
        void drawHoverPopupBar (juce::Graphics& g, OvSlider& s, const HoverPopupItemData& item) override;

        /** The message windows' icons: the script paints into an image of the built-in icon's
            size; a "type" it sets to -1 leaves the window without an icon.
        */
        juce::Image getIconForType (int type) override;

        /** The message body's style from what "getAlertWindowMarkdownStyleData" returns; the
            window's text style has only a colour and a size, so only those are read back.
        */
        MessageWithIcon::MessageStyleData getMessageStyleData() override;

        /** A popup item's size from "getIdealPopupMenuItemSize": a number sets the height, an
            array [width, height] both; anything else gives the built-in size.
        */
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;

        /** A new script path holding a copy of p, for the owner's processor; void without one. */
        juce::var createPathObject (const juce::Path& p);

        /** The position of v in the slider's range, clamped to 0..1 and skewed. */
        static double normalise (const juce::Slider& s, double v);

        /** The object to forward to with a reference that keeps it for the call, taken under
            the draw locks; null when there is none or the script side is busy.
        */
        Ptr getForCall();

        /** The protocol of one draw override: true when the script drew, false when the
            caller draws built-in.
        */
        bool callScripted (juce::Graphics& g, const juce::Identifier& functionName, const juce::var& obj,
                           juce::Component* c);

    protected:
        juce::Font getScriptedFont();

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Laf)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Laf)
    };

    /** The scripted drawing of one local object. It holds a counted reference, so that the
        object it hands to a draw call can never be in the middle of being deleted by another
        thread; it forwards only while someone besides the look-and-feels holds the object
        (the script or a component's properties), and draws built-in once they let it go.
    */
    class LocalLaf  : public Laf
    {
    public:
        explicit LocalLaf (ScriptedLookAndFeel& parent);
        ~LocalLaf() override;

        /** The object while someone besides the look-and-feels holds it, else null. */
        ScriptedLookAndFeel* get() override;

    private:
        Ptr parent;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalLaf)
    };

    class CombinedLaf;

private:
    friend class Laf;

    struct GraphicsEntry
    {
        juce::ReferenceCountedObjectPtr<GraphicsObject> graphics;
        juce::Identifier functionName;
        juce::Component* component = nullptr;

        // Null once the component is deleted: a new one at its address is another control.
        juce::Component::SafePointer<juce::Component> watched;

        bool isFor (const juce::Identifier& name, const juce::Component* c) const noexcept
        {
            return functionName == name && component == c && (c == nullptr || watched.getComponent() == c);
        }
    };

    /** The render lock of the controller's script thread pool, or null without one. */
    SpinReadWriteLock* getRenderLock() const;

    /** The engine of the owner's content, or null. */
    OrvoJavascriptEngine* getScriptEngine() const;

    /** The registered function, when it is callable; void otherwise. Under the locks only. */
    juce::var getCallableFunction (const juce::Identifier& functionName) const;

    GraphicsObject& getGraphicsObject (const juce::Identifier& functionName, juce::Component* c);

    void parseStyleSheet (const juce::String& code);

    /** Makes the controller draw through a Laf, on the message thread. */
    static void installLafForController (MainController* mc);
    void registerScriptMethods();

    juce::Font globalFont;
    mutable juce::SpinLock fontLock;
    std::vector<GraphicsEntry> graphics;
    juce::String currentStyleSheet;
    juce::String currentStyleSheetFile;
    mutable juce::SpinLock styleSheetTextLock;
    simple_css::StyleSheet::Collection css;
    juce::var functions;
    bool isGlobal = false;
    NamedImageList loadedImages;
    juce::Result lastResult = juce::Result::ok();
    juce::ValueTree additionalProperties;
    std::shared_ptr<StyleSheetPropertyWatchers> propertyWatchers = std::make_shared<StyleSheetPropertyWatchers>();
    std::atomic<bool> functionsRegistered { false };

    /** How many of the counted references are held by local look-and-feels. */
    std::atomic<int> numLocalLookAndFeelReferences { 0 };

    /** A local look-and-feel may let this object go after the controller is gone. */
    juce::WeakReference<MainController> controller;

    /** The engine that ran the script which registered the functions; a compile that ends with
        another engine and no new registration drops them.
    */
    juce::WeakReference<OrvoJavascriptEngine> functionEngine;

    // Cleared under the render lock in the destructor, so that a look-and-feel that finds this
    // object under the read lock finds it whole.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptedLookAndFeel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedLookAndFeel)
};

} // namespace orvo::ScriptingObjects
