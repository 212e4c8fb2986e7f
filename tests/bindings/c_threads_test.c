/* Threads on one engine through the C interface: of overlapping calls one runs and the others
   are refused as misuse, never mixed; each thread's results stay its own; a release asked for
   during a call (from a box callback, or from another thread) waits until that call returns.
   Built also with ThreadSanitizer. Prints each failed check and exits 1 when any failed. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "check.h"
#include "tandrel/tandrel.h"

enum { kCallsPerThread = 400, kMaxThreads = 4 };

static const char* kLoop[] = {"i% << 0",
                              "while\xe2\x80\xb9"
                              "1\xe2\x80\xba (i%<20)",
                              "i%++",
                              "loop\xe2\x80\xb9"
                              "1\xe2\x80\xba"};

/* Threads that run script lines get the stack the header asks for, as a host would give. */
static pthread_attr_t script_stack;

static tandrel_engine* new_engine(const tandrel_platform* platform) {
    tandrel_engine* e = NULL;
    if (tandrel_create(platform, ".", &e) != TANDREL_OK || !e) {
        fprintf(stderr, "cannot create an engine: %s\n", tandrel_failure(NULL));
        exit(1);
    }
    return e;
}

/* What one thread did: its calls that ran with the right result, that were refused because
   another call was under way, and any other outcome. */
typedef struct worker {
    pthread_t thread;
    tandrel_engine* engine;
    int id;
    int ran, refused, wrong;
} worker;

static void* call_again_and_again(void* arg) {
    worker* w = (worker*)arg;
    for (int i = 0; i < kCallsPerThread; ++i) {
        char expr[64], expected[64];
        const char* result = NULL;
        tandrel_status status;
        int right;
        if (i % 2 == 0) {
            snprintf(expr, sizeof expr, "%d+%d", w->id * 100000, i);
            snprintf(expected, sizeof expected, "%d", w->id * 100000 + i);
            status = tandrel_FormatEval(w->engine, expr, &result);
            right = status == TANDREL_OK && strcmp(result, expected) == 0;
        } else {
            tandrel_list lines = {kLoop, 4};
            status = tandrel_Exec(w->engine, &lines, 0);
            right = status == TANDREL_OK && lines.count == 4 && strcmp(lines.items[2], "i%++") == 0;
        }
        if (right)
            ++w->ran;
        else if (status == TANDREL_MISUSE && strstr(tandrel_failure(w->engine), "busy"))
            ++w->refused;
        else
            ++w->wrong;
    }
    return NULL;
}

static void threads_on_one_engine(int count) {
    tandrel_engine* e = new_engine(NULL);
    worker workers[kMaxThreads];
    for (int k = 0; k < count; ++k) {
        workers[k] = (worker){.engine = e, .id = k + 1};
        CHECK(pthread_create(&workers[k].thread, &script_stack, call_again_and_again,
                             &workers[k]) == 0);
    }
    int ran = 0;
    for (int k = 0; k < count; ++k) {
        pthread_join(workers[k].thread, NULL);
        CHECK(workers[k].wrong == 0);
        CHECK(workers[k].ran + workers[k].refused == kCallsPerThread);
        ran += workers[k].ran;
    }
    CHECK(ran > 0);
    tandrel_destroy(e);
}

/* A box callback that releases the engine it belongs to. */
static int release_in_box(void* user, const char* text, const char* title, int style) {
    (void)text;
    (void)title;
    (void)style;
    tandrel_destroy(*(tandrel_engine**)user);
    return 1;
}

static void release_from_a_callback(void) {
    static const char* box_then_endless[] = {
        "\xc6\x92"
        "1\xc2\xa3System.messagebox(\"bye\")\xc6\x92"
        "1\xc2\xa3",
        "while\xe2\x80\xb9"
        "1\xe2\x80\xba (-1)",
        "loop\xe2\x80\xb9"
        "1\xe2\x80\xba"};
    tandrel_engine* e = NULL;
    tandrel_platform platform = {0};
    platform.user = &e;
    platform.message_box = release_in_box;
    /* In a run: the run is interrupted and the engine released when Exec returns. */
    e = new_engine(&platform);
    tandrel_list lines = {box_then_endless, 3};
    CHECK(tandrel_Exec(e, &lines, 0) == TANDREL_FAILURE);
    /* Outside a run: the call ends as usual, and the engine goes with it. */
    e = new_engine(&platform);
    tandrel_value value;
    CHECK(tandrel_Eval2(e,
                        "\xc6\x92"
                        "1\xc2\xa3System.messagebox(\"bye\")\xc6\x92"
                        "1\xc2\xa3",
                        &value) == TANDREL_OK);
}

/* A run on another thread that tells when it has begun: its first line shows a box. */
typedef struct run {
    tandrel_engine* engine;
    tandrel_status status;
    pthread_mutex_t mutex;
    pthread_cond_t begun_changed;
    int begun;
} run;

static int note_begun(void* user, const char* text, const char* title, int style) {
    (void)text;
    (void)title;
    (void)style;
    run* r = (run*)user;
    pthread_mutex_lock(&r->mutex);
    r->begun = 1;
    pthread_cond_signal(&r->begun_changed);
    pthread_mutex_unlock(&r->mutex);
    return 1;
}

static void* run_endless(void* arg) {
    static const char* box_then_endless[] = {
        "\xc6\x92"
        "1\xc2\xa3System.messagebox(\"go\")\xc6\x92"
        "1\xc2\xa3",
        "while\xe2\x80\xb9"
        "1\xe2\x80\xba (-1)",
        "loop\xe2\x80\xb9"
        "1\xe2\x80\xba"};
    run* r = (run*)arg;
    tandrel_list lines = {box_then_endless, 3};
    r->status = tandrel_Exec(r->engine, &lines, 0);
    return NULL;
}

static void release_from_another_thread(void) {
    run r = {.status = TANDREL_OK, .begun = 0};
    pthread_mutex_init(&r.mutex, NULL);
    pthread_cond_init(&r.begun_changed, NULL);
    tandrel_platform platform = {0};
    platform.user = &r;
    platform.message_box = note_begun;
    r.engine = new_engine(&platform);
    pthread_t thread;
    CHECK(pthread_create(&thread, &script_stack, run_endless, &r) == 0);
    pthread_mutex_lock(&r.mutex);
    while (!r.begun) pthread_cond_wait(&r.begun_changed, &r.mutex);
    pthread_mutex_unlock(&r.mutex);
    tandrel_destroy(r.engine);
    pthread_join(thread, NULL);
    CHECK(r.status == TANDREL_FAILURE);
    pthread_cond_destroy(&r.begun_changed);
    pthread_mutex_destroy(&r.mutex);
}

static void* all_tests(void* unused) {
    (void)unused;
    threads_on_one_engine(2);
    threads_on_one_engine(4);
    release_from_a_callback();
    release_from_another_thread();
    return NULL;
}

int main(void) {
    pthread_attr_init(&script_stack);
    pthread_attr_setstacksize(&script_stack, TANDREL_SCRIPT_STACK_BYTES);
    pthread_t thread;
    CHECK(pthread_create(&thread, &script_stack, all_tests, NULL) == 0);
    pthread_join(thread, NULL);
    pthread_attr_destroy(&script_stack);
    if (failures) fprintf(stderr, "%d checks failed\n", failures);
    return failures ? 1 : 0;
}
