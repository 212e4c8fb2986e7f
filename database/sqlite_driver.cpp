// The SQLite driver: database files opened through the system's libsqlite3.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "database/drivers.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

constexpr std::string_view kMemoryDatabase = ":memory:";
constexpr std::string_view kUriScheme = "file:";
/// How many virtual machine steps SQLite takes between two polls of the stop test: a few
/// thousand steps take well under a millisecond.
constexpr int kStepsBetweenStopPolls = 1000;
/// How long a wait for a lock sleeps before it tries again.
constexpr std::chrono::milliseconds kBusyRetryPause{2};

/// The handle of one open database, shared by its connection and the rows of its queries so
/// that rows kept past the connection's end still read safely.
struct SqliteHandle {
    sqlite3* db = nullptr;
    const DatabaseWaits* waits = nullptr;
    std::chrono::steady_clock::time_point busySince;

    SqliteHandle() = default;
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;
    ~SqliteHandle() { sqlite3_close_v2(db); }

    bool shouldStop() const { return waits->shouldStop && waits->shouldStop(); }
};
using SharedHandle = std::shared_ptr<SqliteHandle>;

/// The statement's failure, in SQLite's words, or the stop when the run was stopped.
[[noreturn]] void failStatement(const SqliteHandle& handle, int code) {
    if (code == SQLITE_INTERRUPT || handle.shouldStop()) throw Failure("the statement was stopped");
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED) {
        throw Failure("the database is locked by another connection (waited " +
                      std::to_string(handle.waits->busyTimeout.count()) + " ms)");
    }
    throw Failure(std::string("SQLite: ") + sqlite3_errmsg(handle.db));
}

/// A prepared statement, finalized when it goes.
class Statement {
public:
    Statement(SharedHandle handle, std::string_view text, std::span<const DatabaseValue> parameters)
        : handle_(std::move(handle)) {
        const char* tail = nullptr;
        sqlite3_stmt* prepared = nullptr;
        prepare(text.data(), static_cast<int>(text.size()), &prepared, &tail);
        if (prepared == nullptr) throw Failure("the statement is empty");
        stmt_.reset(prepared);
        requireNoSecondStatement(tail, text.data() + text.size());
        bind(parameters);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /// Takes one step: true on a row, false when the statement is done.
    bool step() {
        const int code = sqlite3_step(stmt_.get());
        if (code == SQLITE_ROW) return true;
        if (code == SQLITE_DONE) return false;
        failStatement(*handle_, code);
    }
    sqlite3_stmt* get() const { return stmt_.get(); }
    const SharedHandle& handle() const { return handle_; }

private:
    void prepare(const char* text, int size, sqlite3_stmt** stmt, const char** tail) {
        const int code = sqlite3_prepare_v3(handle_->db, text, size, 0, stmt, tail);
        if (code != SQLITE_OK) failStatement(*handle_, code);
    }

    /// One text runs one statement: what follows the first may be blanks and comments only.
    void requireNoSecondStatement(const char* tail, const char* end) {
        if (tail == nullptr || tail >= end) return;
        sqlite3_stmt* second = nullptr;
        const int code = sqlite3_prepare_v3(handle_->db, tail, static_cast<int>(end - tail), 0,
                                            &second, nullptr);
        sqlite3_finalize(second);
        if (code != SQLITE_OK || second != nullptr) {
            throw Failure("the statement text holds more than one statement");
        }
    }

    /// Binds parameter i + 1 to the placeholder "$i+1"; any other placeholder is a failure.
    void bind(std::span<const DatabaseValue> parameters) {
        const int used = sqlite3_bind_parameter_count(stmt_.get());
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const std::string name = "$" + std::to_string(i + 1);
            const int index = sqlite3_bind_parameter_index(stmt_.get(), name.c_str());
            if (index == 0) throw Failure("the statement does not use the parameter " + name);
            bindValue(index, parameters[i]);
        }
        if (static_cast<std::size_t>(used) != parameters.size()) {
            throw Failure("the statement uses " + std::to_string(used) + " parameters, given " +
                          std::to_string(parameters.size()) + " (placeholders are $1, $2, ...)");
        }
    }

    void bindValue(int index, const DatabaseValue& value) {
        int code = SQLITE_OK;
        switch (value.kind) {
            case DatabaseValue::Kind::null: code = sqlite3_bind_null(stmt_.get(), index); break;
            case DatabaseValue::Kind::integer:
                code = sqlite3_bind_int64(stmt_.get(), index, value.integer);
                break;
            case DatabaseValue::Kind::real:
                code = sqlite3_bind_double(stmt_.get(), index, value.real);
                break;
            case DatabaseValue::Kind::text:
                code = sqlite3_bind_text64(stmt_.get(), index, value.text.data(), value.text.size(),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
        }
        if (code != SQLITE_OK) failStatement(*handle_, code);
    }

    SharedHandle handle_;
    struct Finalizer {
        void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
    };
    // Owned from the moment it is prepared, so a statement refused while binding is
    // finalized too.
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

std::string hexDigits(const unsigned char* bytes, int size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(static_cast<std::size_t>(size) * 2);
    for (int i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0f];
    }
    return text;
}

class SqliteRows : public DatabaseRows {
public:
    explicit SqliteRows(std::unique_ptr<Statement> statement) : statement_(std::move(statement)) {}

    bool next() override {
        if (done_) return false;
        onRow_ = statement_->step();
        done_ = !onRow_;
        return onRow_;
    }
    int fieldCount() const override { return sqlite3_column_count(statement_->get()); }
    std::string fieldName(int index) const override {
        requireField(index);
        const char* name = sqlite3_column_name(statement_->get(), index);
        return name == nullptr ? std::string() : std::string(name);
    }
    DatabaseValue field(int index) const override {
        requireField(index);
        if (!onRow_) throw Failure("no row is current");
        sqlite3_stmt* stmt = statement_->get();
        switch (sqlite3_column_type(stmt, index)) {
            case SQLITE_NULL: return DatabaseValue::null();
            case SQLITE_INTEGER: return DatabaseValue::ofInteger(sqlite3_column_int64(stmt, index));
            case SQLITE_FLOAT: return DatabaseValue::ofReal(sqlite3_column_double(stmt, index));
            case SQLITE_BLOB: {
                const auto* bytes =
                    static_cast<const unsigned char*>(sqlite3_column_blob(stmt, index));
                return DatabaseValue::ofText(hexDigits(bytes, sqlite3_column_bytes(stmt, index)));
            }
            default: {
                const auto* text = sqlite3_column_text(stmt, index);
                const int size = sqlite3_column_bytes(stmt, index);
                return DatabaseValue::ofText(text == nullptr
                                                 ? std::string()
                                                 : std::string(reinterpret_cast<const char*>(text),
                                                               static_cast<std::size_t>(size)));
            }
        }
    }

private:
    void requireField(int index) const {
        if (index < 0 || index >= fieldCount()) throw Failure("no field " + std::to_string(index));
    }

    std::unique_ptr<Statement> statement_;
    bool onRow_ = false;
    bool done_ = false;
};

class SqliteConnection : public DatabaseConnection {
public:
    explicit SqliteConnection(SharedHandle handle) : handle_(std::move(handle)) {}

    std::int64_t execute(std::string_view statement,
                         std::span<const DatabaseValue> parameters) override {
        Statement prepared(handle_, statement, parameters);
        const sqlite3_int64 totalBefore = sqlite3_total_changes64(handle_->db);
        while (prepared.step()) {
        }
        // sqlite3_changes64 keeps the count of the latest insert, update or delete; it is this
        // statement's only when this statement changed something.
        if (sqlite3_total_changes64(handle_->db) == totalBefore) return 0;
        return sqlite3_changes64(handle_->db);
    }
    std::unique_ptr<DatabaseRows> query(std::string_view statement,
                                        std::span<const DatabaseValue> parameters) override {
        return std::make_unique<SqliteRows>(
            std::make_unique<Statement>(handle_, statement, parameters));
    }
    void begin() override {
        if (sqlite3_get_autocommit(handle_->db) == 0)
            throw Failure("a transaction is already under way");
        // Immediate: the write lock is taken (or waited for) now, not at the first write, so a
        // transaction never fails half-way because another connection writes.
        run("BEGIN IMMEDIATE");
    }
    void commit() override {
        requireTransaction();
        run("COMMIT");
    }
    void rollback() override {
        requireTransaction();
        run("ROLLBACK");
    }

private:
    void requireTransaction() const {
        if (sqlite3_get_autocommit(handle_->db) != 0) throw Failure("no transaction is under way");
    }
    void run(std::string_view statement) {
        Statement prepared(handle_, statement, {});
        while (prepared.step()) {
        }
    }

    SharedHandle handle_;
};

/// Waits for a lock held by another connection, up to the busy timeout or the stop.
int waitForLock(void* data, int attempts) {
    auto& handle = *static_cast<SqliteHandle*>(data);
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0) handle.busySince = now;
    if (handle.shouldStop() || now - handle.busySince >= handle.waits->busyTimeout) return 0;
    std::this_thread::sleep_for(kBusyRetryPause);
    return 1;
}

int pollStop(void* data) { return static_cast<SqliteHandle*>(data)->shouldStop() ? 1 : 0; }

/// Creates a missing database file readable and writable by its owner only (SQLite itself
/// would make it readable by everyone), and never through a link planted in its place.
void createPrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno == EEXIST) return;
    throw Failure("the database file " + path + " cannot be created: " + std::strerror(errno));
}

class SqliteDriver : public DatabaseDriver {
public:
    std::string_view name() const override { return "SQLite"; }
    bool accepts(std::string_view connection) const override {
        return isSqliteConnection(connection);
    }
    std::unique_ptr<DatabaseConnection> open(std::string_view connection,
                                             const DatabaseWaits& waits) override {
        if (connection.starts_with(kSqliteConnectionPrefix))
            connection.remove_prefix(kSqliteConnectionPrefix.size());
        std::string path(connection);
        // The system's SQLite reads a name that begins with "file:" as a URI, whose options
        // could choose another file, mode or VFS; the connection text names a file, always.
        if (path.starts_with(kUriScheme)) path = "./" + path;
        if (path.empty()) throw Failure("the connection text names no database file");
        if (path.find('\0') != std::string::npos)
            throw Failure("the database file name holds a NUL");
        if (path != kMemoryDatabase) createPrivateFile(path);
        auto handle = std::make_shared<SqliteHandle>();
        handle->waits = &waits;
        const int code = sqlite3_open_v2(path.c_str(), &handle->db,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (code != SQLITE_OK) {
            throw Failure(
                "the database file " + path + " cannot be opened: " +
                (handle->db != nullptr ? sqlite3_errmsg(handle->db) : sqlite3_errstr(code)));
        }
        sqlite3_extended_result_codes(handle->db, 1);
        sqlite3_busy_handler(handle->db, waitForLock, handle.get());
        sqlite3_progress_handler(handle->db, kStepsBetweenStopPolls, pollStop, handle.get());
        auto opened = std::make_unique<SqliteConnection>(handle);
        // Reading the schema now makes a file that is no database fail here, not at its first use.
        opened->query("PRAGMA schema_version", {})->next();
        return opened;
    }
};

}  // namespace

std::unique_ptr<DatabaseDriver> sqliteDriver() { return std::make_unique<SqliteDriver>(); }

}  // namespace tandrel
