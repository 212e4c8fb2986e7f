// The PostgreSQL driver against a real server, which with_postgresql.py starts for this program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "database/drivers.h"
#include "failure_of.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using testing::failureOf;

using Kind = DatabaseValue::Kind;
using std::chrono::milliseconds;

// An unset variable and an empty one give the same empty string, so the fixture below has just one
// case to test for.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

/// A value's kind and its text, for tables: "null", "integer 42", "real 0.5", "text abc".
std::string describe(const DatabaseValue& value) {
    // The tests compare whole strings, so a value of the right text but the wrong kind fails as
    // well: integer 42 and text 42 give "integer 42" and "text 42".
    switch (value.kind) {
        case Kind::null: return "null";
        case Kind::integer: return "integer " + std::to_string(value.integer);
        case Kind::real: {
            std::ostringstream out;
            // Seventeen significant digits tell any two doubles apart. The double nearest to 0.1
            // therefore prints as 0.10000000000000001, while 0.25, which is exact in binary, stays
            // 0.25.
            out.precision(17);
            out << "real " << value.real;
            return out.str();
        }
        case Kind::text: return "text " + value.text;
    }
    return "?";
}

// GoogleTest builds a new fixture for each test, so a change to `waits` ends with the test that
// made it. What a test creates on the server lasts longer, unless it is a temporary table, which
// goes with its connection.
class PostgresqlServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so without a server no test tries
        // to connect.
        if (uri.empty()) GTEST_SKIP() << "run through with_postgresql.py, which starts a server";
    }

    // The connection gets the fixture's own `waits`. TheStopTestCancelsALongStatement changes them
    // after opening and expects the open connection to follow.
    std::unique_ptr<DatabaseConnection> open() { return driver->open(uri, waits); }

    /// The one field of the one row `statement` gives.
    DatabaseValue single(DatabaseConnection& db, std::string_view statement,
                         const std::vector<DatabaseValue>& parameters = {}) {
        // The field is read before the second next(), because field() fails with "no row is
        // current" once the rows have ended. The checks are EXPECT and not ASSERT, since ASSERT
        // returns without a value and this method must return one.
        auto rows = db.query(statement, parameters);
        EXPECT_TRUE(rows->next()) << statement;
        DatabaseValue value = rows->field(0);
        EXPECT_FALSE(rows->next()) << statement;
        return value;
    }

    const std::string uri = environment("TANDREL_TEST_POSTGRESQL_URI");
    const std::string keyValues = environment("TANDREL_TEST_POSTGRESQL_KEY_VALUES");
    const std::string password = environment("TANDREL_TEST_POSTGRESQL_PASSWORD");
    std::shared_ptr<DatabaseDriver> driver = postgresqlDriver();
    DatabaseWaits waits;
};

TEST_F(PostgresqlServerTest, FieldsComeInTheKindsOfTheirTypes) {
    auto db = open();
    // The first text is pasted after SELECT, the second is what describe() makes of the field.
    // 0.1::float4 is expected as the double nearest to 0.1, not as the widened float, which would
    // print as 0.10000000149011612. Numerics stay text, which keeps the final zero of 12.50 and
    // digits no double can hold. Infinity and NaN come as text too, true as -1, and bytea as
    // upper-case hexadecimal without the \x.
    const struct {
        std::string_view expression;
        std::string_view value;
    } cases[] = {
        {"NULL", "null"},
        {"NULL::integer", "null"},
        {"42::smallint", "integer 42"},
        {"'-2147483648'::integer", "integer -2147483648"},
        {"9223372036854775807::bigint", "integer 9223372036854775807"},
        {"12345::oid", "integer 12345"},
        {"0.1::float8", "real 0.10000000000000001"},
        {"0.1::float4", "real 0.10000000000000001"},
        {"1e300::float8", "real 1.0000000000000001e+300"},
        {"'Infinity'::float8", "text Infinity"},
        {"'NaN'::float4", "text NaN"},
        {"12.50::numeric", "text 12.50"},
        {"123456789012345678901234567890.5::numeric", "text 123456789012345678901234567890.5"},
        {"true", "integer -1"},
        {"false", "integer 0"},
        {"'été'::text", "text été"},
        {"''::text", "text "},
        {"'\\x00ff7f'::bytea", "text 00FF7F"},
        {"'2024-02-03'::date", "text 2024-02-03"},
        {"'2024-02-03 04:05:06.5'::timestamp", "text 2024-02-03 04:05:06.5"},
        {"'13:14:15'::time", "text 13:14:15"},
        {"'{1,2}'::int[]", "text {1,2}"},
        {"'a1b2c3d4-0000-4000-8000-000000000001'::uuid",
         "text a1b2c3d4-0000-4000-8000-000000000001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(single(*db, "SELECT " + std::string(c.expression))), c.value)
            << c.expression;
    }
}

TEST_F(PostgresqlServerTest, ParametersAreBoundNeverPasted) {
    auto db = open();
    db->execute("CREATE TEMPORARY TABLE t(name text, n integer, x float8)", {});
    // Pasted between quotes, this name would end its literal at the apostrophe and drop the table.
    // Bound as a parameter it is plain data, and it must come back below character for character.
    const std::vector<DatabaseValue> row{DatabaseValue::ofText("O'Brien'; DROP TABLE t; --"),
                                         DatabaseValue::ofInteger(-7), DatabaseValue::ofReal(0.25)};
    EXPECT_EQ(db->execute("INSERT INTO t VALUES ($1, $2, $3)", row), 1);
    // A value that looks like a placeholder stays text, and a text bound for the float8 column is
    // read by the server as a number: "1e3" comes back as real 1000.
    EXPECT_EQ(db->execute("INSERT INTO t VALUES ($1, $2, $3)",
                          std::vector{DatabaseValue::ofText("$1"), DatabaseValue::null(),
                                      DatabaseValue::ofText("1e3")}),
              1);
    // Ordering by x fixes which row comes first: 0.25 before 1000.
    auto rows = db->query("SELECT name, n, x FROM t ORDER BY x", {});
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(describe(rows->field(0)), "text O'Brien'; DROP TABLE t; --");
    EXPECT_EQ(describe(rows->field(1)), "integer -7");
    EXPECT_EQ(describe(rows->field(2)), "real 0.25");
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(describe(rows->field(0)), "text $1");
    EXPECT_EQ(describe(rows->field(1)), "null");
    EXPECT_EQ(describe(rows->field(2)), "real 1000");
    EXPECT_FALSE(rows->next());
    EXPECT_FALSE(rows->next());
    EXPECT_EQ(failureOf([&] { rows->field(0); }), "no row is current");
    // No row is current here either, yet the failure names the field: a field number out of range
    // is reported ahead of the missing row.
    EXPECT_EQ(failureOf([&] { rows->field(3); }), "no field 3");
    // Field names belong to the result and not to a row, so they can still be asked for after the
    // last row.
    EXPECT_EQ(rows->fieldName(2), "x");
}

TEST_F(PostgresqlServerTest, StatementFailuresAreTheServersWords) {
    auto db = open();
    // The table's `parameters` says how much of this vector a statement gets: first(0) binds
    // nothing, first(1) binds "x".
    const std::vector one{DatabaseValue::ofText("x")};
    const struct {
        std::string_view statement;
        std::size_t parameters;
        std::string_view failure;
    } cases[] = {
        {"SELECT 1; SELECT 2", 0,
         "PostgreSQL: cannot insert multiple commands into a prepared statement"},
        {"SELECT $1", 0,
         "PostgreSQL: bind message supplies 0 parameters, but prepared statement \"\" requires 1"},
        {"   ", 0, "the statement is empty"},
        {"SELEC 1", 0, "PostgreSQL: syntax error at or near \"SELEC\""},
        {"SELECT * FROM missing_table", 0, "PostgreSQL: relation \"missing_table\" does not exist"},
        {"SELECT $1::integer", 1, "PostgreSQL: invalid input syntax for type integer: \"x\""},
    };
    for (const auto& c : cases) {
        // The failure must come from query() itself, as no row is asked for here.
        EXPECT_EQ(failureOf([&] { db->query(c.statement, std::span(one).first(c.parameters)); }),
                  c.failure)
            << c.statement;
    }
    // After six failed statements the same connection must still answer.
    EXPECT_EQ(describe(single(*db, "SELECT 1")), "integer 1");
}

TEST_F(PostgresqlServerTest, CountsTheRowsAStatementChanged) {
    auto db = open();
    // The statements run in this order on one table, and the counts depend on it. The rows 1, 2, 3
    // become 1, 3, 4 by the first UPDATE, which changes two; the INSERT with RETURNING adds a
    // fourth, and DELETE removes all four. SELECT and CREATE TABLE AS count 0 although they yield
    // or copy rows.
    const struct {
        std::string_view statement;
        std::int64_t changed;
    } cases[] = {
        {"CREATE TEMPORARY TABLE t(n integer)", 0},
        {"INSERT INTO t VALUES (1), (2), (3)", 3},
        {"UPDATE t SET n = n + 1 WHERE n > 1", 2},
        {"UPDATE t SET n = 0 WHERE n > 100", 0},
        {"SELECT * FROM t", 0},
        {"INSERT INTO t VALUES (4) RETURNING n", 1},
        {"CREATE TEMPORARY TABLE u AS SELECT * FROM t", 0},
        {"DELETE FROM t", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(db->execute(c.statement, {}), c.changed) << c.statement;
}

TEST_F(PostgresqlServerTest, TransactionsCommitAndRollBack) {
    auto db = open();
    db->execute("DROP TABLE IF EXISTS kept", {});
    // The table is not temporary, because the last check reads it through a second connection.
    // That is also why one left by an earlier run is dropped first.
    db->execute("CREATE TABLE kept(n integer)", {});
    EXPECT_EQ(failureOf([&] { db->commit(); }), "no transaction is under way");
    EXPECT_EQ(failureOf([&] { db->rollback(); }), "no transaction is under way");
    db->begin();
    EXPECT_EQ(failureOf([&] { db->begin(); }), "a transaction is already under way");
    db->execute("INSERT INTO kept VALUES (1)", {});
    db->commit();
    db->begin();
    db->execute("INSERT INTO kept VALUES (2)", {});
    db->rollback();
    // A transaction in which a statement failed is rolled back, and COMMIT says so.
    db->begin();
    db->execute("INSERT INTO kept VALUES (3)", {});
    // The division by zero puts the transaction into its failed state; only that it fails matters
    // here, not the wording.
    EXPECT_NE(failureOf([&] { db->execute("SELECT 1/0", {}); }), "");
    EXPECT_EQ(failureOf([&] { db->commit(); }),
              "PostgreSQL: the transaction was rolled back, because a statement in it had failed");
    // This begin() succeeds only if the failed commit above has left no transaction under way.
    db->begin();
    db->execute("INSERT INTO kept VALUES (4)", {});
    db.reset();  // an open transaction goes with its connection
    // Of the four values only 1 was committed: 2 was rolled back, 3 was lost with the failed
    // statement and 4 with the closed connection.
    EXPECT_EQ(describe(single(*open(), "SELECT string_agg(n::text, ',') FROM kept")), "text 1");
}

TEST_F(PostgresqlServerTest, RowsOutliveLaterStatementsAndTheConnection) {
    auto db = open();
    auto rows = db->query("SELECT generate_series(1, 3) AS n", {});
    db->execute("SELECT 1", {});
    db.reset();
    // The connection is gone by now, so these rows must come from what the result itself holds.
    std::vector<std::string> seen;
    while (rows->next()) seen.push_back(describe(rows->field(0)));
    EXPECT_EQ(seen, (std::vector<std::string>{"integer 1", "integer 2", "integer 3"}));
}

TEST_F(PostgresqlServerTest, KeyValueTextsOpenTheSameDatabase) {
    auto db = driver->open(keyValues, waits);
    EXPECT_EQ(describe(single(*db, "SELECT current_user::text")), "text tandrel_test");
}

TEST_F(PostgresqlServerTest, AWrongPasswordIsNamedAndNeverShown) {
    const std::string wrong = "Wr0ng" + password;
    // In the URI the password is cut out and the wrong one put in its place, with the text after
    // it kept. In the key-value text everything from the password on is replaced, so the password
    // has to come last there. Both texts must contain it.
    for (const std::string& connection : {uri.substr(0, uri.find(password)) + wrong +
                                              uri.substr(uri.find(password) + password.size()),
                                          keyValues.substr(0, keyValues.find(password)) + wrong}) {
        std::string failure = failureOf([&] { driver->open(connection, waits); });
        EXPECT_NE(failure.find("PostgreSQL: cannot connect: "), std::string::npos) << failure;
        EXPECT_NE(failure.find("password authentication failed for user \"tandrel_test\""),
                  std::string::npos)
            << failure;
        EXPECT_EQ(failure.find(wrong), std::string::npos) << failure;
        EXPECT_EQ(failure.find(password), std::string::npos) << failure;
    }
}

TEST_F(PostgresqlServerTest, TheStopTestCancelsALongStatement) {
    auto db = open();
    int polls = 0;
    // The first ten polls answer false and the eleventh true, so the stop comes while the
    // statement is being waited for. The count stays above 10 afterwards, so the test must be
    // removed before the next statement or that would be stopped too.
    waits.shouldStop = [&] { return ++polls > 10; };
    EXPECT_EQ(failureOf([&] { db->execute("SELECT pg_sleep(60)", {}); }),
              "the statement was stopped");
    // The server ended the statement, so the connection goes on.
    waits.shouldStop = nullptr;
    EXPECT_EQ(describe(single(*db, "SELECT 2")), "integer 2");
}

TEST_F(PostgresqlServerTest, AConnectionTheServerEndsFailsClearly) {
    auto db = open();
    const std::string ended =
        failureOf([&] { db->execute("SELECT pg_terminate_backend(pg_backend_pid())", {}); });
    // Only the beginning is compared, since more text may follow the server's message.
    EXPECT_TRUE(
        ended.starts_with("PostgreSQL: the connection to the server is lost: FATAL:  "
                          "terminating connection due to administrator command"))
        << ended;
    // The server's reason comes with the first failure only; later calls, begin() included, report
    // just the lost connection.
    EXPECT_EQ(failureOf([&] { db->execute("SELECT 1", {}); }),
              "PostgreSQL: the connection to the server is lost");
    EXPECT_EQ(failureOf([&] { db->begin(); }), "PostgreSQL: the connection to the server is lost");
}

TEST_F(PostgresqlServerTest, ALockedRowFailsAfterTheBusyTimeout) {
    auto holder = open();
    holder->execute("DROP TABLE IF EXISTS locked", {});
    holder->execute("CREATE TABLE locked(n integer)", {});
    holder->execute("INSERT INTO locked VALUES (1)", {});
    holder->begin();
    // The uncommitted update holds the row's lock until the rollback below.
    holder->execute("UPDATE locked SET n = 2", {});
    // Separate waits give the short timeout to the writer alone. They are declared before it and
    // so outlive it.
    DatabaseWaits shortWaits;
    shortWaits.busyTimeout = milliseconds(200);
    auto writer = driver->open(uri, shortWaits);
    EXPECT_EQ(failureOf([&] { writer->execute("UPDATE locked SET n = 3", {}); }),
              "the database is locked by another connection (waited 200 ms)");
    holder->rollback();
    // 1 shows that neither the holder's 2 nor the writer's 3 was kept.
    EXPECT_EQ(describe(single(*writer, "SELECT n FROM locked")), "integer 1");
}

TEST_F(PostgresqlServerTest, NoticesAreNotWrittenToStandardError) {
    auto db = open();
    ::testing::internal::CaptureStderr();
    // Dropping a table that does not exist makes the server send a notice, which libpq by default
    // prints on standard error.
    db->execute("DROP TABLE IF EXISTS never_made", {});
    db->execute("DO $$ BEGIN RAISE WARNING 'a warning'; END $$", {});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tandrel
