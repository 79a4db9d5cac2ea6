#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "ui/multipage/DialogDescription.h"
#include "ui/multipage/State.h"
#include "ui/css/HeaderContentFooter.h"

namespace orvo::multipage
{

/** Shows a multipage dialog or installer described as JSON: a header with title, subtitle and
    total progress, one page at a time, and a footer with Cancel, Previous and Next. It builds
    each page from its record when the page is shown, checks the page before moving on, calls
    the state's "onPageLoad" and "onFinish" callbacks and marks the element in error. Its state
    outlives it; values live there, never in the pages.
*/
class Dialog  : public simple_css::HeaderContentFooter,
                public PathFactory
{
public:
    class PageBase;
    struct PageInfo;
    class ModalPopup;

    Dialog (const juce::var& description, State& state, bool addEmptyPage);
    ~Dialog() override;

    //==============================================================================
    /** Makes the state's style sheet of the layout data this dialog's collection. */
    void loadStyleFromPositionInfo();

    /** Shows the page at the state's page index; false when there is none to show. */
    bool refreshCurrentPage();

    /** Next (checking the page first) or Previous; past the last page finishes. */
    bool navigate (bool forward);

    void setCurrentPage (int index);

    /** Checks the shown page against the global state; "No page" when none is shown. */
    juce::Result checkCurrentPage();

    //==============================================================================
    void setCurrentErrorElement (PageBase* element);
    PageBase* getCurrentErrorElement() const;
    void clearErrorIfCurrent (PageBase* element);

    void logMessage (MessageType type, const juce::String& text);

    /** Shows the record's page over the dialog, with OK and Cancel when asked. */
    void showModalPopup (bool addButtons, juce::ReferenceCountedObjectPtr<PageInfo> info);
    ModalPopup* getModalPopup() const noexcept   { return popup.get(); }

    bool keyPressed (const juce::KeyPress& key) override;

    /** Moves the focus forward through the dialog's focusable, enabled components, depth first. */
    struct TabTraverser  : public juce::ComponentTraverser
    {
        explicit TabTraverser (Dialog& d) : dialog (d) {}

        juce::Component* getDefaultComponent (juce::Component*) override   { return &dialog; }
        juce::Component* getNextComponent (juce::Component* current) override;
        juce::Component* getPreviousComponent (juce::Component*) override   { return nullptr; }
        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

        Dialog& dialog;
    };

    /** Fonts, imported sheets and images of the style sheet, from the state's assets. */
    struct DialogDataProvider  : public simple_css::StyleSheet::Collection::DataProvider
    {
        explicit DialogDataProvider (Dialog& d) : dialog (d) {}

        juce::Font loadFont (const juce::String& fontName, const juce::String& url) override;
        juce::String importStyleSheet (const juce::String& url) override;
        juce::Image loadImage (const juce::String& url) override;

        Dialog& dialog;
    };

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    simple_css::StyleSheet::Collection::DataProvider* createDataProvider() override;

    void setFinishCallback (std::function<void()> f)   { finishCallback = std::move (f); }

    /** Cancel: asks with the close message first when the layout says so, then finishes with false. */
    void cancel();

    /** Called by the state: 2 finishes at once, 3 hands the finish callback over once. */
    void onStateFinished (int kind);

    /** The description as the dialog now stands. */
    juce::var exportAsJSON() const;

    //==============================================================================
    State* getState() const   { return state.get(); }
    juce::UndoManager& getUndoManager() noexcept   { return undoManager; }
    PageBase* getCurrentPage() const noexcept   { return currentPage.get(); }
    int getNumPages() const noexcept   { return pages.size(); }
    PageInfo* getPageInfo (int index) const;

    const PositionInfo& getPositionInfo() const noexcept   { return description.positionInfo; }
    void setPositionInfo (const PositionInfo& newInfo)     { description.positionInfo = newInfo; }
    void setProperties (const juce::var& newProperties)    { description.properties = newProperties; }
    const MarkdownStyleData& getStyleData() const noexcept   { return description.styleData; }

    //==============================================================================
    /** Appends a List page and shows the current page again. */
    void addListPage();

    /** Removes the shown page from the description and the pages; always true. */
    bool removeCurrentPage();

    /** Fills the editor's first page record (a List) with the editor elements. */
    using EditorSetup = std::function<void (PageInfo& editorPage)>;

    /** Opens a property editor for dataToEdit in the side tab of the host that holds this
        dialog: every value the editor writes lands in that object and the shown page is built
        again at once; Apply builds it once more and closes the side tab. Outside such a host
        the dialog only repaints.
    */
    void showEditor (const juce::var& dataToEdit, PageBase* element, const EditorSetup& setup);

    /** The side-tab editor with the project-properties page, on a new empty object. */
    void showProjectPropertiesEditor();

    /** The element the side-tab editor edits; null when none or when the host refused. */
    PageBase* getEditedElement() const;

    /** Asks for one line of text in a modal window; the text on OK, empty on Cancel. */
    juce::String getStringFromModalInput (const juce::String& message, const juce::String& prefilledValue);

    /** The first element, root first and then depth first, whose ID text is the id. */
    static PageBase* findPageBaseForID (juce::Component& root, const juce::String& id);

    /** The first element, in the same order, built from exactly this description object. */
    static PageBase* findPageBaseForInfoObject (juce::Component& root, const juce::var& infoObject);

    /** Visits the value, the entries of an array and an object's Children; true when f did. */
    static bool iterateJSON (const juce::var& v, const std::function<bool (const juce::var&)>& f);

    /** Visits every value of a JSON tree; true when f returned true. */
    static bool iterateAllValues (const juce::var& v, const std::function<bool (const juce::var&)>& f);

    /** An array's entries each followed by a line break; any other value as its text. */
    static juce::String joinVarAsLines (const juce::var& v);

    /** The text split at commas, each part trimmed; empty parts are kept. */
    static juce::var parseCommaList (const juce::String& text);

    /** The names of the global state's values, each followed by a line break. */
    juce::String getStateKeyList() const;
    juce::String getStateResult() const;

    /** Makes the content of a placeholder from its description; null when it has none. */
    using PlaceholderCreator = std::function<juce::Component* (Dialog&, const juce::var& description)>;

    /** The contents a host supplies for placeholders, by content type, searched in order. */
    juce::Array<std::pair<juce::Identifier, PlaceholderCreator>> contentTypes;

    void registerContentType (const juce::Identifier& contentType, PlaceholderCreator f)   { contentTypes.add ({ contentType, std::move (f) }); }

    /** The content the first registered creator of the data's ContentType makes, or null. */
    juce::Component* createCustomContent (const juce::var& data);

    /** Replaces the style data, hands it to the sheets as variables and repaints. */
    void setStyleData (const MarkdownStyleData& newData);

    /** The description of the page, or void outside the page list. */
    juce::var getPageData (int index) const;
    juce::var getProperties() const   { return description.properties; }
    juce::Image getHeaderImage() const   { return headerImage; }
    bool isNavigatingForward() const noexcept   { return navigatingForward; }
    bool isFinishing() const noexcept   { return finishing; }

    juce::TextButton& getNextButton() noexcept     { return nextButton; }
    juce::TextButton& getPrevButton() noexcept     { return prevButton; }
    juce::TextButton& getCancelButton() noexcept   { return cancelButton; }
    double getProgressValue() const noexcept   { return progressValue; }

    /** The font and text colour for an element: the style data's font at its size and its text
        colour inside a dialog, a default font and white elsewhere.
    */
    static std::pair<juce::Font, juce::Colour> getDefaultFont (PageBase& element);

    /** The global state (for an empty id) or one of its values, from the dialog above the
        component; the default outside a dialog or when the value is missing.
    */
    static juce::var getGlobalProperty (juce::Component& c, const juce::Identifier& id, const juce::var& defaultValue = {});

    /** The state's job for the element description's ID, running or finished; null when none. */
    State::Job::Ptr getJobForElement (const juce::var& elementData) const;

    /** The object stored under id in the parent (created when missing); the parent for no id. */
    static juce::var getOrCreateChild (const juce::var& parent, const juce::Identifier& id);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The built-in icons "close", "help", "add", "edit", "stop" and "retry"; others are empty. */
    juce::Path createPath (const juce::String& name) override;

    //==============================================================================
    /** Sends the index of every page shown. */
    LambdaBroadcaster<int> currentPageBroadcaster;

    /** Elements subscribe in their init and repaint on it. */
    LambdaBroadcaster<bool> refreshBroadcaster;

    /** Called by the elements after a user change; empty unless an editor sets it. */
    std::function<void()> valueChangeCallback;

    /** While set, an element whose classes or style change does not restyle the whole dialog. */
    bool restyleSuspended = false;

    static constexpr int finishDelayMs = 600;

private:
    void runFinishingSteps();

    /** The style data's font, size and colours as the sheets' variables --Font, --FontSize,
        --textColour and --headlineColour.
    */
    void setStyleDataVariables();

    DialogDescription description;
    juce::Image headerImage;
    juce::UndoManager undoManager { 30000, 30 };
    bool navigatingForward = true;
    juce::ReferenceCountedArray<PageInfo> pages;
    juce::TextButton cancelButton { "Cancel" }, nextButton { "Next" }, prevButton { "Previous" };
    juce::WeakReference<State> state;
    std::unique_ptr<PageBase> currentPage;
    std::unique_ptr<ModalPopup> popup;
    std::function<void()> finishCallback;
    juce::Component::SafePointer<juce::Component> editedElement;
    juce::String lastPageButtonText { "Finish" };
    bool finishing = false;
    juce::Component::SafePointer<juce::Component> currentErrorElement;
    double progressValue = 0.0;
    juce::ProgressBar totalProgress { progressValue };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Dialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Dialog)
};

} // namespace orvo::multipage
