#pragma once

namespace orvo
{

/** A component whose height follows its width, as a wrapped text does: the markdown display
    implements it with the height its renderer needs at a width, and a style sheet's flexbox
    item takes that height when the sheet assigns none.
*/
class ComponentWithHeightForWidth
{
public:
    virtual ~ComponentWithHeightForWidth() = default;

    /** The height the content needs when laid out at this width. */
    virtual float getHeightForWidth (float width) = 0;
};

} // namespace orvo
