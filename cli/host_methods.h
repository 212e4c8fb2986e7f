// The engine's public methods as the host protocol calls them: JSON parameters in, JSON out.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/json.h"
#include "tandrel/engine.h"

namespace tandrel::cli {

/// The method name is not one of the engine's public methods.
struct UnknownMethod : std::runtime_error {
    using std::runtime_error::runtime_error;
};
/// The parameters do not fit the method.
struct BadParams : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Calls `method` on `engine` with positional `params`. Texts are strings, 16-bit integers
/// and booleans numbers (-1 and 0), lists arrays of strings (a by-reference list may be left
/// out or null). The result is the method's result; for methods with by-reference
/// parameters an object with "return" and each by-reference parameter after the call.
/// Throws UnknownMethod, BadParams, or the engine's Failure.
json::Value callMethod(MainT& engine, const std::string& method, const json::Array& params);

/// Calls `method` with named `params`: each member names one of the method's parameters (as
/// rpc.discover lists them). A parameter left out before one given takes the value it takes
/// when left out at the end of positional parameters. Throws as callMethod, and BadParams for
/// a name that is not one of the method's parameters or a required parameter left out.
json::Value callMethodByName(MainT& engine, const std::string& method, json::Object params);

/// The kinds of the method's parameters, in order ("text", "int", "bool", "list"), so that
/// command-line arguments can be converted; empty when there is no such method.
std::vector<std::string> parameterKinds(const std::string& method, bool& known);

}  // namespace tandrel::cli
