#pragma once

// The data-slot editor base lives with the node editors that derive from it.
#include "lattix/nodes/editors/DataEditorBase.h"
