#pragma once

#include "engine/modules/sampler/SimpleSampleMapDisplay.h"
#include "engine/modules/sampler/XYZSFZProvider.h"

#include <memory>

namespace orvo
{

/** The SFZ provider's editor: a target that takes one dropped SFZ file (or opens a file
    browser on a click) below the items of the loaded file.
*/
class XYZSFZProvider::Editor  : public juce::Component,
                                public ComplexDataUIBase::EditorBase
{
public:
    /** Takes one ".sfz" file dropped on it; any click opens a file browser. */
    class DropTarget  : public juce::Component,
                        public juce::FileDragAndDropTarget
    {
    public:
        static constexpr const char* text = "Drop SFZ file or right click to open browser";

        void paint (juce::Graphics& g) override;
        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragEnter (const juce::StringArray&, int, int) override    { hover = true; repaint(); }
        void fileDragExit (const juce::StringArray&) override               { hover = false; repaint(); }
        void filesDropped (const juce::StringArray& files, int, int) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override                  { repaint(); }
        void mouseExit (const juce::MouseEvent&) override                   { repaint(); }

        bool isHovered() const noexcept                                     { return hover; }

    private:
        bool hover = false;
        std::unique_ptr<juce::FileChooser> chooser;
    };

    explicit Editor (XYZSFZProvider* p);

    void setComplexDataUIBase (ComplexDataUIBase* newData) override  { display.setComplexDataUIBase (newData); }

    /** Loads the file into the shown buffer as an SFZ reference. */
    void loadFile (const juce::File& f);

    DropTarget& getDropTarget() noexcept                    { return dropTarget; }
    SimpleSampleMapDisplay& getDisplay() noexcept           { return display; }

    void resized() override;

private:
    SimpleSampleMapDisplay display;
    DropTarget dropTarget;
    juce::WeakReference<XYZSampleMapProvider> provider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

} // namespace orvo
