// Running the tool's work on a thread whose stack fits every script, whatever `ulimit -s` says.
#pragma once

#include <functional>

namespace tandrel::cli {

/// Runs `work` on a new thread with a stack of kScriptStackBytes and gives its exit status;
/// an exception it throws comes out here. The calling thread holds every signal back while it
/// waits, so that signals reach the thread that runs the script. When no such thread can be
/// made (the address space is limited, say), `work` does not run: the problem is on standard
/// error and the status is kExitFailure. The calling thread's stack is never a fallback, as a
/// deeply nested script would overflow it.
int onScriptStack(const std::function<int()>& work);

}  // namespace tandrel::cli
