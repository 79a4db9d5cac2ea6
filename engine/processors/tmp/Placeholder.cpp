// Temporary: keeps the library non-empty until the first real sources land.
namespace orvo { int processorsPlaceholder() { return 1; } }
