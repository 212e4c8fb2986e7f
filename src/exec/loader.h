// Turning the bytes of a compiled script into its lines, as SplitFile reads a file.
#pragma once

#include <string_view>

#include "tandrel/value.h"

namespace tandrel {

/// Fills `matriz` with the lines of the compiled-script bytes `bytes` exactly as SplitFile
/// does with a file holding them: no bytes leave `matriz` as it was.
void loadScriptLines(std::string_view bytes, LineList& matriz);

}  // namespace tandrel
