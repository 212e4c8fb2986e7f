// The database driver interface: what the Database and Recordset libraries ask of a database.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel {

/// A field or a parameter as drivers exchange it. Texts are UTF-8.
///
/// A driver gives every field in one of these kinds: SQL NULL as `null`; whole numbers that
/// fit 64 bits as `integer`; booleans of a database that has them as the `integer` -1 (true)
/// or 0 (false), the language's truth values; other numbers the database holds in binary
/// floating point as `real`; everything else (texts, exact decimals, dates and times, any
/// other type) as `text` in the database's own text form. Binary data comes as `text` of two
/// upper-case hexadecimal digits per byte.
struct DatabaseValue {
    enum class Kind { null, integer, real, text };
    Kind kind = Kind::null;
    /// The value when `kind` is `text`.
    std::string text;
    /// The value when `kind` is `integer`.
    std::int64_t integer = 0;
    /// The value when `kind` is `real`.
    double real = 0;

    /// A value of kind `null`.
    static DatabaseValue null() { return {}; }
    /// A value of kind `text`.
    static DatabaseValue ofText(std::string value) { return {Kind::text, std::move(value), 0, 0}; }
    /// A value of kind `integer`.
    static DatabaseValue ofInteger(std::int64_t value) { return {Kind::integer, {}, value, 0}; }
    /// A value of kind `real`.
    static DatabaseValue ofReal(double value) { return {Kind::real, {}, 0, value}; }
};

/// What a driver consults while it works, so that a long or blocked statement ends. It is
/// given to `DatabaseDriver::open` and outlives the connection opened with it.
struct DatabaseWaits {
    /// True once the run has been interrupted or has passed its time limit. A driver polls it
    /// often while a statement runs (at least every few milliseconds of work, and while it
    /// waits for a lock or a server) and, when it is true, ends the statement and throws a
    /// `Failure`; the engine then reports the run's own failure ("interrupted" or the time
    /// limit) in place of the driver's. Never throws. Empty: never stop.
    std::function<bool()> shouldStop;
    /// How long a statement waits for a database locked by another connection before it
    /// fails with a message that says the database is locked.
    std::chrono::milliseconds busyTimeout{5000};
};

/// The rows of one query. It starts before the first row: `next` moves to each row in turn.
/// The field count and names are known before the first `next`.
class DatabaseRows {
public:
    virtual ~DatabaseRows() = default;
    /// Moves to the next row; false, and no row current, once past the last.
    virtual bool next() = 0;
    /// The number of fields of each row.
    virtual int fieldCount() const = 0;
    /// The name of field `index` (0-based, below `fieldCount()`).
    virtual std::string fieldName(int index) const = 0;
    /// Field `index` (0-based, below `fieldCount()`) of the current row; only after a `next`
    /// that gave true.
    virtual DatabaseValue field(int index) const = 0;
};

/// One open database. Its methods run on the thread that runs the script, one at a time.
/// Statements are one SQL statement each (a text holding a second statement after the first
/// is a failure), with the numbered placeholders $1, $2, … for their parameters. The number of
/// parameters given must be the number the statement uses; a driver binds each parameter as
/// a value and never places a parameter or any other text into the statement. Every failure
/// is a `Failure` whose description is clear to a person and never holds a password.
/// Destroying a connection rolls back a transaction it has begun and not committed.
class DatabaseConnection {
public:
    virtual ~DatabaseConnection() = default;
    /// Runs `statement` with `parameters` bound to $1, $2, …; the number of rows it inserted,
    /// updated or deleted (0 for other statements).
    virtual std::int64_t execute(std::string_view statement,
                                 std::span<const DatabaseValue> parameters) = 0;
    /// Runs the query `statement` with `parameters` bound to $1, $2, …; its rows. The
    /// connection stays usable while the rows live, and the rows may outlive a later
    /// statement of the same connection only as far as the driver documents.
    virtual std::unique_ptr<DatabaseRows> query(std::string_view statement,
                                                std::span<const DatabaseValue> parameters) = 0;
    /// Begins a transaction; a failure when one is already under way.
    virtual void begin() = 0;
    /// Commits the transaction under way; a failure when none is.
    virtual void commit() = 0;
    /// Rolls back the transaction under way; a failure when none is.
    virtual void rollback() = 0;
};

/// A kind of database, chosen by its connection text.
class DatabaseDriver {
public:
    virtual ~DatabaseDriver() = default;
    /// The name of the kind of database, for messages ("SQLite").
    virtual std::string_view name() const = 0;
    /// Whether `connection` names a database of this kind. Drivers accept disjoint texts:
    /// "postgresql://…", "postgres://…" and libpq key=value texts (holding "=" but no "/"
    /// before it) for PostgreSQL; "sqlite:PATH" and any other text, taken as a file path,
    /// for SQLite.
    virtual bool accepts(std::string_view connection) const = 0;
    /// Opens the database `connection` names; `waits` outlives the connection. A database that
    /// is missing, cannot be reached or refuses the credentials is a `Failure` that says so.
    virtual std::unique_ptr<DatabaseConnection> open(std::string_view connection,
                                                     const DatabaseWaits& waits) = 0;
};

/// The drivers an engine may open databases with, tried in order: the first that accepts a
/// connection text opens it.
using DatabaseDrivers = std::vector<std::shared_ptr<DatabaseDriver>>;

}  // namespace tandrel
