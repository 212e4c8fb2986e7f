// The Database and Recordset libraries: off by default, their switches, and what their calls
// give on an SQLite database in memory.
#include <filesystem>
#include <fstream>
#include <string>

#include "database/drivers.h"
#include "library_test_support.h"
#include "scratch_folder.h"

namespace tandrel::testing {
namespace {

/// A marked call of the compiled form, as the precompiler writes it.
Text marked(const Text& callText) { return u"\u01921\u00A3" + callText + u"\u01921\u00A3"; }

// Runs single calls through EvalFunc on one engine with the libraries switched on, so the
// database, recordset and last error left by one call are there for the next call of the same
// test.
class DatabaseLibrary : public LibraryTest {
protected:
    void SetUp() override { turnOn(); }

    // Replaces the engine's library settings. By default SQLite is the one driver; an empty list
    // still leaves the libraries enabled, but with nothing that can open a connection.
    void turnOn(DatabaseDrivers drivers = {sqliteDriver()}) {
        engine.setDatabaseLibraries({.enabled = true, .drivers = std::move(drivers)});
    }
    /// The text form of one call's result.
    Text call(const Text& callText) { return engine.EvalFunc(marked(callText)).textForm(); }
    /// Runs calls that must succeed without a box.
    void run(std::initializer_list<Text> calls) {
        // Each call is a line of its own, so an earlier result can't stand in for it. -1 is the
        // result for success, and the box check after each call makes a failure name the call that
        // caused it.
        for (const Text& c : calls) {
            EXPECT_EQ(u8(call(c)), "-1") << u8(c);
            expectNoBox(u8(c));
        }
    }
    // An SQLite database in memory lasts only as long as its connection, so each test starts from
    // an empty one and has to create the tables it needs.
    void openMemory() { run({u"Database.open(\"sqlite::memory:\")"}); }
    /// Opens a recordset of one row whose field is `value`, written with SQLite's char() so
    /// that no character of it passes through the script's own texts.
    void openRowHolding(const Text& value) {
        // Lists the code of each 16-bit unit, so "aé" becomes "97, 233" and the statement reads
        // select char(97, 233). SQLite's char() takes whole code points, so `value` must hold only
        // characters that fit one unit.
        std::string codes;
        for (char16_t c : value) codes += (codes.empty() ? "" : ", ") + std::to_string(c);
        EXPECT_EQ(u8(call(u"Recordset.open(\"select char(" + fromUtf8(codes) + u")\")")), "-1");
    }
};

// Off, a call runs nothing and takes the latest result of its line, as it always has.
TEST(DatabaseLibraryOff, CallsRunNothingAndTakeTheLatestResult) {
    // In the second line both calls have number 1 and run from left to right: String.length gives
    // 3, and the Database call that runs nothing takes that 3 as well.
    const struct {
        Text line;
        Text result;
    } cases[] = {
        {marked(u"Database.open(\"sqlite::memory:\")"), u""},
        {marked(u"String.length(\"abc\")") + u" & " + marked(u"Database.open(\"x.db\")"), u"3 & 3"},
        {marked(u"Recordset.field(1)"), u""},
    };
    for (const auto& c : cases) {
        EngineOnPlatform fresh;
        // The driver is there, so it is the switch alone that keeps the calls from running.
        fresh.engine.setDatabaseLibraries({.enabled = false, .drivers = {sqliteDriver()}});
        EXPECT_EQ(u8(fresh.engine.EvalFunc(c.line).textForm()), u8(c.result));
        expectNoBox(fresh.platform);
    }
}

// A line run again takes its prepared calls, which must see the switch as it is now: a loop
// opens the database only in the runs made with the libraries on.
TEST(DatabaseLibraryOff, ALoopRunsTheCallsOnlyWhileTheyAreOn) {
    ScratchFolder dir("database_loop");
    const std::filesystem::path database = dir.path / "book.db";
    const std::filesystem::path script = dir.path / "loop.wccj";
    // Binary mode keeps the \r\n line ends as written on every platform. The stream is a
    // temporary, closed at the end of this statement, so the script is complete on disk before Run
    // reads it.
    std::ofstream(script, std::ios::binary)
        << "declare n%\r\nn = 0\r\nwhile (n < 5)\r\n\tDatabase.open(\"" << database.string()
        << "\")\r\n\tn++\r\nloop\r\n";
    // One engine serves the three runs on purpose: a new one for each run would have no prepared
    // calls from the run before, and a stale switch would go unnoticed.
    EngineOnPlatform fresh;
    for (bool on : {false, true, false}) {
        // SQLite creates the file when it opens the database, so the file's presence after a run
        // tells whether the calls ran. It must be gone before each run, or the third would find
        // the file of the second.
        std::filesystem::remove(database);
        fresh.engine.setDatabaseLibraries({.enabled = on, .drivers = {sqliteDriver()}});
        fresh.engine.Run(fromUtf8(script.string()));
        EXPECT_EQ(std::filesystem::exists(database), on) << on;
    }
    expectNoBox(fresh.platform);
}

TEST(DatabaseLibraryOff, TheSettingsTurnThemOn) {
    // The host passes enabled = false each time, so the user's setting alone makes the difference.
    // Case is ignored in "on"; another word such as "yes", or an empty setting, leaves the
    // libraries off.
    const struct {
        Text setting;
        bool on;
    } cases[] = {{u"on", true}, {u"On", true}, {u"off", false}, {u"", false}, {u"yes", false}};
    for (const auto& c : cases) {
        EngineOnPlatform fresh;
        fresh.platform.settings.emplace_back("Libraries/Database", c.setting);
        fresh.engine.setDatabaseLibraries({.enabled = false, .drivers = {sqliteDriver()}});
        EXPECT_EQ(databaseLibrariesOn(fresh.engine), c.on) << u8(c.setting);
        // Database.isOpen() tells the two states apart without opening anything: 0 is the answer
        // of a library that ran, an empty text the missing latest result of a call that didn't.
        EXPECT_EQ(u8(fresh.engine.EvalFunc(marked(u"Database.isOpen()")).textForm()),
                  c.on ? "0" : "")
            << u8(c.setting);
    }
}

// A host that gives no driver keeps the libraries off whatever the user's settings say.
TEST(DatabaseLibraryOff, TheSettingsLeaveAnEngineWithoutDriversAsItWas) {
    EngineOnPlatform fresh;
    fresh.platform.settings.emplace_back("Libraries/Database", u"on");
    EXPECT_FALSE(databaseLibrariesOn(fresh.engine));
    EXPECT_EQ(u8(fresh.engine.EvalFunc(marked(u"Database.open(\"sqlite::memory:\")")).textForm()),
              "");
    expectNoBox(fresh.platform);
}

TEST_F(DatabaseLibrary, OpeningWithoutADriverIsTheHostsFailure) {
    // Here the host itself enables the libraries, so the missing driver is a failure that ends the
    // call; when only the user's setting asks for them, the libraries stay off and the call is
    // silent.
    turnOn({});
    checkFailures({{u"Database.open(\"sqlite::memory:\")", "no database driver"}},
                  [&](const Text& text) { return call(text); });
}

TEST_F(DatabaseLibrary, ParametersBindAsTheirValues) {
    openMemory();
    // The script's value decides the type bound: a quoted text stays text even when it holds
    // digits, a whole number is an integer, a fraction is real, and an argument left empty is
    // null. 1/4 is evaluated before it is bound, so SQLite gets .25. Quotes and semicolons inside
    // a text remain part of the value and are not read as SQL.
    const struct {
        Text argument;
        Text type;
        Text value;
    } cases[] = {
        {u"\"5\"", u"text", u"5"},
        {u"5", u"integer", u"5"},
        {u"-12", u"integer", u"-12"},
        {u"2.5", u"real", u"2.5"},
        {u"1/4", u"real", u".25"},
        {u"", u"null", u""},
        {u"\"O'Brien; drop table t; --\"", u"text", u"O'Brien; drop table t; --"},
        {u"\"\"", u"text", u""},
    };
    for (const auto& c : cases) {
        // $1 appears twice but is one parameter, so a single argument fills both columns: its type
        // in field 1 and its value in field 2.
        EXPECT_EQ(u8(call(u"Recordset.open(\"select typeof($1), $1\"" + kSep + c.argument + u")")),
                  "-1")
            << u8(c.argument);
        EXPECT_EQ(u8(call(u"Recordset.field(1)")), u8(u"\"" + c.type + u"\"")) << u8(c.argument);
        EXPECT_EQ(u8(call(u"Recordset.field(2)")), u8(u"\"" + c.value + u"\"")) << u8(c.argument);
        expectNoBox(u8(c.argument));
    }
}

TEST_F(DatabaseLibrary, FieldsAreTextsInTheDocumentedForms) {
    openMemory();
    // Reals take the script's number form, without a zero before the point and with at most 15
    // digits. 9007199254740993 is 2^53 + 1, which a double can't hold, so this case fails if whole
    // numbers are ever passed through one. Bytes come out as upper-case hexadecimal digits.
    const struct {
        Text expression;
        Text text;
    } cases[] = {
        {u"null", u""},
        {u"42", u"42"},
        {u"-7", u"-7"},
        {u"9007199254740993", u"9007199254740993"},
        {u"0.5", u".5"},
        {u"1e20", u"1E+20"},
        {u"1.0/3", u".333333333333333"},
        {u"'été'", u"été"},
        {u"x'00ff'", u"00FF"},
        {u"date('2026-12-26')", u"2026-12-26"},
    };
    for (const auto& c : cases) {
        run({u"Recordset.open(\"select " + c.expression + u"\")"});
        EXPECT_EQ(u8(call(u"Recordset.field(1)")), u8(u"\"" + c.text + u"\"")) << u8(c.expression);
        // A null field reads as the same empty text as an empty string would, so isNull is what
        // tells a script that the value is missing.
        EXPECT_EQ(u8(call(u"Recordset.isNull(1)")), c.expression == u"null" ? "-1" : "0");
    }
}

// A field that would be read as more than a text in the line is refused, never run or changed;
// the characters of the markers alone are ordinary characters.
TEST_F(DatabaseLibrary, AFieldIsNeverReadAsPartOfTheScript) {
    openMemory();
    // The refused texts hold a complete marker, an argument separator or a double quote, which
    // would end the literal early: 12" pipe would close it after 12. Signs that form no complete
    // marker, such as £ before a digit or ƒx£ without a number, pass unchanged.
    const struct {
        Text stored;
        bool refused;
    } cases[] = {
        {u"\u01929\u00A3System.messagebox(\"run\")\u01929\u00A3", true},
        {u"\u01929\u00A3System.delete(x)\u01929\u00A3", true},
        {u"\u00AE3\u00A9", true},
        {u"\u00A22\u00A4", true},
        {u"a\u00E6,\u00D8b", true},
        {u"12\" pipe", true},
        {u"\u00A35 and \u0192 alone", false},
        {u"Cola\u00AE and \u00A9 2026", false},
        {u"\u0192x\u00A3", false},
    };
    for (const auto& c : cases) {
        platform.events.clear();
        openRowHolding(c.stored);
        Text got = call(u"Recordset.field(1)");
        // A refusal leaves an empty result and exactly one box. The events were cleared before
        // this case, so a message box run from the stored text would show up in the count.
        if (c.refused) {
            EXPECT_EQ(u8(got), "") << u8(c.stored);
            EXPECT_EQ(platform.boxTexts().size(), 1u) << u8(c.stored);
        } else {
            EXPECT_EQ(u8(got), u8(u"\"" + c.stored + u"\"")) << u8(c.stored);
            expectNoBox(u8(c.stored));
        }
    }
}

// The reason a call failed may quote the database's data: kept for lastError, it reads as a
// text and nothing more.
TEST_F(DatabaseLibrary, TheLastErrorIsOnlyAText) {
    openMemory();
    EXPECT_EQ(u8(call(u"Database.execute(\"select * from nowhere_\u00AE1\u00A9\")")), "0");
    // SQLite's message repeats the table name with its ®1©. Changing ® to ? breaks the marker
    // while the rest stays readable, and © alone can remain.
    EXPECT_EQ(u8(call(u"Database.lastError()")), "\"SQLite: no such table: nowhere_?1\u00A9\"");
}

TEST_F(DatabaseLibrary, RowsAreReadInOrderUntilTheEnd) {
    openMemory();
    // The recordset stands on its first row as soon as it is open, so the first field is read
    // without a call of next.
    run({u"Database.execute(\"create table t(n integer, name text)\")",
         u"Database.execute(\"insert into t values(1, 'a'), (2, 'b')\")",
         u"Recordset.open(\"select n, name as Name from t order by n\")"});
    EXPECT_EQ(u8(call(u"Database.rowsChanged()")), "2");
    EXPECT_EQ(u8(call(u"Recordset.fieldCount()")), "2");
    // fieldName gives the alias in the statement's own spelling, while field finds a column by
    // name whatever the case: "name" and "Name" both reach it.
    EXPECT_EQ(u8(call(u"Recordset.fieldName(2)")), "\"Name\"");
    EXPECT_EQ(u8(call(u"Recordset.eof()")), "0");
    EXPECT_EQ(u8(call(u"Recordset.field(\"name\")")), "\"a\"");
    EXPECT_EQ(u8(call(u"Recordset.next()")), "-1");
    EXPECT_EQ(u8(call(u"Recordset.field(\"Name\")")), "\"b\"");
    // Moving past the last row gives 0 and sets eof; calling next again there gives 0 once more
    // without a box. It is reading a field in that position that counts as a problem.
    EXPECT_EQ(u8(call(u"Recordset.next()")), "0");
    EXPECT_EQ(u8(call(u"Recordset.eof()")), "-1");
    EXPECT_EQ(u8(call(u"Recordset.next()")), "0");
    expectNoBox();
    EXPECT_EQ(u8(call(u"Recordset.field(1)")), "");
    expectBox(u"Database error: the recordset is past its last row");
    EXPECT_EQ(u8(call(u"Recordset.close()")), "-1");
    EXPECT_EQ(u8(call(u"Recordset.close()")), "0");
}

TEST_F(DatabaseLibrary, ProblemsShowTheirBoxAndStayInLastError) {
    // The order of the cases matters, since they share one engine: the first two need that nothing
    // is open yet, and the later ones use the database and recordset opened in between. A call
    // that succeeds empties lastError. With no recordset open, eof answers -1, so a loop that
    // reads until eof ends.
    const struct {
        Text call;
        Text result;
        Text problem;
    } cases[] = {
        {u"Database.execute(\"select 1\")", u"0", u"no database is open"},
        {u"Recordset.eof()", u"-1", u"no recordset is open"},
        {u"Database.open(\"sqlite::memory:\")", u"-1", u""},
        {u"Database.commit()", u"0", u"no transaction is under way"},
        {u"Database.execute(\"selec 1\")", u"0", u"SQLite: near 'selec': syntax error"},
        {u"Database.execute(\"select $1\")", u"0",
         u"the statement uses 1 parameters, given 0 (placeholders are $1, $2, ...)"},
        {u"Database.execute(\"select 1; select 2\")", u"0",
         u"the statement text holds more than one statement"},
        {u"Recordset.open(\"select 1 as a\")", u"-1", u""},
        {u"Recordset.field(\"b\")", u"", u"the recordset has no field named b"},
        {u"Recordset.field(2)", u"", u"the recordset has no field 2 (it has 1)"},
        {u"Recordset.fieldName(0)", u"", u"the recordset has no field 0 (it has 1)"},
        {u"Database.execute(\"select 1" + Text(1, u'\0') + u"; drop table t\")", u"0",
         u"the statement holds the character 0"},
        {u"Recordset.open(\"select $1\"" + kSep + u"\"a" + Text(1, u'\0') + u"b\")", u"0",
         u"a parameter holds the character 0"},
        {u"Database.open(\"postgresql://nowhere/db\")", u"0",
         u"no database driver takes this connection text"},
    };
    for (const auto& c : cases) {
        platform.events.clear();
        EXPECT_EQ(u8(call(c.call)), u8(c.result)) << u8(c.call);
        // lastError returns its reason as a quoted text of the line, so double quotes inside it
        // become single ones: near 'selec' here, near "selec" in the box.
        EXPECT_EQ(u8(call(u"Database.lastError()")), u8(u"\"" + c.problem + u"\"")) << u8(c.call);
        if (c.problem.empty()) {
            expectNoBox(u8(c.call));
        } else {
            // The box keeps the database's own double quotes.
            Text shown = c.problem;
            if (shown.starts_with(u"SQLite")) shown = u"SQLite: near \"selec\": syntax error";
            expectBox(u"Database error: " + shown, kTandrelError, kErrorIcon, u8(c.call));
        }
    }
}

TEST_F(DatabaseLibrary, TransactionsCommitAndRollBack) {
    openMemory();
    // The row with 1 is committed and the row with 2 is rolled back, so the count is 1; a commit
    // or rollback without effect would give 0 or 2.
    run({u"Database.execute(\"create table t(n integer)\")", u"Database.begin()",
         u"Database.execute(\"insert into t values(1)\")", u"Database.commit()",
         u"Database.begin()", u"Database.execute(\"insert into t values(2)\")",
         u"Database.rollback()", u"Recordset.open(\"select count(*) from t\")"});
    EXPECT_EQ(u8(call(u"Recordset.field(1)")), "\"1\"");
    // Closing the database closes its recordset too, so fieldCount then finds none open and shows
    // the box for that.
    EXPECT_EQ(u8(call(u"Database.close()")), "-1");
    EXPECT_EQ(u8(call(u"Database.isOpen()")), "0");
    EXPECT_EQ(u8(call(u"Recordset.fieldCount()")), "");
    expectBox(u"Database error: no recordset is open");
}

// A field becomes a text literal in a line of 16-bit positions: the longest one passes, one
// more character fails.
TEST_F(DatabaseLibrary, AFieldLongerThanATextMayBeFails) {
    openMemory();
    // printf('%.*c', n, 'x') makes a text of n times x. With its two quotes the field has 32764 +
    // 2 = 32766 characters, just the longest line that EvalFunc accepts.
    run({u"Recordset.open(\"select printf('%.*c', 32764, 'x')\")"});
    EXPECT_EQ(call(u"Recordset.field(1)").size(), 32764u + 2);
    // Opening the recordset still succeeds with the longer value; the length is checked when the
    // field is read into the line. The column has no alias, so the failure names it by its
    // expression.
    run({u"Recordset.open(\"select printf('%.*c', 32765, 'x')\")"});
    checkFailures({{u"Recordset.field(1)",
                    "Overflow: the field printf('%.*c', 32765, 'x') holds 32765 characters, more "
                    "than the 32764 a text in a line may hold"}},
                  [&](const Text& text) { return call(text); });
}

// Up to 100 parameters; one more is a wrong count.
TEST_F(DatabaseLibrary, AStatementTakesAHundredParameters) {
    openMemory();
    Text hundred = u"\"select ";
    // Builds "select $1+$2+...+$100" and then appends the numbers 1 to 100 as arguments. Their sum
    // is 5050, so a parameter that is lost or bound as 0 would change the result.
    for (int i = 1; i <= 100; ++i) hundred += (i > 1 ? u"+$" : u"$") + fromUtf8(std::to_string(i));
    hundred += u"\"";
    for (int i = 1; i <= 100; ++i) hundred += kSep + fromUtf8(std::to_string(i));
    run({u"Recordset.open(" + hundred + u")"});
    EXPECT_EQ(u8(call(u"Recordset.field(1)")), "\"5050\"");
    // One more argument is refused by the call's argument count, before the statement's own
    // parameters are compared: the box is the general one for invalid arguments and quotes the
    // whole call, not a database error.
    Text tooMany = u"Recordset.open(" + hundred + kSep + u"101)";
    EXPECT_EQ(u8(call(tooMany)), "0");
    expectBox(u"Argumentos inválidos: '" + tooMany + u"'");
}

}  // namespace
}  // namespace tandrel::testing
