// The plain text FormatEval makes of an expression's value.
#pragma once

#include "tandrel/value.h"

namespace tandrel {

/// `result`, the text form of an expression's value, without its outermost pair of quotes
/// when it begins and ends with one. A lone quote has no text between its quotes: a run-time
/// failure.
Text withoutOuterQuotes(Text result);

}  // namespace tandrel
