/* The C interface of the engine: an opaque engine handle, the public methods with UTF-8 texts,
   and the platform as a table of callbacks. No C++ exception ever leaves these functions. */
#ifndef TANDREL_TANDREL_H
#define TANDREL_TANDREL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Threads. An engine may be called from any thread, one call at a time: a call made while
   another call on the same engine is under way (on another thread, or from inside a platform
   callback) answers TANDREL_MISUSE at once and changes nothing. Threads that share an engine
   take turns with a lock of their own. Each thread has its own results and its own
   tandrel_failure() text on each engine. tandrel_interrupt may be called at any time, from any
   thread. Different engines are independent and may run at the same time on different
   threads; the platform callbacks of an engine are called on the thread of the call under
   way.

   Stack. A call that runs script lines (tandrel_Run, tandrel_RunC, tandrel_Exec, and
   evaluations whose library calls nest) needs up to TANDREL_SCRIPT_STACK_BYTES of stack for
   the deepest nesting the engine allows: make such calls on a thread with at least that much
   (pthread_attr_setstacksize). A smaller stack may overflow, which ends the process. */
#define TANDREL_SCRIPT_STACK_BYTES ((size_t)64 * 1024 * 1024)

/* Every call answers one of these. After TANDREL_FAILURE or TANDREL_MISUSE,
   tandrel_failure() describes what went wrong. */
typedef enum tandrel_status {
    TANDREL_OK = 0,
    /* A run-time failure ended the call; what it changed before stays changed. */
    TANDREL_FAILURE = 1,
    /* The call itself was wrong: a null pointer where a text or list is needed, or a call made
       while another call on the same engine is under way. */
    TANDREL_MISUSE = 2
} tandrel_status;

/* One engine (the MainT object). Made by tandrel_create, released by tandrel_destroy. */
typedef struct tandrel_engine tandrel_engine;

/* Booleans cross the interface as 16-bit numbers: -1 true, 0 false. */
typedef int16_t tandrel_bool;

/* A value: empty, a text or a number. `text` is always set: its text form in UTF-8 ("" for the
   empty value, "12" or "-1" for numbers). */
typedef enum tandrel_value_kind {
    TANDREL_VALUE_EMPTY = 0,
    TANDREL_VALUE_TEXT = 1,
    TANDREL_VALUE_NUMBER = 2
} tandrel_value_kind;

typedef struct tandrel_value {
    tandrel_value_kind kind;
    const char* text;
    double number;
} tandrel_value;

/* A list of UTF-8 texts. A list given by reference is read on entry and, after the call,
   holds the engine's list. */
typedef struct tandrel_list {
    const char* const* items;
    size_t count;
} tandrel_list;

/* Texts, values and lists that the engine hands out stay valid until the same thread's next
   call on the same engine, or the engine's release; copy what must live longer. */

/* Where a callback puts a text it answers (an input box, a setting, the date, a directory). */
typedef struct tandrel_reply tandrel_reply;
/* Sets the answer to the UTF-8 text `text` (copied). A reply left unset answers "". */
void tandrel_reply_text(tandrel_reply* reply, const char* text);

/* How the user's locale writes numbers (see tandrel::NumberFormat). */
typedef struct tandrel_number_format {
    uint16_t decimal_separator;   /* a UTF-16 code unit, such as '.' */
    uint16_t thousands_separator; /* 0 when digits are not grouped */
    tandrel_bool leading_zero;    /* "0.5" (-1) or ".5" (0) */
} tandrel_number_format;

/* The engine's way to the machine. Every callback gets `user` first. A callback left null is
   served by the headless backend: boxes and window actions are written as JSON lines to the
   file named by TANDREL_UI_LOG (standard error when unset) and answered from the file named
   by TANDREL_UI_ANSWERS; settings, clock, number format and directories come from the
   environment as for the tandrel tool. Script windows go to the window callbacks when
   `create_window` is set (each window action left null is then ignored), else to the headless
   backend. Texts given to a callback are valid during the callback only. */
typedef struct tandrel_platform {
    void* user;

    /* Modal message box. `style` sums the button set (0-5), the icon (16, 32, 48, 64) and the
       default button (0, 256, 512). Answers the button code (1 OK, 2 Cancel, 3 Abort,
       4 Retry, 5 Ignore, 6 Yes, 7 No). */
    int (*message_box)(void* user, const char* text, const char* title, int style);
    /* Modal input box with an empty field; answers the typed text ("" on cancel). */
    void (*input_box)(void* user, const char* prompt, const char* title, tandrel_reply* answer);

    /* Script windows, named by their number. A new window is hidden, captioned "Form1", with a
       client area of 4680 x 3195 twips. Sizes are in twips (1/1440 inch). */
    void (*create_window)(void* user, int window);
    void (*show_window)(void* user, int window);
    void (*hide_window)(void* user, int window);
    void (*set_caption)(void* user, int window, const char* caption);
    void (*set_width)(void* user, int window, double twips);
    void (*set_height)(void* user, int window, double twips);
    void (*print_line)(void* user, int window, const char* line);
    void (*add_text_box)(void* user, int window, const char* name, int left, int top);

    /* A per-user setting; answers `fallback` when it is missing. */
    void (*setting)(void* user, const char* application, const char* section, const char* key,
                    const char* fallback, tandrel_reply* answer);
    /* The current date and time of day (with seconds) in the user's formats. */
    void (*current_date)(void* user, tandrel_reply* answer);
    void (*current_time)(void* user, tandrel_reply* answer);
    void (*number_format)(void* user, tandrel_number_format* format);

    /* The application directory, the running executable's file, and a per-user directory for
       intermediate files when the application directory cannot be written to. */
    void (*application_dir)(void* user, tandrel_reply* answer);
    void (*executable_path)(void* user, tandrel_reply* answer);
    void (*user_data_dir)(void* user, tandrel_reply* answer);
} tandrel_platform;

/* Creates an engine on `platform` (copied; null: the headless backend throughout).
   `application_dir` (null: the platform's) replaces the application directory, as for a host
   that is not the tandrel executable. Sets *engine, or null after a failure. */
tandrel_status tandrel_create(const tandrel_platform* platform, const char* application_dir,
                              tandrel_engine** engine);
/* Releases the engine and everything it handed out. Null is allowed. While a call on the
   engine is under way (from inside one of its platform callbacks, or on another thread), the
   run under way is interrupted and the engine is released when that call returns, its
   results with it. The engine must not be used once released. */
void tandrel_destroy(tandrel_engine* engine);
/* The description of the last failure of this thread's calls on this engine (UTF-8), "" when
   its last call succeeded; valid until the thread's next call. For a null engine: why the
   last tandrel_create on this thread failed. */
const char* tandrel_failure(const tandrel_engine* engine);

/* The public methods, in interface order, under their interface names. Results come back
   through the last parameters; a by-reference text or list is read on entry and replaced on
   success. */
tandrel_status tandrel_add_var(tandrel_engine* e, const char* nome, const char* valor);
tandrel_status tandrel_get_var(tandrel_engine* e, const char* nome, tandrel_value* result);
tandrel_status tandrel_set_prp(tandrel_engine* e, const char* nome, const char* valor);
tandrel_status tandrel_get_prp(tandrel_engine* e, const char* nome, tandrel_value* result);
tandrel_status tandrel_Run(tandrel_engine* e, const char* file);
tandrel_status tandrel_RunC(tandrel_engine* e, const char* file);
tandrel_status tandrel_Exec(tandrel_engine* e, tandrel_list* collinha, tandrel_bool inIDE);
tandrel_status tandrel_Eval2(tandrel_engine* e, const char* expr, tandrel_value* result);
tandrel_status tandrel_FormatEval(tandrel_engine* e, const char* expr, const char** result);
tandrel_status tandrel_EvalFunc(tandrel_engine* e, const char* linha, tandrel_value* result);
tandrel_status tandrel_Resolve(tandrel_engine* e, const char** linha, tandrel_value* result);
tandrel_status tandrel_EvalEQ(tandrel_engine* e, const char* expr, tandrel_value* result);
tandrel_status tandrel_Execute_System(tandrel_engine* e, const char* funcaow,
                                      tandrel_value* result);
tandrel_status tandrel_Execute_Numeric(tandrel_engine* e, const char* funcaow,
                                       tandrel_value* result);
tandrel_status tandrel_Execute_String(tandrel_engine* e, const char* funcaow,
                                      tandrel_value* result);
tandrel_status tandrel_Execute_Form(tandrel_engine* e, const char* funcaow, int16_t instance,
                                    tandrel_value* result);
tandrel_status tandrel_Execute_Printer(tandrel_engine* e, const char* funcaow,
                                       tandrel_value* result);
tandrel_status tandrel_EvalProp(tandrel_engine* e, const char* linha, tandrel_value* result);
tandrel_status tandrel_GetDir(tandrel_engine* e, tandrel_value* result);
tandrel_status tandrel_Tipo(tandrel_engine* e, const char* nome, int16_t* result);
tandrel_status tandrel_validVar(tandrel_engine* e, const char* name, tandrel_bool* result);
tandrel_status tandrel_SplitFile(tandrel_engine* e, const char* file, tandrel_list* matriz);
tandrel_status tandrel_showError(tandrel_engine* e, int16_t n, int16_t linha);
tandrel_status tandrel_get_args(tandrel_engine* e, const char* linha, tandrel_list* cArgs,
                                int16_t* result);
tandrel_status tandrel_InStr2(tandrel_engine* e, const char* String1, const char* String2,
                              tandrel_bool* result);
tandrel_status tandrel_PreCompiler(tandrel_engine* e, const char* arq_origem,
                                   const char* arq_destino, tandrel_bool* result);
/* `Start` and `Count` 0 when the caller leaves them out. */
tandrel_status tandrel_Replace2(tandrel_engine* e, const char* expression, const char* Find,
                                const char* ReplaceWith, int16_t Start, int16_t Count,
                                const char** result);
tandrel_status tandrel_Replace3(tandrel_engine* e, const char* expression, const char* what,
                                const char* ReplaceWith, tandrel_value* result);
tandrel_status tandrel_CountChar(tandrel_engine* e, const char** linha, const char** ch,
                                 tandrel_value* result);
tandrel_status tandrel_Join(tandrel_engine* e, const char* arq_origem, const char* arq_destino);
tandrel_status tandrel_AAdd(tandrel_engine* e, const char* elemento, tandrel_list* matriz);
tandrel_status tandrel_AClear(tandrel_engine* e, tandrel_list* matriz);
tandrel_status tandrel_DelCollection(tandrel_engine* e, tandrel_list* col);
tandrel_status tandrel_GetVersion(tandrel_engine* e, const char** result);

/* Host control, not interface methods. tandrel_interrupt ends the run under way (Run, RunC or
   Exec) with the run-time failure "interrupted" at its next check, within milliseconds
   (between lines, or inside a slow line before its next library call); it may be
   called from any thread, from a signal handler and from a platform callback, and answers -1
   when a run was under way, else 0 (doing nothing). */
tandrel_bool tandrel_interrupt(tandrel_engine* e);
/* Bounds every later run of the engine: at most `max_steps` executed lines and `timeout_ms`
   milliseconds of wall time (0: no bound). A run that passes one fails with "step limit: ..."
   or "time limit: ...". */
tandrel_status tandrel_set_limits(tandrel_engine* e, uint64_t max_steps, uint64_t timeout_ms);
/* Makes later precompilations (Run, PreCompiler, Join) write the joined script swap.wccj into
   the existing folder `dir`, in place of the folder chosen from the application directory. A
   host that may run with rights over its own program's folder gives a folder of its own. */
tandrel_status tandrel_set_intermediate_dir(tandrel_engine* e, const char* dir);
/* Gives the engine the drivers of the Database and Recordset libraries, SQLite and PostgreSQL,
   each loaded from its plugin (tandrel-sqlite.so, tandrel-postgresql.so) in the folder
   `plugin_dir`, an absolute path (null: the installed tool's library folder), when a script
   first opens a database of its kind; without the plugin that open is a Database error that
   says the driver is not installed. `enabled` (non-zero) turns the libraries on; with 0 they
   stay off unless the user's setting Database=on in section [Libraries], asked through the
   setting callback, turns them on. Until this is called the libraries are off and that
   setting is not asked. */
tandrel_status tandrel_set_database_libraries(tandrel_engine* e, tandrel_bool enabled,
                                              const char* plugin_dir);

#ifdef __cplusplus
}
#endif

#endif /* TANDREL_TANDREL_H */
