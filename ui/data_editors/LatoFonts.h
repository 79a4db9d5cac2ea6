#pragma once

// The look-and-feels and editors reach the built-in Lato typefaces through this header. The
// typefaces themselves live in the foundation, so that the documentation area (which the
// controller uses and which must not reach into the interface) draws markdown with them too.
#include "engine/foundation/graphics/LatoFonts.h"
