#pragma once

#include "engine/markdown/MarkdownLink.h"

namespace orvo
{

/** A component that can name the documentation page for what it currently shows, so that a
    documentation viewer can follow it.
*/
class ComponentWithDocumentation
{
public:
    virtual ~ComponentWithDocumentation() = default;

    /** The link of the page, or an empty link when there is none. */
    virtual MarkdownLink getLink() const = 0;
};

} // namespace orvo
