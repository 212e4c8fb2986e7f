#!/usr/bin/env python3
"""A host that runs a Tandrel script through `tandrel --ui client serve` and answers the
script's boxes itself.

usage: host_client.py [--tandrel PATH] SCRIPT.wccj [ANSWER ...]

The script is run with the engine method Run. Every message box and input box it shows comes
to this host as a request from the server ("ui/messageBox", "ui/inputBox"); the host prints it
and answers with the next ANSWER from the command line (a button code for a message box with a
choice, the text for an input box; a box with one button is answered with it), or asks on the terminal when the answers have run out. Window actions
come as "ui/window" notifications and are printed. Ctrl-C cancels the run with
$/cancelRequest. Exit status: 0 when the script ended, 3 after a run-time failure.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

BUTTONS = {1: "OK", 2: "Cancel", 3: "Abort", 4: "Retry", 5: "Ignore", 6: "Yes", 7: "No"}
BUTTON_SETS = [[1], [1, 2], [3, 4, 5], [6, 7, 2], [6, 7], [4, 2]]
RUN_ID = 1


class Host:
    def __init__(self, tandrel, answers):
        self.answers = list(answers)
        self.server = subprocess.Popen([tandrel, "--ui", "client", "serve"],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def send(self, message):
        self.server.stdin.write(json.dumps(message) + "\n")
        self.server.stdin.flush()

    def next_answer(self, question):
        if self.answers:
            answer = self.answers.pop(0)
            print("  answer: " + answer)
            return answer
        return input("  " + question + " ")

    def message_box(self, params):
        style = params["style"]
        buttons = BUTTON_SETS[style % 16] if style % 16 < len(BUTTON_SETS) else [1]
        print("[%s] %s" % (params["title"], params["text"]))
        if len(buttons) == 1:  # nothing to choose: the one button
            return buttons[0]
        choices = ", ".join("%d %s" % (b, BUTTONS[b]) for b in buttons)
        return int(self.next_answer("button (%s)?" % choices))

    def input_box(self, params):
        print("[%s] %s" % (params["title"], params["prompt"]))
        return self.next_answer("text?")

    def answer(self, request):
        """Answers one request of the server with a result or an error."""
        handlers = {"ui/messageBox": self.message_box, "ui/inputBox": self.input_box}
        reply = {"jsonrpc": "2.0", "id": request["id"]}
        handler = handlers.get(request["method"])
        if handler is None:
            reply["error"] = {"code": -32601, "message": "unknown method"}
        else:
            try:
                reply["result"] = handler(request["params"])
            except (ValueError, EOFError) as problem:
                reply["error"] = {"code": -32000, "message": str(problem) or "no answer"}
        self.send(reply)

    def notice(self, notification):
        params = notification.get("params", {})
        if notification["method"] == "ui/window":
            value = ": %s" % params["value"] if "value" in params else ""
            print("[window %d] %s%s" % (params["window"], params["action"], value))
        elif notification["method"] == "ui/defaultAnswer":
            print("  (%s: the box took %s)" % (params["reason"], json.dumps(params["answer"])))

    def run(self, script):
        """Runs `script` and serves the server's requests until the run is answered."""
        self.send({"jsonrpc": "2.0", "id": RUN_ID, "method": "Run", "params": [script]})
        try:
            for line in self.server.stdout:
                message = json.loads(line)
                if "method" in message and "id" in message:
                    self.answer(message)
                elif "method" in message:
                    self.notice(message)
                elif message.get("id") == RUN_ID:
                    return message
        except KeyboardInterrupt:
            self.send({"jsonrpc": "2.0", "method": "$/cancelRequest", "params": {"id": RUN_ID}})
            return self.run_answer()
        raise RuntimeError("the server ended without answering")

    def run_answer(self):
        for line in self.server.stdout:
            message = json.loads(line)
            if "method" not in message and message.get("id") == RUN_ID:
                return message
        raise RuntimeError("the server ended without answering")

    def close(self):
        self.server.stdin.close()
        self.server.wait()


def main():
    parser = argparse.ArgumentParser(description="Run a script, answering its boxes.")
    parser.add_argument("--tandrel", default=shutil.which("tandrel") or "tandrel")
    parser.add_argument("script")
    parser.add_argument("answers", nargs="*")
    args = parser.parse_args()
    host = Host(args.tandrel, args.answers)
    try:
        outcome = host.run(os.path.abspath(args.script))
    finally:
        host.close()
    if "error" in outcome:
        print("failure: " + outcome["error"]["message"])
        return 3
    print("done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
