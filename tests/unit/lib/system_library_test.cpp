// The System library: date and time, message and input boxes, and file deletion.

#include <algorithm>
#include <fstream>

#include "core/text_convert.h"
#include "library_test_support.h"
#include "scratch_folder.h"

namespace tandrel::testing {
namespace {

namespace fs = std::filesystem;

// Passes System calls as script text to engine.Execute_System and compares the value that comes
// back, the complaints, and what the platform object recorded. A test first puts the date, time or
// button answers into the platform, then makes the call, then reads the platform's events. Those
// events pile up across calls, so loops that inspect them clear them for each case. SystemDelete
// reuses the same call() but works on real files in a scratch folder, where the folder's listing
// afterwards is the evidence.
class SystemLibrary : public LibraryTest {
protected:
    Value call(const Text& text) { return engine.Execute_System(text); }
};

TEST_F(SystemLibrary, DateAndTimeAreQuotedPlatformTexts) {
    platform.date = u"22/12/2026";
    platform.time = u"09:05:07";
    // The surrounding quotes belong to the result. The call must match to the letter: an argument,
    // a blank between the parentheses or a capital D each give the quoted error text and a
    // complaint that repeats the call as written.
    checkCases({{u"System.date()", u"\"22/12/2026\"", {}},
                {u"System.time()", u"\"09:05:07\"", {}},
                {u"System.date(1)", u"\"#ERROR#\"", {u"Método não existente: System.date(1)"}},
                {u"System.time( )", u"\"#ERROR#\"", {u"Método não existente: System.time( )"}},
                {u"System.Date()", u"\"#ERROR#\"", {u"Método não existente: System.Date()"}}},
               [&](const Text& text) { return call(text); });
}

struct BoxCase {
    // The call is script text; answer is the button code the platform is told to return, and
    // result is that code as the script sees it.
    Text call;
    int answer;
    Text result;
    UiEvent box;  // the message box shown
};

TEST_F(SystemLibrary, MessageBoxStylesTitlesAndButtonCodes) {
    // The style is worked out before it reaches the platform: 4+32 arrives as 36 and 260+4 as 264,
    // a text gives its leading number ("3 and more" is 3, "abc" is 0), and 2.5 arrives as 2.
    // Without a title the box is called TandrelDLL.
    const BoxCase cases[] = {
        {u"System.messagebox(\"Hi\")", 1, u"1", {"msgbox", u"TandrelDLL", u"Hi", 0, 0, ""}},
        {u"System.messagebox(\"Hi\"" + kSep + u"\"T\")",
         1,
         u"1",
         {"msgbox", u"T", u"Hi", 0, 0, ""}},
        {u"System.messagebox(\"Q?\"" + kSep + u"\"T\"" + kSep + u"4+32)",
         7,
         u"7",
         {"msgbox", u"T", u"Q?", 36, 0, ""}},
        {u"System.messagebox(\"Q?\"" + kSep + u"\"T\"" + kSep + u"\"3 and more\")",
         2,
         u"2",
         {"msgbox", u"T", u"Q?", 3, 0, ""}},
        {u"System.messagebox(\"Q?\"" + kSep + u"\"T\"" + kSep + u"\"abc\")",
         1,
         u"1",
         {"msgbox", u"T", u"Q?", 0, 0, ""}},
        {u"System.messagebox(\"Q?\"" + kSep + u"\"T\"" + kSep + u"2.5)",
         3,
         u"3",
         {"msgbox", u"T", u"Q?", 2, 0, ""}},
        {u"System.messagebox(\"Q?\"" + kSep + u"\"T\"" + kSep + u"260+4)",
         6,
         u"6",
         {"msgbox", u"T", u"Q?", 264, 0, ""}},
    };
    for (const BoxCase& c : cases) {
        // Without clearing, the size check below would also count the boxes of earlier cases.
        platform.events.clear();
        platform.buttonAnswers = {c.answer};
        EXPECT_EQ(u8(call(c.call).textForm()), u8(c.result)) << u8(c.call);
        // ASSERT, because events[0] must not be read when no box was recorded.
        ASSERT_EQ(platform.events.size(), 1u) << u8(c.call);
        EXPECT_EQ(platform.events[0], c.box) << u8(c.call);
    }
}

TEST_F(SystemLibrary, MessageBoxWithoutOrWithTooManyArgumentsOnlyComplains) {
    // Three arguments are the most a message box takes. The result is an unquoted 0, which is none
    // of the button codes answered above.
    const Text four = u"System.messagebox(\"a\"" + kSep + u"\"b\"" + kSep + u"0" + kSep + u"1)";
    checkCases({{four, u"0", {u"Argumentos inválidos: '" + four + u"'"}},
                {u"System.messagebox()", u"0", {u"Argumentos inválidos: 'System.messagebox()'"}}},
               [&](const Text& text) { return call(text); });
}

TEST_F(SystemLibrary, InputBoxQuotesTheTypedText) {
    struct InputCase {
        Text call;
        Text typed;
        Text result;
        Text title;
        Text prompt;
    };
    // An empty title falls back to the same default as a missing one. A quote inside the typed
    // text is not doubled: a"b comes back as "a"b", with just the outer pair added.
    const InputCase cases[] = {
        {u"System.inputbox(\"Name?\")", u"Ana", u"\"Ana\"", u"TandrelDLL", u"Name?"},
        {u"System.inputbox(\"Name?\"" + kSep + u"\"Who\")", u"Ana", u"\"Ana\"", u"Who", u"Name?"},
        {u"System.inputbox(\"Name?\"" + kSep + u"\"\")", u"x", u"\"x\"", u"TandrelDLL", u"Name?"},
        {u"System.inputbox(\"Name?\")", u"", u"\"\"", u"TandrelDLL", u"Name?"},
        {u"System.inputbox(\"Name?\")", u"a\"b", u"\"a\"b\"", u"TandrelDLL", u"Name?"},
    };
    for (const InputCase& c : cases) {
        platform.events.clear();
        platform.inputAnswers = {c.typed};
        EXPECT_EQ(u8(call(c.call).textForm()), u8(c.result)) << u8(c.call);
        ASSERT_EQ(platform.events.size(), 1u);
        EXPECT_EQ(platform.events[0].kind, "inputbox");
        EXPECT_EQ(u8(platform.events[0].title), u8(c.title));
        EXPECT_EQ(u8(platform.events[0].text), u8(c.prompt));
    }
    const Text three = u"System.inputbox(\"a\"" + kSep + u"\"b\"" + kSep + u"\"c\")";
    checkCases({{three, u"", {u"Argumentos inválidos: '" + three + u"'"}},
                {u"System.inputbox()", u"", {u"Argumentos inválidos: 'System.inputbox()'"}}},
               [&](const Text& text) { return call(text); });
    // The empty text form compared above does not tell what kind of value came back, so the kind
    // is checked separately.
    EXPECT_TRUE(call(u"System.inputbox()").isText());
}

class SystemDelete : public SystemLibrary {
protected:
    // Must stay declared before dir, which is a reference into it; members are initialised in the
    // order of their declaration.
    testing::ScratchFolder scratch{"tandrel-delete"};
    const fs::path& dir = scratch.path;

    void SetUp() override {
        // A folder named like a text file, and below a symbolic link to it. Both match *.txt by
        // name but are not ordinary files, so they have to survive every pattern.
        fs::create_directories(dir / "sub.txt");
        for (const char* name : {"a.txt", "b.txt", "ab.txt", ".hidden.txt", "c.log", "a.txt.bak"})
            std::ofstream(dir / name) << "x";
        fs::create_directory_symlink(dir / "sub.txt", dir / "link.txt");
    }

    // The tail is placed inside a quoted script text, so it must not contain a quote itself.
    Value deletePath(const std::string& tail) {
        return call(u"System.delete(\"" + fromPath(dir) + u"/" + fromUtf8(tail) + u"\")");
    }
    // Sorted because directory_iterator promises no order. Hidden names are included, and a dot
    // sorts before the letters, so .hidden.txt comes first in the expected lists.
    std::vector<std::string> remaining() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SystemDelete, StarDeletesEveryOrdinaryVisibleMatch) {
    EXPECT_EQ(u8(deletePath("*.txt").textForm()), "-1");
    // a.txt, b.txt and ab.txt are gone; a.txt.bak stays because the pattern has to match the whole
    // name, not just a part of it.
    EXPECT_EQ(remaining(), (std::vector<std::string>{".hidden.txt", "a.txt.bak", "c.log",
                                                     "link.txt", "sub.txt"}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(SystemDelete, QuestionMarkStandsForExactlyOneCharacter) {
    // a.txt and b.txt match, while ab.txt has one character too many.
    EXPECT_EQ(u8(deletePath("?.txt").textForm()), "-1");
    EXPECT_EQ(remaining(), (std::vector<std::string>{".hidden.txt", "a.txt.bak", "ab.txt", "c.log",
                                                     "link.txt", "sub.txt"}));
}

TEST_F(SystemDelete, NoMatchDeletesNothingAndGivesZero) {
    auto before = remaining();
    // Each tail fails for its own reason: a folder, a link, hidden names, different letter case,
    // the folder itself (empty tail), a missing folder, a file used as a folder, and brackets or
    // shell syntax taken as plain characters. Comparing the listing once after the loop covers
    // them all.
    for (const char* tail : {"*.doc", "sub.txt", "link.txt", ".hidden.txt", ".*", "A.TXT", "",
                             "no-such-dir/*", "a.txt/x", "[ab].txt", "$(touch pwned)"}) {
        EXPECT_EQ(u8(deletePath(tail).textForm()), "0") << tail;
    }
    EXPECT_EQ(remaining(), before);
}

TEST_F(SystemDelete, AnExactNameDeletesThatFileOnly) {
    EXPECT_EQ(u8(deletePath("a.txt").textForm()), "-1");
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_TRUE(fs::exists(dir / "a.txt.bak"));
}

TEST_F(SystemDelete, WildcardsInTheFolderPartAreOrdinaryCharacters) {
    // The folder's name really contains a star. If the folder part were expanded, d? would match
    // both d* and dx and the first call would give -1; taken literally it names no folder and
    // gives 0. The second call then empties d* and must leave dx alone.
    fs::create_directory(dir / "d*");
    std::ofstream(dir / "d*" / "f.txt") << "x";
    fs::create_directory(dir / "dx");
    std::ofstream(dir / "dx" / "f.txt") << "x";
    EXPECT_EQ(u8(deletePath("d?/*.txt").textForm()), "0");
    EXPECT_EQ(u8(deletePath("d*/*.txt").textForm()), "-1");
    EXPECT_FALSE(fs::exists(dir / "d*" / "f.txt"));
    EXPECT_TRUE(fs::exists(dir / "dx" / "f.txt"));
}

TEST_F(SystemDelete, WrongCountsAndUndeletableFiles) {
    checkCases({{u"System.delete()", u"", {u"Argumentos inválidos: 'System.delete()'"}},
                {u"System.delete(\"a\"" + kSep + u"\"b\")",
                 u"",
                 {u"Argumentos inválidos: 'System.delete(\"a\"" + kSep + u"\"b\")'"}}},
               [&](const Text& text) { return call(text); });
    // Files of the kernel's own file system cannot be deleted by anyone.
    if (!fs::is_regular_file("/proc/version")) GTEST_SKIP() << "no /proc/version";
    // The pattern matches version, so the call gets as far as the deletion itself. A match that
    // cannot be deleted is a failure, unlike the plain 0 for no match.
    checkFailures({{u"System.delete(\"/proc/versio?\")", "cannot delete"}},
                  [&](const Text& text) { return call(text); });
}

}  // namespace
}  // namespace tandrel::testing
