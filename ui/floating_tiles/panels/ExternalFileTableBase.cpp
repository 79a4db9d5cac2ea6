/*
 * Shows the loaded files of one pool as a table, with previews, a context menu, dragging and
 * insertion into a code editor. attachToPool() binds the panel to the pool for DataType, taken
 * from the current expansion or else from the project, and runs again when another expansion is
 * loaded. Row numbers are indices into that pool's loaded files. The pool is held weakly and
 * reached through getPool(), so without one the table is empty. The PoolPreviewImages overloads
 * draw the data for both the drag image and the properties callout.
 */
#include "ui/floating_tiles/panels/ExternalFileTableBase.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/midi/sequence/OrvoMidiSequence.h"
#include "ui/code_editor/full/FullEditor.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace orvo
{

//==============================================================================
juce::Image PoolPreviewImages::create (const juce::AudioBuffer<float>* data, int width)
{
    // Each channel gets an equal band of the height, and each pixel column a bar from the lowest
    // to the highest sample that falls into it.
    constexpr int height = 150;
    width = juce::jmax (1, width);

    // Catches a buffer without channels too, since the band height below divides by their number.
    if (data == nullptr || data->getNumChannels() == 0 || data->getNumSamples() == 0)
        return PoolHelpers::createMissingImage (width, height);

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white.withAlpha (0.7f));

    const auto numChannels = data->getNumChannels();
    const auto channelHeight = (float) height / (float) numChannels;
    const auto numSamples = data->getNumSamples();

    for (int c = 0; c < numChannels; ++c)
    {
        // Two channels have bands of 75 pixels with their centres at 37.5 and 112.5.
        const auto centre = channelHeight * ((float) c + 0.5f);

        for (int x = 0; x < width; ++x)
        {
            // The product needs 64 bits: 10 million samples times column 255 is beyond the range
            // of an int.
            const auto start = (int) ((juce::int64) numSamples * x / width);
            // A column covers at least one sample, even when the image is wider than the buffer is
            // long. With 100 samples and a width of 256, column 1 would run from 0 to 0 and is
            // widened to 0 to 1.
            const auto end = juce::jmax (start + 1, (int) ((juce::int64) numSamples * (x + 1) / width));
            const auto range = juce::FloatVectorOperations::findMinAndMax (data->getReadPointer (c, start), end - start);
            // The limits keep the bar touching the centre line and inside its band, whatever the
            // sample values. For a mono buffer with a range of -0.5 to 0.25, the top is 75 - 18.75
            // = 56.25 and the bottom 75 + 37.5 = 112.5.
            const auto top = centre - juce::jlimit (0.0f, 1.0f, range.getEnd()) * channelHeight * 0.5f;
            const auto bottom = centre - juce::jlimit (-1.0f, 0.0f, range.getStart()) * channelHeight * 0.5f;
            // A silent column has no height, so the minimum of 1 pixel keeps a visible line.
            g.fillRect ((float) x, top, 1.0f, juce::jmax (1.0f, bottom - top));
        }
    }

    return image;
}

// The file is loaded into a local sequence, which supplies the rectangles for the image's area;
// the pooled file itself is only read.
juce::Image PoolPreviewImages::create (const juce::MidiFile* data, int width)
{
    constexpr int height = 200;
    width = juce::jmax (1, width);

    if (data == nullptr)
        return PoolHelpers::createMissingImage (width, 150);

    OrvoMidiSequence sequence;
    sequence.loadFrom (*data);

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillRectList (sequence.getRectangleList ({ 0.0f, 0.0f, (float) width, (float) height }));
    return image;
}

// The image is shrunk to the width if it is wider, cropped if it is a tall filmstrip, and
// otherwise limited in height only. The result can therefore be narrower than the width asked for.
juce::Image PoolPreviewImages::create (const juce::Image* data, int width)
{
    width = juce::jmax (1, width);

    if (data == nullptr || ! data->isValid())
        return PoolHelpers::createMissingImage (width, 150);

    const auto w = data->getWidth();
    const auto h = data->getHeight();
    // Computed in floating point, as an integer division would turn every portrait format into 0.
    const auto ratio = (double) w / (double) h;

    // An image of 800 x 400 asked for at 256 becomes 256 x 128. The lower limit of 1 keeps very
    // flat images from getting a height of 0.
    if (width < w)
        return data->rescaled (width, juce::jmax (1, (int) (width / ratio)), juce::Graphics::highResamplingQuality);

    // A filmstrip: its first frames, as a square of two widths.
    if (h >= 1600)
        return data->getClippedImage ({ 0, 0, w, juce::jmin (h, 2 * w) }).createCopy();

    // Images up to 500 high keep their size, so small ones aren't enlarged: 100 x 50 stays as it
    // is, while 200 x 1000 becomes 100 x 500.
    const auto h2 = juce::jmin (h, 500);
    return data->rescaled (juce::jmax (1, (int) (ratio * h2)), h2, juce::Graphics::highResamplingQuality);
}

// Draws a sample map as zones, with the 128 keys from left to right and the velocities from bottom
// to top, one pixel for each velocity.
juce::Image PoolPreviewImages::create (const juce::ValueTree* data, int width)
{
    constexpr int height = 128;
    width = juce::jmax (1, width);

    if (data == nullptr || ! data->isValid())
        return PoolHelpers::createMissingImage (width, 150);

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.drawRect (0, 0, width, height, 1);

    for (const auto& sample : *data)
    {
        // A missing property stands for the end of the full range. The upper values are limited
        // from below by the lower ones, so a reversed pair such as 60 and 40 collapses to key 60
        // instead of giving a negative width.
        const auto lowKey = juce::jlimit (0, 127, (int) sample.getProperty ("LoKey", 0));
        const auto highKey = juce::jlimit (lowKey, 127, (int) sample.getProperty ("HiKey", 127));
        const auto lowVelocity = juce::jlimit (0, 127, (int) sample.getProperty ("LoVel", 0));
        const auto highVelocity = juce::jlimit (lowVelocity, 127, (int) sample.getProperty ("HiVel", 127));

        // At a width of 256, keys 60 to 71 with all velocities give x = 120, y = 1, a width of 24
        // and a height of 127.
        const juce::Rectangle<int> area (width * lowKey / 128, 128 - highVelocity,
                                         (highKey - lowKey + 1) * width / 128, (highVelocity - lowVelocity + 1) * 127 / 128);
        // The colour is translucent, so overlapping zones show up brighter.
        g.fillRect (area);
        g.drawRect (area, 1);
    }

    return image;
}

//==============================================================================
template <typename DataType>
ExternalFileTableBase<DataType>::ExternalFileTableBase (FloatingTile* parentTile)
    : FloatingTileContent (parentTile),
      previewButton ("Preview", this, factory),
      font (LatoFonts::getRegular (13.0f)),
      controller (parentTile != nullptr ? parentTile->getMainController() : nullptr)
{
    addAndMakeVisible (previewButton);

    if (auto* handler = getExpansionHandler())
        handler->addListener (this);

    addAndMakeVisible (table);
    // The table asks this object for its rows from here on, so the model has to be set before
    // attachToPool() updates the content.
    table.setModel (this);

    headerLookAndFeel = std::make_unique<TableHeaderLookAndFeel>();
    table.getHeader().setLookAndFeel (headerLookAndFeel.get());
    table.getHeader().setSize (getWidth(), headerHeight);
    table.setHeaderHeight (headerHeight);

    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff808080));
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff3d3d3d));
    table.setOutlineThickness (0);
    // Only the vertical bar is shown; resized() makes the columns add up to the panel's width.
    table.getViewport()->setScrollBarsShown (true, false, true, false);

    auto& header = table.getHeader();
    // The ids matter beyond the header: paintCell() uses the id minus one as the index into the
    // pool's cell texts. The last argument of -1 means no maximum width.
    header.addColumn ("File Name", FileName, 60, 30, -1);
    header.addColumn ("Size", Size, 50, 30, -1);
    header.addColumn ("References", References, 50, 30, -1);

    attachToPool();
}

template <typename DataType>
ExternalFileTableBase<DataType>::~ExternalFileTableBase()
{
    if (auto* handler = getExpansionHandler())
        handler->removeListener (this);

    // The pool may have been deleted before the panel, in which case the weak reference is null
    // and there is nothing to unregister from.
    if (auto* p = pool.get())
        p->removeListener (this);

    // The header keeps a plain pointer to the look and feel, so it is released before the object
    // is deleted.
    table.getHeader().setLookAndFeel (nullptr);
    headerLookAndFeel = nullptr;
}

// Null when there is no controller or it has already been deleted.
template <typename DataType>
ExpansionHandler* ExternalFileTableBase<DataType>::getExpansionHandler() const
{
    auto* mc = controller.get();
    return mc != nullptr ? &mc->getExpansionHandler() : nullptr;
}

template <typename DataType>
void ExternalFileTableBase<DataType>::attachToPool()
{
    // Leaves the old pool first, so after a change of expansion the panel doesn't keep listening
    // to the pool it no longer shows.
    if (auto* p = pool.get())
        p->removeListener (this);

    // Cleared before the search, so that finding no pool leaves an empty table rather than the
    // previous one's files.
    pool = nullptr;

    if (auto* mc = controller.get())
    {
        // An expansion is a file handler like the project's own, so both can supply the pools.
        // Without a current expansion the project's files are shown.
        FileHandlerBase* handler = mc->getExpansionHandler().getCurrentExpansion();

        if (handler == nullptr)
            handler = &mc->getSampleManager().getFileHandler();

        if (auto* p = handler->getPoolCollection().getPoolBase (PoolTypes::getSubDirectoryFor<DataType>()))
        {
            pool = p;
            p->addListener (this);
        }
    }

    // Runs even when no pool was found: the row count is then 0 and the old rows disappear.
    table.updateContent();
}

// The argument isn't used, because attachToPool() asks the handler for the current expansion
// itself.
template <typename DataType>
void ExternalFileTableBase<DataType>::expansionLoaded (Expansion*)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        attachToPool();
        return;
    }

    // On another thread the table can't be touched, so the work is posted. The existing safe
    // pointer is copied into the message instead of making one from this on the calling thread.
    auto safeThis = safeSelf;

    juce::MessageManager::callAsync ([safeThis]
    {
        // If the panel was deleted in the meantime, the pointer is null, the cast gives null and
        // the message does nothing.
        if (auto* t = dynamic_cast<ExternalFileTableBase*> (safeThis.getComponent()))
            t->attachToPool();
    });
}

template <typename DataType>
typename ExternalFileTableBase<DataType>::PoolType* ExternalFileTableBase<DataType>::getPool() const
{
    // The pool is stored by its base type. The cast also gives null when the weak reference is
    // empty, so callers need one check for both cases.
    return dynamic_cast<PoolType*> (pool.get());
}

template <typename DataType>
void ExternalFileTableBase<DataType>::refreshTable()
{
    table.updateContent();
    // Repaints the whole panel and not just the table, since the status bar shows statistics of
    // the pool.
    repaint();
}

template <typename DataType>
PooledFileReference ExternalFileTableBase<DataType>::getReferenceForRow (int rowNumber) const
{
    auto* p = getPool();
    // Without a pool the caller gets a default-constructed reference.
    return p != nullptr ? p->getReferenceForLoadedFile (rowNumber) : PooledFileReference();
}

//==============================================================================
template <typename DataType>
int ExternalFileTableBase<DataType>::getNumRows()
{
    auto* p = getPool();
    return p != nullptr ? p->getNumLoadedFiles() : 0;
}

template <typename DataType>
void ExternalFileTableBase<DataType>::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    // Rows 1, 3, 5 and so on are slightly lighter. The selection is painted afterwards and darkens
    // whichever background is there.
    if (rowNumber % 2 == 1)
        g.fillAll (juce::Colours::white.withAlpha (0.05f));

    if (rowIsSelected)
        g.fillAll (juce::Colour (0x44000000));
}

template <typename DataType>
void ExternalFileTableBase<DataType>::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.setFont (font);

    juce::String text;

    if (auto* p = getPool())
    {
        const auto texts = p->getCellTexts (rowNumber);

        // A cell without a matching text is left blank, for example when the pool returns fewer
        // texts than there are columns. Column id 1 reads texts[0].
        if (juce::isPositiveAndBelow (columnId - 1, texts.size()))
            text = texts[columnId - 1];
    }

    g.drawText (text, 2, 0, juce::jmax (0, width - 4), height, juce::Justification::centredLeft, true);
}

template <typename DataType>
void ExternalFileTableBase<DataType>::cellClicked (int rowNumber, int, const juce::MouseEvent& e)
{
    // Other clicks are left to the table's own selection handling.
    if (! e.mods.isRightButtonDown())
        return;

    auto menu = createContextMenu();
    juce::Component::SafePointer<juce::Component> safeThis (this);
    const auto result = PopupLookAndFeel::showAtComponent (menu, this, false);

    // The menu's loop runs other messages: the panel may have been closed meanwhile.
    if (safeThis == nullptr)
        return;

    performContextMenuAction (result, rowNumber);
}

template <typename DataType>
juce::PopupMenu ExternalFileTableBase<DataType>::createContextMenu()
{
    juce::PopupMenu menu;
    // The menu only points to this look and feel, which is a member of the panel, so the menu must
    // not be shown after the panel is gone.
    menu.setLookAndFeel (&popupLookAndFeel);
    menu.addItem (ShowProperties, "Properties");
    menu.addItem (ShowInFileBrowser, "Show in Explorer");
    menu.addItem (ReloadFile, "Reload File");
    menu.addItem (LoadAllFiles, "Load all " + getStaticPanelTypeId().toString() + " into pool");
    return menu;
}

template <typename DataType>
void ExternalFileTableBase<DataType>::performContextMenuAction (int result, int rowNumber)
{
    // Looked up again because the menu ran other messages: the current expansion, and with it the
    // pool, may have changed since the click.
    auto* p = getPool();

    if (p == nullptr)
        return;

    // May be invalid when the click was on no row. The actions that need a file test for that
    // themselves, while loading all files works without one.
    const auto reference = p->getReferenceForLoadedFile (rowNumber);

    switch (result)
    {
        case ShowProperties:
        {
            if (! juce::isPositiveAndBelow (rowNumber, p->getNumLoadedFiles()))
                return;

            auto preview = std::make_unique<PreviewComponent> (p->getWeakReferenceToItem (reference));
            // A callout without a parent component is placed on the desktop, so the row's area is
            // converted to screen coordinates. The callout box takes over the preview and deletes
            // it when it closes.
            const auto rowArea = table.localAreaToGlobal (table.getRowPosition (rowNumber, true));
            juce::CallOutBox::launchAsynchronously (std::move (preview), rowArea, nullptr);
            break;
        }
        case ShowInFileBrowser:
            // An embedded reference has no file of its own that could be shown.
            if (reference.isValid() && ! reference.isEmbeddedReference())
                reference.getFile().revealToUser();
            break;
        case ReloadFile:
            if (reference.isValid (true))
                p->loadFromReference (reference, PoolType::ForceReloadWeak);
            break;
        case LoadAllFiles:
            p->loadAllFilesFromProjectFolder();
            break;
        // Covers a menu closed without a choice, whose result of 0 belongs to no item.
        default:
            break;
    }
}

// Inserts the file's reference string into the code editor that was active last. Nothing happens
// without such an editor or for an invalid reference.
template <typename DataType>
void ExternalFileTableBase<DataType>::cellDoubleClicked (int rowNumber, int, const juce::MouseEvent&)
{
    auto* p = getPool();

    if (p == nullptr || controller == nullptr || ! juce::isPositiveAndBelow (rowNumber, p->getNumLoadedFiles()))
        return;

    auto* editor = controller->getLastActiveCodeEditor();

    if (editor == nullptr)
        return;

    const auto reference = p->getReferenceForLoadedFile (rowNumber);

    if (! reference.isValid())
        return;

    // The holder may be the full editor itself, a component inside it or one that holds it.
    auto findFullEditor = [] (juce::Component* c) -> mcl::FullEditor*
    {
        // The component itself and its parents are tried first, then its direct children; deeper
        // descendants aren't searched.
        for (auto* parent = c; parent != nullptr; parent = parent->getParentComponent())
            if (auto* fe = dynamic_cast<mcl::FullEditor*> (parent))
                return fe;

        for (auto* child : c->getChildren())
            if (auto* fe = dynamic_cast<mcl::FullEditor*> (child))
                return fe;

        return nullptr;
    };

    if (auto* fe = findFullEditor (editor))
        fe->editor.insert (reference.getReferenceString());
    else if (auto* scriptEditor = dynamic_cast<juce::CodeEditorComponent*> (editor))
        scriptEditor->insertTextAtCaret (reference.getReferenceString());   // the script editor's own kind
}

template <typename DataType>
void ExternalFileTableBase<DataType>::selectedRowsChanged (int lastRowSelectedNow)
{
    lastSelectedRow = lastRowSelectedNow;
}

template <typename DataType>
juce::var ExternalFileTableBase<DataType>::getDragSourceDescription (const juce::SparseSet<int>& currentlySelectedRows)
{
    // Only the first selected row is dragged: with rows 3 and 5 selected, row 3. The void value
    // returned otherwise tells the list box not to start a drag. The index is checked because the
    // pool may hold fewer files than when the selection was made.
    if (currentlySelectedRows.isEmpty() || ! juce::isPositiveAndBelow (currentlySelectedRows[0], getNumRows()))
        return {};

    return getReferenceForRow (currentlySelectedRows[0]).createDragDescription();
}

//==============================================================================
template <typename DataType>
juce::Rectangle<int> ExternalFileTableBase<DataType>::getStatusBarArea() const
{
    auto area = getParentContentBounds();
    // Limited to the height available, so a very low panel gets a smaller or empty bar and paint()
    // can skip it.
    return area.removeFromTop (juce::jmin (statusBarHeight, area.getHeight()));
}

template <typename DataType>
void ExternalFileTableBase<DataType>::paint (juce::Graphics& g)
{
    auto bar = getStatusBarArea();

    if (bar.isEmpty())
        return;

    auto* p = getPool();
    const auto text = p != nullptr ? p->getStatistics() : juce::String();

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (LatoFonts::getBold (14.0f));
    // Inset by 4 pixels on each side, with the sizes kept from going negative in a tiny bar.
    g.drawText (text, bar.getX() + 4, bar.getY() + 4, juce::jmax (0, bar.getWidth() - 8), juce::jmax (0, bar.getHeight() - 8),
                juce::Justification::centredLeft, true);
}

template <typename DataType>
void ExternalFileTableBase<DataType>::resized()
{
    auto area = getParentContentBounds();
    auto bar = area.removeFromTop (juce::jmin (statusBarHeight, area.getHeight()));
    // Takes the same strip as getStatusBarArea(), so the button lies inside the painted bar. What
    // is left of area goes to the table.
    auto inner = bar.reduced (juce::jmin (4, bar.getWidth() / 2), juce::jmin (4, bar.getHeight() / 2));

    previewButton.setBounds (inner.removeFromRight (juce::jmin (28, inner.getWidth())));
    table.setBounds (area);

    auto& header = table.getHeader();
    // The name column takes what the two 50 pixel columns leave: a panel 400 wide gives it 300. It
    // never goes below 30, the minimum it was added with.
    header.setColumnWidth (FileName, juce::jmax (30, getWidth() - 100));
    header.setColumnWidth (Size, 50);
    header.setColumnWidth (References, 50);
}

//==============================================================================
template <typename DataType>
juce::Image ExternalFileTableBase<DataType>::createPreviewImage (const typename PoolType::PoolEntryHandle& entry, int width)
{
    // The type of the pointer selects the overload. Each of them accepts null and answers with the
    // placeholder image, so an entry that has been released needs no check here.
    return PoolPreviewImages::create (entry.getData(), width);
}

template <typename DataType>
juce::Image ExternalFileTableBase<DataType>::createDragImage (const juce::SparseSet<int>& rows)
{
    constexpr int width = 256;
    // An empty selection falls back to the first row, and if that has no valid reference the
    // placeholder is returned.
    const auto row = rows.isEmpty() ? 0 : rows[0];

    if (auto* p = getPool())
    {
        const auto reference = p->getReferenceForLoadedFile (row);

        if (reference.isValid())
        {
            // A weak handle, so making a drag image doesn't keep the file loaded.
            auto entry = p->getWeakReferenceToItem (reference);

            if (entry.getData() != nullptr)
                return createPreviewImage (entry, width);
        }
    }

    return PoolHelpers::createMissingImage (width, 128);
}

template <typename DataType>
juce::ScaledImage ExternalFileTableBase<DataType>::CustomSnapshotTableListBox::createSnapshotOfRows (const juce::SparseSet<int>& rows, int& x, int& y)
{
    x = 256;
    y = 128;
    // The dragged file's preview replaces the list box's default picture of the selected rows. The
    // scale of 1.0 means one image pixel for each logical pixel.
    return juce::ScaledImage (owner.createDragImage (rows), 1.0);
}

//==============================================================================
template <typename DataType>
ExternalFileTableBase<DataType>::PreviewComponent::PreviewComponent (EntryHandle entryToShow)
    : entry (entryToShow),
      renderer (createMarkdownText (entryToShow))
{
    auto style = renderer.getStyleData();
    style.fontSize = 14.0f;
    style.textColour = juce::Colours::white;
    renderer.setStyleData (style);
    // Set before parse(), so the provider is in place when the text's image link is handled.
    renderer.setImageProvider (new TypedImageProvider (&renderer, entry));
    renderer.parse();

    setSize (256, juce::roundToInt (renderer.getHeightForWidth (256.0f)) + 20);
}

template <typename DataType>
juce::String ExternalFileTableBase<DataType>::PreviewComponent::createMarkdownText (const EntryHandle& entry)
{
    // The empty text leaves the callout without content for an entry that no longer exists.
    if (! entry.isValid())
        return {};

    // Two spaces before a line feed are markdown's forced line break; without them the lines would
    // run together into one paragraph.
    const juce::String nl ("  \n");
    const auto reference = entry.getReference();
    juce::String text;

    text << "### File" << nl;
    text << "**File:** " << (reference.isEmbeddedReference() ? juce::String ("Embedded") : reference.getFile().getFullPathName()) << nl;
    text << "**Reference:** `" << reference.getReferenceString() << "`" << nl;
    text << "**Hashcode:** " << juce::String (reference.getHashCode()) << nl;

    const auto metadata = entry.getAdditionalData();

    // Metadata that isn't an object, such as a void value, has no named properties, and the whole
    // section is omitted.
    if (auto* object = metadata.getDynamicObject())
    {
        text << "### Metadata" << nl;

        for (const auto& property : object->getProperties())
            text << "**" << property.name.toString() << "**: " << property.value.toString() << nl;
    }

    text << "### Preview" << nl;
    // The path names no real file. It only makes the renderer ask for an image, and
    // TypedImageProvider::getImage() ignores the link and draws the entry.
    text << "![preview](/images/preview)" << nl;
    return text;
}

template <typename DataType>
void ExternalFileTableBase<DataType>::PreviewComponent::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    renderer.draw (g, { area.getX() + 10.0f, area.getY() + 10.0f,
                        juce::jmax (0.0f, area.getWidth() - 20.0f), juce::jmax (0.0f, area.getHeight() - 20.0f) });
}

template <typename DataType>
ExternalFileTableBase<DataType>::PreviewComponent::TypedImageProvider::TypedImageProvider (MarkdownParser* parentParser, EntryHandle entryToShow)
    : ImageProvider (parentParser),
      entry (entryToShow)
{
}

template <typename DataType>
juce::Image ExternalFileTableBase<DataType>::PreviewComponent::TypedImageProvider::getImage (const MarkdownLink&, float width)
{
    // The entry can be released while the callout is still open, and then no image is returned.
    if (! entry.isValid())
        return {};

    return createPreviewImage (entry, juce::roundToInt (width));
}

template <typename DataType>
MarkdownParser::ImageProvider* ExternalFileTableBase<DataType>::PreviewComponent::TypedImageProvider::clone (MarkdownParser* newParser) const
{
    // The copy refers to the same entry but belongs to the new parser. The caller receives a raw
    // pointer and has to take ownership.
    return new TypedImageProvider (newParser, entry);
}

// The member functions are defined in this .cpp file, so other files can link only against the
// types instantiated here. A further data type needs its own line, a PoolPreviewImages::create()
// overload for its data and a sub-directory in PoolTypes.
template class ExternalFileTableBase<juce::AudioBuffer<float>>;
template class ExternalFileTableBase<SharedFileReference<juce::MidiFile>>;
template class ExternalFileTableBase<juce::Image>;
template class ExternalFileTableBase<juce::ValueTree>;

} // namespace orvo
