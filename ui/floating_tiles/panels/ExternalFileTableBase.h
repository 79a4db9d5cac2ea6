#pragma once

#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/MarkdownParser.h"
#include "engine/markdown/MarkdownRenderer.h"
#include "ui/data_editors/OrvoShapeButton.h"
#include "ui/data_editors/PopupLookAndFeel.h"
#include "ui/data_editors/TableHeaderLookAndFeel.h"
#include "ui/floating_tiles/ExpansionPathFactory.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

/** The pictures the pool tables show for an entry: in the drag image and at the end of an
    entry's properties page. Each gives the "Missing" placeholder (width by 150) without data.
*/
struct PoolPreviewImages
{
    /** A waveform thumbnail, 150 pixels high. */
    static juce::Image create (const juce::AudioBuffer<float>* data, int width);

    /** The note rectangles of the sequence, 200 pixels high. */
    static juce::Image create (const juce::MidiFile* data, int width);

    /** A wider image scaled down to the width; a filmstrip (1600 pixels high or more) cut to
        twice its width; anything else at most 500 pixels high.
    */
    static juce::Image create (const juce::Image* data, int width);

    /** The key and velocity rectangles of the map's samples in a frame, 128 pixels high. */
    static juce::Image create (const juce::ValueTree* data, int width);
};

//==============================================================================
/** A panel that lists the entries loaded in one resource pool of the instrument (audio files,
    MIDI files, images or sample maps): the reference, the size and the reference count of each,
    with the pool's statistics above. A right click offers the entry's properties page, its file,
    a reload and loading the whole project folder; rows drag out as pool references.

    The panel follows the pool of the current expansion, or the project's pool without one, and
    holds it only weakly: a pool that goes leaves an empty table. Message thread only.
*/
template <typename DataType>
class ExternalFileTableBase  : public juce::Component,
                               public FloatingTileContent,
                               public juce::TableListBoxModel,
                               public PoolBase::Listener,
                               public juce::DragAndDropContainer,
                               public juce::Button::Listener,
                               public ExpansionHandler::Listener
{
public:
    using PoolType = SharedPoolBase<DataType>;

    enum ColumnId
    {
        FileName = 1,
        Size,
        References,
        numColumns
    };

    /** The context menu's item ids (in the menu's order: 1, 2, 4, 3). */
    enum MenuItemId
    {
        ShowProperties = 1,
        ShowInFileBrowser = 2,
        LoadAllFiles = 3,
        ReloadFile = 4
    };

    static constexpr int statusBarHeight = 32;
    static constexpr int headerHeight = 22;

    /** The pool's own id: "AudioFilePool", "MidiFilePool", "ImagePool" or "SampleMapPool". */
    static juce::Identifier getStaticPanelTypeId()
    {
        static const juce::Identifier id (PoolHelpers::getPoolId (static_cast<const DataType*> (nullptr)));
        return id;
    }

    juce::Identifier getPanelTypeId() const override        { return getStaticPanelTypeId(); }

    explicit ExternalFileTableBase (FloatingTile* parentTile);
    ~ExternalFileTableBase() override;

    /** Leaves the pool it followed and takes the one of the current expansion, or of the
        project when there is none.
    */
    void attachToPool();

    /** The pool shown, or null when there is none (any more). */
    PoolType* getPool() const;

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    void cellClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;

    /** Types the row's reference into the code editor used last, when there is one and the
        reference's file exists.
    */
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& currentlySelectedRows) override;

    /** The context menu of a row. */
    juce::PopupMenu createContextMenu();

    /** Runs a chosen context-menu item for the row; 0 and unknown ids do nothing. */
    void performContextMenuAction (int result, int rowNumber);

    //==============================================================================
    void poolWasChanged() override                              { refreshTable(); }
    void poolEntryAdded() override                              { refreshTable(); }
    void poolEntryRemoved (PooledFileReference) override        { refreshTable(); }

    /** Attaches again; called off the message thread (an installation creates expansions on
        the sample loading thread), it does so on the message thread.
    */
    void expansionLoaded (Expansion*) override;

    void buttonClicked (juce::Button*) override {}

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The strip above the table that holds the statistics and the "Preview" button. */
    juce::Rectangle<int> getStatusBarArea() const;

    juce::TableListBox& getTable() noexcept                    { return table; }
    juce::Button& getPreviewButton() noexcept                  { return previewButton; }
    int getLastSelectedRow() const noexcept                    { return lastSelectedRow; }

    //==============================================================================
    /** An entry's properties page: its file, reference, hash code, metadata and picture. It
        holds the entry weakly and shows an empty page once the entry is gone.
    */
    class PreviewComponent  : public juce::Component
    {
    public:
        using EntryHandle = typename PoolType::PoolEntryHandle;

        explicit PreviewComponent (EntryHandle entryToShow);

        /** The page's markdown text; empty when the entry is gone. */
        static juce::String createMarkdownText (const EntryHandle& entry);

        void paint (juce::Graphics& g) override;

        MarkdownRenderer& getRenderer() noexcept                { return renderer; }

        /** Gives the page's one image link the entry's picture. */
        class TypedImageProvider  : public MarkdownParser::ImageProvider
        {
        public:
            TypedImageProvider (MarkdownParser* parentParser, EntryHandle entryToShow);

            juce::Image getImage (const MarkdownLink& link, float width) override;
            ImageProvider* clone (MarkdownParser* newParser) const override;
            juce::Identifier getId() const override              { return "PoolPreviewImageProvider"; }

        private:
            EntryHandle entry;
        };

    private:
        EntryHandle entry;
        MarkdownRenderer renderer;
    };

    /** The entry's picture at the width; the placeholder without data. */
    static juce::Image createPreviewImage (const typename PoolType::PoolEntryHandle& entry, int width);

    /** The drag image of the rows: the first selected row's picture, else the placeholder. */
    juce::Image createDragImage (const juce::SparseSet<int>& rows);

private:
    class CustomSnapshotTableListBox  : public juce::TableListBox
    {
    public:
        explicit CustomSnapshotTableListBox (ExternalFileTableBase& ownerPanel)
            : owner (ownerPanel) {}

        juce::ScaledImage createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y) override;

    private:
        ExternalFileTableBase& owner;
    };

    void refreshTable();
    ExpansionHandler* getExpansionHandler() const;
    PooledFileReference getReferenceForRow (int rowNumber) const;

    juce::WeakReference<PoolBase> pool;
    PopupLookAndFeel popupLookAndFeel;
    CustomSnapshotTableListBox table { *this };
    PoolTableHelpers::Factory factory;
    OrvoShapeButton previewButton;
    juce::Font font;
    int lastSelectedRow = -1;
    std::unique_ptr<TableHeaderLookAndFeel> headerLookAndFeel;
    juce::WeakReference<MainController> controller;

    // Made here on the message thread: a safe pointer's first one made on the loading thread
    // races with the ones the message thread makes to this component.
    const juce::Component::SafePointer<juce::Component> safeSelf { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalFileTableBase)
};

using AudioFilePoolTable = ExternalFileTableBase<juce::AudioBuffer<float>>;
using MidiFilePoolTable = ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;
using ImagePoolTable = ExternalFileTableBase<juce::Image>;
using SampleMapPoolTable = ExternalFileTableBase<juce::ValueTree>;

extern template class ExternalFileTableBase<juce::AudioBuffer<float>>;
extern template class ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;
extern template class ExternalFileTableBase<juce::Image>;
extern template class ExternalFileTableBase<juce::ValueTree>;

} // namespace orvo
