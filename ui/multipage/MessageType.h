#pragma once

namespace orvo::multipage
{

/** What a log message of a dialog state is about. The values are never combined: 15 is a kind
    of its own, not the union of the four below it.
*/
enum class MessageType : int
{
    Clear = 0,
    ValueChange = 1,
    Navigation = 2,
    ActionEvent = 4,
    NetworkEvent = 8,
    ArchiveExtraction = 15,
    ProgressMessage = 16,
    FileOperation = 32,
    Javascript = 64
};

} // namespace orvo::multipage
