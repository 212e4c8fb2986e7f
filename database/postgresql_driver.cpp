// The PostgreSQL driver over libpq: non-blocking connects and statements that watch the run's stop.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "database/drivers.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

/// A connect that has not finished in this time fails, unless the connection text sets its own
/// "connect_timeout": a server that does not answer must not hold a script for ever.
constexpr std::chrono::seconds kConnectTimeout{10};
/// libpq takes connect timeouts below two seconds as two seconds, and so does this driver.
constexpr std::chrono::seconds kShortestConnectTimeout{2};
/// While it waits for the server the driver asks whether the run must stop this often, so an
/// interrupt or a time limit ends a statement within about this time.
constexpr milliseconds kStopCheckInterval{50};
/// After a cancel request the server has this long to end the statement; then the driver
/// drops the connection rather than wait on.
constexpr std::chrono::seconds kCancelGrace{5};
/// Room for libpq's message when a cancel request fails.
constexpr int kCancelErrorSize = 256;
/// What takes the place of a password in a message.
constexpr std::string_view kHiddenSecret = "****";

// Type OIDs of the built-in types the driver maps to numbers (fixed in every PostgreSQL).
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kOidOid = 26;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
/// The condition the server reports when a statement waited longer than lock_timeout.
constexpr std::string_view kLockNotAvailable = "55P03";

struct ConnectionCloser {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClearer {
    void operator()(PGresult* result) const { PQclear(result); }
};
struct CancelFreer {
    void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
};
struct OptionsFreer {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ConnectionPtr = std::unique_ptr<PGconn, ConnectionCloser>;
using ResultPtr = std::unique_ptr<PGresult, ResultClearer>;
using CancelPtr = std::shared_ptr<PGcancel>;
using OptionsPtr = std::unique_ptr<PQconninfoOption, OptionsFreer>;

/// A failure in the server's or libpq's words.
[[noreturn]] void fail(std::string_view what) { throw Failure("PostgreSQL: " + std::string(what)); }

/// The engine reports the run's own failure (the interrupt or the time limit) in place of this.
[[noreturn]] void failStopped() { throw Failure("the statement was stopped"); }

/// libpq's messages on one line: each line end, with the blanks and tabs around it, becomes one
/// blank; the trailing ones go.
std::string oneLine(std::string_view message) {
    std::string line;
    bool atLineEnd = false;
    for (char c : message) {
        if (c == '\n' || c == '\r') {
            atLineEnd = true;
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        } else if (!atLineEnd || (c != ' ' && c != '\t')) {
            if (atLineEnd && !line.empty()) line += ' ';
            atLineEnd = false;
            line += c;
        }
    }
    return line;
}

/// The password of a URI as written, percent escapes and all: after the first ":" of the user
/// part, which ends at the first "@" before any "/".
std::string_view writtenUriPassword(std::string_view connection) {
    std::size_t scheme = connection.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = connection.substr(scheme + 3);
    std::size_t at = rest.find_first_of("@/");
    if (at == std::string_view::npos || rest[at] != '@') return {};
    std::string_view user = rest.substr(0, at);
    std::size_t colon = user.find(':');
    return colon == std::string_view::npos ? std::string_view{} : user.substr(colon + 1);
}

/// What a connection text says, as libpq reads it, and the secrets to keep out of messages.
class ConnectionText {
public:
    explicit ConnectionText(std::string_view connection) : text_(connection) {
        if (text_.find('\0') != std::string::npos)
            fail("the connection text holds a zero character");
        char* error = nullptr;
        OptionsPtr options(PQconninfoParse(text_.c_str(), &error));
        // libpq's reason may quote any part of the text, a password too, so it is not shown.
        if (error != nullptr) PQfreemem(error);
        if (!options) {
            fail(
                "the connection text cannot be read: it is a postgresql:// address or "
                "keyword=value pairs with keywords libpq knows (a file name that holds \"=\" "
                "is written sqlite:NAME)");
        }
        for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
            if (option->val == nullptr || *option->val == '\0') continue;
            std::string_view keyword = option->keyword;
            if (keyword == "password" || keyword == "sslpassword")
                secrets_.emplace_back(option->val);
            if (keyword == "connect_timeout") connectTimeout_ = timeoutFrom(option->val);
        }
        std::string_view written = writtenUriPassword(text_);
        if (!written.empty()) secrets_.emplace_back(written);
        // The longer secret first, so that no part of it is left when it holds the shorter.
        std::sort(secrets_.begin(), secrets_.end(),
                  [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    }

    const char* text() const { return text_.c_str(); }
    std::chrono::seconds connectTimeout() const { return connectTimeout_; }

    /// `message` with every secret of the text replaced.
    std::string hideSecrets(std::string message) const {
        for (const std::string& secret : secrets_) {
            for (std::size_t at = message.find(secret); at != std::string::npos;
                 at = message.find(secret, at + kHiddenSecret.size())) {
                message.replace(at, secret.size(), kHiddenSecret);
            }
        }
        return message;
    }

private:
    static std::chrono::seconds timeoutFrom(std::string_view seconds) {
        long long value = 0;
        auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
        if (error != std::errc() || end != seconds.data() + seconds.size() || value <= 0)
            return kConnectTimeout;
        return std::max(std::chrono::seconds(value), kShortestConnectTimeout);
    }

    std::string text_;
    std::vector<std::string> secrets_;
    std::chrono::seconds connectTimeout_ = kConnectTimeout;
};

/// Waits until the socket can be read (and written, with `write`) or `timeout` passes.
void waitForSocket(int socket, bool write, milliseconds timeout) {
    pollfd watched{socket, static_cast<short>(POLLIN | (write ? POLLOUT : 0)), 0};
    // A failed or interrupted poll is one more round of the caller's loop, which asks libpq.
    poll(&watched, 1, static_cast<int>(timeout.count()));
}

/// Notices (a dropped table that was not there, and the like) are the server's remarks, not
/// failures; the engine reports failures alone, so they are dropped, never written anywhere.
void ignoreNotice(void* /*unused*/, const char* /*message*/) {}

std::string fieldText(const PGresult* result, int row, int column) {
    return {PQgetvalue(result, row, column),
            static_cast<std::size_t>(PQgetlength(result, row, column))};
}

/// bytea in the hex form the driver sets for its sessions ("\\x00ff") as upper-case digits.
std::string byteaDigits(std::string_view text) {
    if (text.substr(0, 2) == "\\x") text.remove_prefix(2);
    std::string digits(text);
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digits;
}

/// A field as a value: whole numbers as integers, float4 and float8 as reals, booleans as the
/// language's truth values (-1 and 0); bytea as upper-case hexadecimal digits; exact decimals
/// (numeric), NaN and the infinities, dates and times (in ISO form, which the driver sets for
/// its sessions) and every other type in PostgreSQL's text form.
DatabaseValue fieldValue(const PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column) != 0) return DatabaseValue::null();
    std::string text = fieldText(result, row, column);
    const char* end = text.data() + text.size();
    switch (PQftype(result, column)) {
        case kBoolOid: return DatabaseValue::ofInteger(text == "t" ? -1 : 0);
        case kByteaOid: return DatabaseValue::ofText(byteaDigits(text));
        case kInt2Oid:
        case kInt4Oid:
        case kInt8Oid:
        case kOidOid: {
            std::int64_t integer = 0;
            auto [last, error] = std::from_chars(text.data(), end, integer);
            if (error == std::errc() && last == end) return DatabaseValue::ofInteger(integer);
            break;
        }
        case kFloat4Oid:
        case kFloat8Oid: {
            double real = 0;
            auto [last, error] = std::from_chars(text.data(), end, real);
            if (error == std::errc() && last == end && std::isfinite(real))
                return DatabaseValue::ofReal(real);
            break;
        }
        default: break;
    }
    return DatabaseValue::ofText(std::move(text));
}

/// A parameter as libpq's text form; a null parameter has none.
std::optional<std::string> parameterText(const DatabaseValue& value) {
    switch (value.kind) {
        case DatabaseValue::Kind::null: return std::nullopt;
        case DatabaseValue::Kind::integer: return std::to_string(value.integer);
        case DatabaseValue::Kind::real: {
            std::array<char, 32> digits{};
            auto [end, error] =
                std::to_chars(digits.data(), digits.data() + digits.size(), value.real);
            return std::string(digits.data(), error == std::errc() ? end : digits.data());
        }
        case DatabaseValue::Kind::text:
            if (value.text.find('\0') != std::string::npos)
                fail("a parameter holds a zero character, which PostgreSQL texts cannot hold");
            return value.text;
    }
    return std::nullopt;
}

/// The rows of one query, held whole by libpq: they stay readable after later statements and
/// after the connection's end.
class PostgresqlRows : public DatabaseRows {
public:
    explicit PostgresqlRows(ResultPtr result) : result_(std::move(result)) {}

    bool next() override {
        if (row_ < PQntuples(result_.get())) ++row_;
        return row_ < PQntuples(result_.get());
    }
    int fieldCount() const override { return PQnfields(result_.get()); }
    std::string fieldName(int index) const override {
        requireField(index);
        return PQfname(result_.get(), index);
    }
    DatabaseValue field(int index) const override {
        requireField(index);
        if (row_ < 0 || row_ >= PQntuples(result_.get())) throw Failure("no row is current");
        return fieldValue(result_.get(), row_, index);
    }

private:
    void requireField(int index) const {
        if (index < 0 || index >= fieldCount()) throw Failure("no field " + std::to_string(index));
    }

    ResultPtr result_;
    int row_ = -1;
};

/// One session with a server.
class PostgresqlConnection : public DatabaseConnection {
public:
    PostgresqlConnection(ConnectionText text, const DatabaseWaits& waits)
        : text_(std::move(text)), waits_(waits) {
        connect();
        // Fixed text forms whatever the server's defaults (dates in ISO form, reals in their
        // shortest exact digits, bytea in hex), and lock waits bounded by the busy timeout.
        const std::vector<DatabaseValue> lockTimeout{
            DatabaseValue::ofText(std::to_string(waits_.busyTimeout.count()) + "ms")};
        run("SELECT set_config('DateStyle', 'ISO, YMD', false), "
            "set_config('extra_float_digits', '3', false), "
            "set_config('bytea_output', 'hex', false), set_config('lock_timeout', $1, false)",
            lockTimeout);
    }

    std::int64_t execute(std::string_view statement,
                         std::span<const DatabaseValue> parameters) override {
        ResultPtr result = run(statement, parameters);
        return rowsChanged(result.get());
    }
    std::unique_ptr<DatabaseRows> query(std::string_view statement,
                                        std::span<const DatabaseValue> parameters) override {
        return std::make_unique<PostgresqlRows>(run(statement, parameters));
    }

    void begin() override {
        requireOpen();
        if (PQtransactionStatus(connection_.get()) != PQTRANS_IDLE)
            throw Failure("a transaction is already under way");
        run("BEGIN", {});
    }
    void commit() override {
        requireTransaction();
        ResultPtr result = run("COMMIT", {});
        // A transaction in which a statement failed ends in a rollback, which COMMIT reports
        // without an error.
        if (std::string_view(PQcmdStatus(result.get())) == "ROLLBACK")
            fail("the transaction was rolled back, because a statement in it had failed");
    }
    void rollback() override {
        requireTransaction();
        run("ROLLBACK", {});
    }

private:
    [[noreturn]] void failWith(std::string_view what, std::string_view reason) const {
        fail(text_.hideSecrets(std::string(what) + ": " + oneLine(reason)));
    }
    [[noreturn]] void failConnection(std::string_view what) const {
        failWith(what, PQerrorMessage(connection_.get()));
    }

    bool mustStop() const { return waits_.shouldStop && waits_.shouldStop(); }

    void connect() {
        const char* const keywords[] = {"dbname", "client_encoding", "fallback_application_name",
                                        nullptr};
        const char* const values[] = {text_.text(), "UTF8", "tandrel", nullptr};
        // With expand_dbname the text's own keywords are read first, so the later client_encoding
        // holds: every text that passes between the driver and the server is UTF-8.
        connection_.reset(PQconnectStartParams(keywords, values, 1));
        if (!connection_) fail("out of memory");
        PQsetNoticeProcessor(connection_.get(), ignoreNotice, nullptr);
        if (PQstatus(connection_.get()) == CONNECTION_BAD) failConnection("cannot connect");
        Clock::time_point deadline = Clock::now() + text_.connectTimeout();
        PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
        while (polling != PGRES_POLLING_OK) {
            if (polling == PGRES_POLLING_FAILED) failConnection("cannot connect");
            if (mustStop()) failStopped();
            if (Clock::now() >= deadline) {
                fail("cannot connect: no answer within " +
                     std::to_string(text_.connectTimeout().count()) + " seconds");
            }
            waitForSocket(PQsocket(connection_.get()), polling == PGRES_POLLING_WRITING,
                          kStopCheckInterval);
            polling = PQconnectPoll(connection_.get());
        }
        if (PQsetnonblocking(connection_.get(), 1) != 0) failConnection("cannot connect");
        cancel_.reset(PQgetCancel(connection_.get()), CancelFreer());
    }

    void requireOpen() const {
        if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK)
            fail("the connection to the server is lost");
    }

    void requireTransaction() const {
        requireOpen();
        if (PQtransactionStatus(connection_.get()) == PQTRANS_IDLE)
            throw Failure("no transaction is under way");
    }

    /// Runs one statement with its parameters bound as texts whose types the server infers;
    /// gives its result, or fails with the server's message.
    ResultPtr run(std::string_view statement, std::span<const DatabaseValue> parameters) {
        requireOpen();
        std::string sql(statement);
        if (sql.find('\0') != std::string::npos) fail("the statement holds a zero character");
        std::vector<std::optional<std::string>> texts;
        texts.reserve(parameters.size());
        for (const DatabaseValue& parameter : parameters) texts.push_back(parameterText(parameter));
        std::vector<const char*> values;
        values.reserve(texts.size());
        for (const auto& text : texts) values.push_back(text ? text->c_str() : nullptr);
        if (parameters.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            fail("too many parameters");
        if (PQsendQueryParams(connection_.get(), sql.c_str(), static_cast<int>(values.size()),
                              nullptr, values.data(), nullptr, nullptr, 0) == 0) {
            failConnection("the statement cannot be sent");
        }
        return collectResult();
    }

    /// Waits for the statement's results, asking between waits whether to stop; on a stop,
    /// asks the server to cancel the statement and fails once the server has ended it.
    ResultPtr collectResult() {
        ResultPtr kept;
        std::optional<Clock::time_point> cancelledAt;
        for (;;) {
            awaitIdle(cancelledAt);
            ResultPtr result(PQgetResult(connection_.get()));
            if (!result) break;
            // The first failure is the one to report; later results only end the statement.
            if (!kept || succeeded(kept.get())) kept = std::move(result);
        }
        if (cancelledAt) failStopped();
        if (!kept) failConnection("the statement has no result");
        if (PQresultStatus(kept.get()) == PGRES_EMPTY_QUERY)
            throw Failure("the statement is empty");
        if (!succeeded(kept.get())) failStatement(kept.get());
        return kept;
    }

    /// Waits until libpq can give the next result without blocking.
    void awaitIdle(std::optional<Clock::time_point>& cancelledAt) {
        for (;;) {
            int unsent = PQflush(connection_.get());
            if (unsent < 0) failConnection("the connection to the server is lost");
            if (unsent == 0 && PQisBusy(connection_.get()) == 0) return;
            if (!cancelledAt && mustStop()) {
                cancelStatement();
                cancelledAt = Clock::now();
            }
            if (cancelledAt && Clock::now() - *cancelledAt > kCancelGrace) {
                connection_.reset();
                failStopped();
            }
            waitForSocket(PQsocket(connection_.get()), unsent == 1, kStopCheckInterval);
            if (PQconsumeInput(connection_.get()) == 0)
                failConnection("the connection to the server is lost");
        }
    }

    /// Sends the cancel request from a thread of its own, which holds the request's data for
    /// as long as it runs: PQcancel waits without a bound for the server to close the request's
    /// connection, and a server that never does must not hold the run, whose wait for the
    /// statement's end keeps its own bound (kCancelGrace). A cancel that cannot be sent leaves
    /// that bound to end the wait.
    void cancelStatement() const {
        if (!cancel_) return;
        try {
            std::thread([cancel = cancel_] {
                std::array<char, kCancelErrorSize> error{};
                PQcancel(cancel.get(), error.data(), kCancelErrorSize);
            }).detach();
        } catch (const std::system_error&) {
        }
    }

    static bool succeeded(const PGresult* result) {
        ExecStatusType status = PQresultStatus(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ||
               status == PGRES_EMPTY_QUERY;
    }

    [[noreturn]] void failStatement(const PGresult* result) const {
        const char* condition = PQresultErrorField(result, PG_DIAG_SQLSTATE);
        if (condition != nullptr && condition == kLockNotAvailable) {
            throw Failure("the database is locked by another connection (waited " +
                          std::to_string(waits_.busyTimeout.count()) + " ms)");
        }
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        if (primary != nullptr) fail(text_.hideSecrets(oneLine(primary)));
        failWith("the statement failed", PQresultErrorMessage(result));
    }

    /// The rows an INSERT, UPDATE, DELETE or MERGE changed; 0 for every other statement.
    static std::int64_t rowsChanged(PGresult* result) {
        std::string_view command = PQcmdStatus(result);
        bool changes = command.starts_with("INSERT ") || command.starts_with("UPDATE ") ||
                       command.starts_with("DELETE ") || command.starts_with("MERGE ");
        if (!changes) return 0;
        std::string_view count = PQcmdTuples(result);
        std::int64_t rows = 0;
        std::from_chars(count.data(), count.data() + count.size(), rows);
        return rows;
    }

    ConnectionText text_;
    const DatabaseWaits& waits_;
    ConnectionPtr connection_;
    CancelPtr cancel_;
};

class PostgresqlDriver : public DatabaseDriver {
public:
    std::string_view name() const override { return "PostgreSQL"; }
    bool accepts(std::string_view connection) const override {
        return isPostgresqlConnection(connection);
    }
    std::unique_ptr<DatabaseConnection> open(std::string_view connection,
                                             const DatabaseWaits& waits) override {
        return std::make_unique<PostgresqlConnection>(ConnectionText(connection), waits);
    }
};

}  // namespace

std::unique_ptr<DatabaseDriver> postgresqlDriver() { return std::make_unique<PostgresqlDriver>(); }

}  // namespace tandrel
