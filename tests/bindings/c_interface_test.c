/* Drives engines through the C interface from a program compiled as C: variables, compiled
   lines, expressions, texts and lists by reference, failures and misuse, and a platform of
   callbacks that answers the boxes. Prints each failed check and exits 1 when any failed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "check.h"
#include "tandrel/tandrel.h"

/* Both arguments must be non-null, since strcmp reads them at once. */
#define CHECK_TEXT(actual, expected) CHECK(strcmp((actual), (expected)) == 0)

static tandrel_engine* new_engine(const tandrel_platform* platform) {
    tandrel_engine* e = NULL;
    CHECK(tandrel_create(platform, ".", &e) == TANDREL_OK);
    /* The tests can't go on without an engine, so this ends the program instead of only counting a
       failure. */
    if (!e) exit(1);
    return e;
}

/* What the host's callbacks saw, and how they answer. */
typedef struct recorder {
    /* Holds the first four boxes, each cut to 127 bytes and a terminator; box_count goes on
       counting past them, so a test still notices extra boxes. */
    char boxes[4][128];
    int box_count;
    int answer;
    char printed[128];
    int window;
    /* Null keeps record_box from calling back into the engine; a test sets it to try a nested
       call. */
    tandrel_engine* engine;
    tandrel_status nested_status;
    tandrel_bool interrupted;
} recorder;

static int record_box(void* user, const char* text, const char* title, int style) {
    recorder* r = (recorder*)user;
    if (r->box_count < 4)
        snprintf(r->boxes[r->box_count], sizeof r->boxes[0], "%s|%s|%d", title, text, style);
    ++r->box_count;
    /* Runs while the engine is still inside the call that raised the box. The status is kept for
       the test to check after the outer call returns. */
    if (r->engine) r->nested_status = tandrel_add_var(r->engine, "x$", "\"nested\"");
    return r->answer;
}

static void answer_input(void* user, const char* prompt, const char* title, tandrel_reply* reply) {
    (void)user;
    (void)title;
    /* The name holds a two-byte UTF-8 character, so the answer also tests text beyond ASCII. The
       "?" for other prompts makes a garbled prompt show up in the stored value. */
    tandrel_reply_text(reply, strcmp(prompt, "Name?") == 0 ? "Zo\xc3\xab" : "?");
}

static void note_create(void* user, int window) { ((recorder*)user)->window = window; }

static void note_print(void* user, int window, const char* line) {
    recorder* r = (recorder*)user;
    snprintf(r->printed, sizeof r->printed, "%d:%s", window, line);
}

static void comma_decimals(void* user, tandrel_number_format* format) {
    (void)user;
    format->decimal_separator = ',';
}

/* An engine on the recording callbacks of `r`, whose message boxes answer `answer`. */
static tandrel_engine* recorded_engine(recorder* r, int answer) {
    /* Clears the engine pointer and the counts too, so a test that wants nested calls must set
       r->engine after this function. */
    memset(r, 0, sizeof *r);
    r->answer = answer;
    tandrel_platform p;
    memset(&p, 0, sizeof p);
    /* The callbacks get this pointer back as `user` long after this function returns, so the
       recorder must outlive the engine. */
    p.user = r;
    p.message_box = record_box;
    p.input_box = answer_input;
    p.create_window = note_create;
    p.print_line = note_print;
    p.number_format = comma_decimals;
    return new_engine(&p);
}

static void variables_and_lines(void) {
    recorder r;
    tandrel_engine* e = recorded_engine(&r, 7);
    tandrel_value v;

    CHECK(tandrel_add_var(e, "name$", "\"world\"") == TANDREL_OK);
    /* The literals are split after an escape such as \x92 because a hex escape takes in every hex
       digit that follows: joined to the 1, it would be read as \x921. The lines run in order, the
       box showing the greeting$ stored by the first. */
    const char* lines[] = {
        "greeting$ << \"Hello, \" & name$ & \"!\"",
        "\xc6\x92"
        "1\xc2\xa3System.messagebox(greeting$ \xc3\xa6,\xc3\x98 \"Greeting\" \xc3\xa6,\xc3\x98 "
        "4)\xc6\x92"
        "1\xc2\xa3",
        "n% << 6*7",
        "who$ << \xc6\x92"
        "2\xc2\xa3System.inputbox(\"Name?\")\xc6\x92"
        "2\xc2\xa3",
    };
    tandrel_list list = {lines, 4};
    CHECK(tandrel_Exec(e, &list, 0) == TANDREL_OK);
    CHECK(list.count == 4);
    CHECK(r.box_count == 1);
    /* record_box writes title|text|style. The text is joined from "Hello, ", the stored name$ and
       "!", and reaches the box without its quotes. */
    CHECK_TEXT(r.boxes[0], "Greeting|Hello, world!|4");

    CHECK(tandrel_get_var(e, "n%", &v) == TANDREL_OK);
    CHECK_TEXT(v.text, "42");
    CHECK(tandrel_get_var(e, "who$", &v) == TANDREL_OK);
    CHECK(v.kind == TANDREL_VALUE_TEXT);
    /* The typed answer had no quotes; the stored text has them as part of its value, unlike the
       text a box shows. */
    CHECK_TEXT(v.text, "\"Zo\xc3\xab\"");

    CHECK(tandrel_Eval2(e, "2+3*4", &v) == TANDREL_OK);
    /* Multiplication binds first: 3*4 is 12, and 2 more make 14; working from the left would give
       20. */
    CHECK_TEXT(v.text, "14");
    const char* text = NULL;
    CHECK(tandrel_FormatEval(e, "\"a\" & \"b\"", &text) == TANDREL_OK);
    CHECK_TEXT(text, "ab");
    CHECK(tandrel_GetVersion(e, &text) == TANDREL_OK);
    CHECK_TEXT(text, "0.0.1");
    int16_t type = 0;
    CHECK(tandrel_Tipo(e, "a@", &type) == TANDREL_OK);
    /* The last character "@" marks a boolean, whose TypeCode is 3. */
    CHECK(type == 3);
    tandrel_bool valid = 0;
    CHECK(tandrel_validVar(e, "ok$", &valid) == TANDREL_OK);
    /* True is -1 in this interface, so a test against 1 would fail. */
    CHECK(valid == -1);

    /* Texts and lists by reference. */
    const char* line = "(1+2)*3";
    CHECK(tandrel_Resolve(e, &line, &v) == TANDREL_OK);
    CHECK_TEXT(v.text, "9");
    /* The line is passed by address, so this checks that the caller's pointer still reads the same
       text after the call. */
    CHECK_TEXT(line, "(1+2)*3");
    const char* none[1];
    /* The list starts with a count of 0; the one-element array is there because standard C has no
       arrays of length zero. */
    tandrel_list args = {none, 0};
    int16_t count = 0;
    CHECK(tandrel_get_args(e, "(a \xc3\xa6,\xc3\x98 b)", &args, &count) == TANDREL_OK);
    CHECK(count == 2 && args.count == 2);
    /* A failed check doesn't stop the test, so the items are read only when both are there. */
    if (args.count == 2) {
        CHECK_TEXT(args.items[0], "a");
        CHECK_TEXT(args.items[1], "b");
    }
    tandrel_list empty = {NULL, 0};
    CHECK(tandrel_AClear(e, &empty) == TANDREL_OK);
    /* A cleared list has one empty element, not none. That element is what lets the AAdd below
       succeed, as appending to a list with no elements fails. */
    CHECK(empty.count == 1 && strcmp(empty.items[0], "") == 0);
    CHECK(tandrel_AAdd(e, "next", &empty) == TANDREL_OK);
    CHECK(empty.count == 2 && strcmp(empty.items[1], "next") == 0);

    /* A script window through the window callbacks. */
    CHECK(tandrel_Execute_Form(e, "Form.open()", 1, &v) == TANDREL_OK);
    CHECK(tandrel_Execute_Form(e, "Form.print(\"hi\")", 1, &v) == TANDREL_OK);
    CHECK(r.window == 1);
    /* The leading 1 is the window number given to note_print, the same one note_create recorded on
       opening. */
    CHECK_TEXT(r.printed, "1:hi");

    /* The number format reaches the engine's number reading and formatting. */
    CHECK(tandrel_Execute_Numeric(e, "Numeric.sqr(\"2,25\")", &v) == TANDREL_OK);
    /* The root of 2.25 is 1.5. The comma must work both ways: in reading "2,25" and in writing
       "1,5". */
    CHECK_TEXT(v.text, "1,5");
    tandrel_destroy(e);
}

static void failures_and_misuse(void) {
    recorder r;
    tandrel_engine* e = recorded_engine(&r, 1);

    /* A run-time failure: appending to a list that has no elements. */
    tandrel_list empty = {NULL, 0};
    CHECK(tandrel_AAdd(e, "x", &empty) == TANDREL_FAILURE);
    CHECK(strlen(tandrel_failure(e)) > 0);
    /* The failed call leaves the caller's list as it was. */
    CHECK(empty.count == 0);
    CHECK(tandrel_RunC(e, "/nonexistent/script.wj") == TANDREL_FAILURE);
    CHECK(strlen(tandrel_failure(e)) > 0);
    /* The engine lives on, and a call that works clears the description. */
    const char* text = NULL;
    CHECK(tandrel_GetVersion(e, &text) == TANDREL_OK);
    CHECK_TEXT(tandrel_failure(e), "");

    CHECK(tandrel_add_var(e, NULL, "1") == TANDREL_MISUSE);
    /* The description names the parameter that was null. */
    CHECK(strstr(tandrel_failure(e), "nome") != NULL);
    CHECK(tandrel_Exec(e, NULL, 0) == TANDREL_MISUSE);
    /* With no engine there is nowhere to read a description from, so the status alone is checked. */
    CHECK(tandrel_GetVersion(NULL, &text) == TANDREL_MISUSE);
    /* The drivers' plugins are looked for in an absolute folder only. */
    CHECK(tandrel_set_database_libraries(e, -1, "plugins") == TANDREL_MISUSE);
    CHECK_TEXT(tandrel_failure(e), "not an absolute path of a folder: plugins");
    /* An absolute path isn't enough: the folder must exist as well. The next call shows that NULL
       is accepted. */
    CHECK(tandrel_set_database_libraries(e, -1, "/nonexistent-folder") == TANDREL_MISUSE);
    CHECK(tandrel_set_database_libraries(e, -1, NULL) == TANDREL_OK);

    /* A callback that calls the engine again is refused; the outer call goes on. */
    r.engine = e;
    tandrel_value v;
    CHECK(tandrel_Execute_System(e, "System.messagebox(\"inner\")", &v) == TANDREL_OK);
    CHECK(r.nested_status == TANDREL_MISUSE);
    tandrel_destroy(e);
    tandrel_destroy(NULL);
}

static int interrupt_engine(void* user, const char* text, const char* title, int style) {
    (void)text;
    (void)title;
    (void)style;
    recorder* r = (recorder*)user;
    /* Called from inside the run it is meant to end, so it should report that there was a run to
       interrupt. */
    r->interrupted = tandrel_interrupt(r->engine);
    return 1;
}

/* Host control: step limits, and an interrupt from a callback that ends the run. */
static void run_control(void) {
    recorder r;
    tandrel_engine* e = recorded_engine(&r, 1);
    /* The condition -1 counts as true, so the loop has no end of its own and the limit of 100
       steps must stop it. */
    const char* endless[] = {
        "while\xe2\x80\xb9"
        "1\xe2\x80\xba (-1)",
        "loop\xe2\x80\xb9"
        "1\xe2\x80\xba"};
    tandrel_list lines = {endless, 2};
    CHECK(tandrel_set_limits(e, 100, 0) == TANDREL_OK);
    CHECK(tandrel_Exec(e, &lines, 0) == TANDREL_FAILURE);
    CHECK(strstr(tandrel_failure(e), "step limit") != NULL);
    CHECK(tandrel_set_limits(e, 0, 0) == TANDREL_OK);
    /* Nothing is running here, so the interrupt reports 0; from inside a callback the same call
       reports -1 below. */
    CHECK(tandrel_interrupt(e) == 0);
    tandrel_destroy(e);

    tandrel_platform p;
    memset(&p, 0, sizeof p);
    p.user = &r;
    p.message_box = interrupt_engine;
    e = new_engine(&p);
    /* The handle exists only once the engine is created, and interrupt_engine needs it before the
       first box, so it is set between creation and Exec. */
    r.engine = e;
    const char* boxed[] = {
        "\xc6\x92"
        "1\xc2\xa3System.messagebox(\"stop\")\xc6\x92"
        "1\xc2\xa3",
        "after% << 1"};
    tandrel_list two = {boxed, 2};
    /* The box returns normally with 1, yet the run must end as a failure, with the line after it
       still to come. */
    CHECK(tandrel_Exec(e, &two, 0) == TANDREL_FAILURE);
    CHECK_TEXT(tandrel_failure(e), "interrupted");
    CHECK(r.interrupted == -1);
    tandrel_destroy(e);
}

/* Without a platform, boxes go to the headless backend's log. */
static void headless_default(const char* log_name) {
    tandrel_engine* e = new_engine(NULL);
    tandrel_value v;
    CHECK(tandrel_Execute_System(e, "System.messagebox(\"logged\")", &v) == TANDREL_OK);
    tandrel_destroy(e);
    FILE* log = fopen(log_name, "r");
    CHECK(log != NULL);
    if (!log) return;
    char line[512] = "";
    /* Only the first line is read, so this box must be the first event in the log. */
    CHECK(fgets(line, sizeof line, log) != NULL);
    CHECK(strstr(line, "\"event\":\"msgbox\"") != NULL && strstr(line, "logged") != NULL);
    fclose(log);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: c_interface_test HEADLESS_LOG (the file TANDREL_UI_LOG names)\n");
        /* Wrong usage exits with 2, apart from the 1 of failed checks. */
        return 2;
    }
    /* A log left from an earlier run could supply the first line that headless_default reads. The
       result is ignored, as the file may not exist. */
    remove(argv[1]);
    variables_and_lines();
    failures_and_misuse();
    run_control();
    headless_default(argv[1]);
    if (failures) fprintf(stderr, "%d checks failed\n", failures);
    /* Returns 1 and not the count, since many systems keep only the low 8 bits of an exit status
       and 256 failures would read as success. */
    return failures ? 1 : 0;
}
