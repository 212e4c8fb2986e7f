// The SQLite driver through the driver interface: binding, kinds, locks, stops and files.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/drivers.h"
#include "failure_of.h"
#include "scratch_folder.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using testing::failureOf;

namespace fs = std::filesystem;
using Kind = DatabaseValue::Kind;

// Runs the SQLite driver against real databases, in memory where one connection is enough and in a
// scratch folder where a test needs a file or two connections. Each call of openFile with the same
// name gives a separate connection to the same file, which is how the lock tests set a holder
// against a writer. All openings share the fixture's `waits`, so a test sets the busy timeout or
// the stop test there. Failures are compared by their text.
class SqliteDriverTest : public ::testing::Test {
protected:
    std::unique_ptr<DatabaseConnection> openFile(const std::string& name = "test.db") {
        return driver->open("sqlite:" + (dir.path / name).string(), waits);
    }

    // Declared first and so destroyed last, after the driver and `waits`.
    testing::ScratchFolder dir{"sqlite_driver"};
    std::shared_ptr<DatabaseDriver> driver = sqliteDriver();
    DatabaseWaits waits;
};

TEST_F(SqliteDriverTest, AcceptsItsOwnConnectionTexts) {
    const struct {
        std::string_view connection;
        bool accepted;
    } cases[] = {
        {"sqlite:/tmp/a.db", true},
        {"sqlite:a=b.db", true},
        {"/tmp/book.db", true},
        {"book.db", true},
        {"/tmp/a=b.db", true},
        {"postgresql://localhost/book", false},
        {"postgres://user@host/book", false},
        {"host=/tmp dbname=book", false},
        {"dbname=book", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(driver->accepts(c.connection), c.accepted) << c.connection;
}

TEST_F(SqliteDriverTest, ParametersAreBoundNeverPasted) {
    auto db = openFile();
    db->execute("create table t(name text)", {});
    // Pasted into the statement, the quote after O would end the literal and the rest would run as
    // SQL, dropping the table.
    const std::vector<DatabaseValue> hostile{DatabaseValue::ofText("O'Brien'; drop table t; --")};
    EXPECT_EQ(db->execute("insert into t values($1)", hostile), 1);
    auto rows = db->query("select name from t", {});
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->field(0).text, hostile[0].text);
    EXPECT_FALSE(rows->next());
    // Asking again past the end must still give false; a bare sqlite3_step would start the
    // statement over and return the row again.
    EXPECT_FALSE(rows->next());
}

TEST_F(SqliteDriverTest, FieldsComeInTheirKinds) {
    auto db = driver->open("sqlite::memory:", waits);
    auto rows = db->query("select null, 42, 2.5, 'été', x'00ff', $1 as p",
                          std::vector{DatabaseValue::ofInteger(-7)});
    // The number and names of the fields are known before the first row is fetched.
    ASSERT_EQ(rows->fieldCount(), 6);
    EXPECT_EQ(rows->fieldName(5), "p");
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->field(0).kind, Kind::null);
    EXPECT_EQ(rows->field(1).integer, 42);
    EXPECT_EQ(rows->field(2).real, 2.5);
    EXPECT_EQ(rows->field(3).text, "été");
    // A blob comes as text, two upper-case hexadecimal digits for each byte: x'00ff' gives "00FF".
    EXPECT_EQ(rows->field(4).text, "00FF");
    EXPECT_EQ(rows->field(5).integer, -7);
    // The six fields are numbered 0 to 5, so 6 is the first index out of range; any failure text
    // will do.
    EXPECT_NE(failureOf([&] { rows->field(6); }), "");
}

TEST_F(SqliteDriverTest, StatementsAndPlaceholdersMustMatch) {
    auto db = driver->open("sqlite::memory:", waits);
    const std::vector one{DatabaseValue::ofText("x")};
    const struct {
        std::string_view statement;
        // How many of the parameters in `one` are passed, 0 or 1. A nameless ? does not count as
        // $1, so "select ?" with one parameter fails just as "select 1" does.
        std::size_t parameters;
        std::string_view failure;
    } cases[] = {
        {"select 1; select 2", 0, "the statement text holds more than one statement"},
        {"select 1; -- a comment", 0, ""},
        {"select $1", 0, "the statement uses 1 parameters, given 0 (placeholders are $1, $2, ...)"},
        {"select 1", 1, "the statement does not use the parameter $1"},
        {"select ?", 1, "the statement does not use the parameter $1"},
        {"   ", 0, "the statement is empty"},
        {"selec 1", 0, "SQLite: near \"selec\": syntax error"},
    };
    for (const auto& c : cases) {
        // An empty expected text means the statement must succeed, as with the trailing comment,
        // which is not a second statement.
        EXPECT_EQ(failureOf([&] { db->query(c.statement, std::span(one).first(c.parameters)); }),
                  c.failure)
            << c.statement;
    }
}

TEST_F(SqliteDriverTest, CountsTheRowsAStatementChanged) {
    auto db = driver->open("sqlite::memory:", waits);
    EXPECT_EQ(db->execute("create table t(n integer)", {}), 0);
    EXPECT_EQ(db->execute("insert into t values(1),(2),(3)", {}), 3);
    // Of the values 1, 2 and 3 only 2 and 3 are above 1, so two rows change.
    EXPECT_EQ(db->execute("update t set n = n + 1 where n > 1", {}), 2);
    EXPECT_EQ(db->execute("update t set n = 0 where n > 100", {}), 0);
    EXPECT_EQ(db->execute("create table u(n integer)", {}), 0);
    // A delete without a where clause still reports its rows; the updates changed values but
    // removed none of the three.
    EXPECT_EQ(db->execute("delete from t", {}), 3);
}

TEST_F(SqliteDriverTest, TransactionsCommitAndRollBack) {
    auto db = openFile();
    db->execute("create table t(n integer)", {});
    EXPECT_EQ(failureOf([&] { db->commit(); }), "no transaction is under way");
    db->begin();
    // The refused begin leaves the first transaction as it was: the insert and commit that follow
    // still work.
    EXPECT_EQ(failureOf([&] { db->begin(); }), "a transaction is already under way");
    db->execute("insert into t values(1)", {});
    db->commit();
    db->begin();
    db->execute("insert into t values(2)", {});
    db->rollback();
    db->begin();
    db->execute("insert into t values(3)", {});
    db.reset();  // an open transaction goes with its connection
    // Only the 1 was committed; a kept 2 or 3 would show up as "1,2" or "1,3". The connection is a
    // temporary that ends with this statement, so the rows must stay usable without it.
    auto rows = openFile()->query("select group_concat(n) from t", {});
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->field(0).text, "1");
}

// A name that SQLite would read as a URI is a file of that name in the current folder.
TEST_F(SqliteDriverTest, ANameLikeAUriIsAFileName) {
    // The current folder belongs to the whole process, so the destructor puts it back even when a
    // check ends the test early.
    struct InFolder {
        explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
        ~InFolder() { fs::current_path(before); }
        // Initialised before the constructor's body runs, so it holds the folder from before the
        // change.
        fs::path before = fs::current_path();
    } inFolder(dir.path);
    driver->open("sqlite:file:book.db?mode=memory", waits)
        ->execute("create table t(n integer)", {});
    // The table went into that file, not into a database in memory.
    EXPECT_GT(fs::file_size(dir.path / "file:book.db?mode=memory"), 0u);
    EXPECT_FALSE(fs::exists(dir.path / "book.db"));
}

TEST_F(SqliteDriverTest, NewDatabaseFilesAreTheOwnersAlone) {
    // The connection closes at once; opening alone is enough to create the file.
    openFile("private.db");
    struct stat status {};
    ASSERT_EQ(::stat((dir.path / "private.db").c_str(), &status), 0);
    // The mask drops the file type and leaves the permission bits: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600);
}

TEST_F(SqliteDriverTest, AMissingFileInAReadOnlyFolderIsNamed) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::create_directory(dir.path / "locked");
    // The folder can be read and entered but not written, so looking for the file works and
    // creating it does not.
    fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const std::string path = (dir.path / "locked" / "book.db").string();
    EXPECT_EQ(failureOf([&] { driver->open(path, waits); }),
              "the database file " + path + " cannot be created: Permission denied");
    // Write permission comes back so that the scratch folder can be cleared away.
    fs::permissions(dir.path / "locked", fs::perms::owner_all);
}

TEST_F(SqliteDriverTest, AFileThatIsNoDatabaseFailsOnOpen) {
    {
        // The inner block closes the stream, so the text is on disk before the driver reads it.
        std::ofstream(dir.path / "text.db")
            << "this is not a database, it is a text of some length";
    }
    // SQLite itself does not read a file until it is first used, so the driver has to touch it
    // during open for the failure to come here and not at the first statement.
    EXPECT_EQ(failureOf([&] { openFile("text.db"); }), "SQLite: file is not a database");
}

TEST_F(SqliteDriverTest, ALockedDatabaseFailsAfterTheBusyTimeout) {
    auto holder = openFile();
    holder->execute("create table t(n integer)", {});
    holder->execute("insert into t values(1)", {});
    holder->begin();
    // This write takes the lock, which the open transaction then holds until the rollback below.
    holder->execute("insert into t values(2)", {});
    waits.busyTimeout = std::chrono::milliseconds(200);
    auto writer = openFile();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { writer->execute("insert into t values(3)", {}); }),
              "the database is locked by another connection (waited 200 ms)");
    // The writer must have waited the full 200 ms; failing at once with the same message would not
    // do.
    EXPECT_GE(std::chrono::steady_clock::now() - start, waits.busyTimeout);
    holder->rollback();
    // The writer's connection survives its failure. It counts one row: 2 was rolled back and 3
    // never got in.
    auto rows = writer->query("select count(*) from t", {});
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->field(0).integer, 1);
}

TEST_F(SqliteDriverTest, TheStopTestEndsALongQuery) {
    std::atomic<int> polls = 0;
    // The first 50 polls let the query go on and the 51st stops it.
    waits.shouldStop = [&] { return ++polls > 50; };
    auto db = driver->open("sqlite::memory:", waits);
    // The recursion has no end, so count(*) never yields a row. Calling query does not run the
    // statement; the work, and so the stop, comes with next.
    auto rows = db->query(
        "with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n",
        {});
    EXPECT_EQ(failureOf([&] { rows->next(); }), "the statement was stopped");
}

TEST_F(SqliteDriverTest, TheStopTestEndsAWaitForALock) {
    auto holder = openFile();
    holder->execute("create table t(n integer)", {});
    holder->begin();
    holder->execute("insert into t values(1)", {});
    // Far longer than the test may take, so an end to the wait can only come from the stop test.
    waits.busyTimeout = std::chrono::hours(1);
    const auto start = std::chrono::steady_clock::now();
    waits.shouldStop = [&] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100);
    };
    auto writer = openFile();
    EXPECT_EQ(failureOf([&] { writer->execute("insert into t values(3)", {}); }),
              "the statement was stopped");
    // A wide margin for slow machines that is still far below the hour of the busy timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace tandrel
