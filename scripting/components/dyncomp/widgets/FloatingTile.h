#pragma once

#include "scripting/components/dyncomp/Base.h"

#include <memory>

namespace orvo
{
class FloatingTile;

namespace dyncomp
{

/** The dynamic "FloatingTile": a floating tile built from the tile JSON it is given as its
    value (the factory hands it the data's stored entry for its id first). A value that is not
    an object removes the tile.
*/
class FloatingTile  : public Base
{
public:
    FloatingTile (Data::Ptr d, const juce::ValueTree& node);
    ~FloatingTile() override;

    void updateFromData (const juce::var& newValue) override;
    bool isWrapper() const override                         { return true; }
    void resized() override;
    void lookAndFeelChanged() override;

    orvo::FloatingTile* getTile() const noexcept            { return tile.get(); }

private:
    std::unique_ptr<orvo::FloatingTile> tile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingTile)
};

} // namespace dyncomp
} // namespace orvo
