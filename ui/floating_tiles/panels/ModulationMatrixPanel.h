#pragma once

#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/panels/MatrixViews.h"

namespace orvo
{

/** The panel type "ModulationMatrix": the table of the connections of the instrument's
    global modulation matrix (the first global modulator container), one row per connection.
    Without a container it stays empty.
*/
class ModulationMatrixPanel  : public juce::Component,
                               public FloatingTileContent
{
public:
    ORVO_PANEL_TYPE_ID ("ModulationMatrix")

    using FloatingTileContent::getTitle;
    using FloatingTileContent::setTitle;

    explicit ModulationMatrixPanel (FloatingTile* parentTile);
    ~ModulationMatrixPanel() override;

    /** The table, or none without a container. */
    MatrixContent* getMatrix() const noexcept                   { return matrix.get(); }

    void resized() override;

private:
    std::unique_ptr<MatrixContent> matrix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrixPanel)
};

//==============================================================================
/** The panel type "ModulationMatrixController": the matrix sources as draggers that the user
    drags onto a knob to connect them; the dragger of the selected source lights up.
*/
class ModulationMatrixControlPanel  : public juce::Component,
                                      public FloatingTileContent
{
public:
    ORVO_PANEL_TYPE_ID ("ModulationMatrixController")

    using FloatingTileContent::getTitle;
    using FloatingTileContent::setTitle;

    /** A styled root that holds a controller filling it. */
    class FloatingTileParent  : public juce::Component,
                                public MatrixContent::Parent
    {
    public:
        FloatingTileParent (LambdaBroadcaster<int>& currentSource, const juce::StringArray& sourceNames,
                            MainController* mc = nullptr);
        ~FloatingTileParent() override;

        void resized() override;

        MatrixContent::Controller controller;
    };

    explicit ModulationMatrixControlPanel (FloatingTile* parentTile);
    ~ModulationMatrixControlPanel() override;

    /** A new controller for the target, owned by the caller. */
    juce::Component* createMatrixComponent (const juce::String& targetId);

    /** The index of the selected source; the controller lights its dragger. */
    LambdaBroadcaster<int>& getCurrentSourceBroadcaster() noexcept     { return currentSource; }

    /** The controller the panel shows. */
    FloatingTileParent* getContent() const noexcept                     { return content.get(); }

    void resized() override;

private:
    LambdaBroadcaster<int> currentSource;
    juce::StringArray sourceNames;
    std::unique_ptr<FloatingTileParent> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationMatrixControlPanel)
};

} // namespace orvo
