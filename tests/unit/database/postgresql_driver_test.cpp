// The PostgreSQL driver without a server: which texts it takes, and failures that keep secrets.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "database/drivers.h"
#include "failure_of.h"
#include "scratch_folder.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

using testing::failureOf;

class PostgresqlDriverTest : public ::testing::Test {
protected:
    std::shared_ptr<DatabaseDriver> driver = postgresqlDriver();
    DatabaseWaits waits;
};

TEST_F(PostgresqlDriverTest, EveryTextGoesToOneDriverAtMost) {
    const struct {
        std::string_view connection;
        std::string_view driver;  // empty: none takes it
    } cases[] = {
        {"postgresql://ana@db.example/shop", "PostgreSQL"},
        {"postgres://ana:pw@/shop?host=/run/postgresql", "PostgreSQL"},
        {"host=/run/postgresql dbname=shop", "PostgreSQL"},
        {"dbname=shop", "PostgreSQL"},
        {"  user = ana", "PostgreSQL"},
        {"data=1.db", "PostgreSQL"},
        {"sqlite:a=b.db", "SQLite"},
        {"sqlite:/tmp/book.db", "SQLite"},
        {"/tmp/a=b.db", "SQLite"},
        {"./x=1", "SQLite"},
        {"book.db", "SQLite"},
        {"mysql://ana@db/shop", ""},
        {"postgresq://ana@db/shop", ""},
    };
    // The locator throws, so the test also shows that accepts decides without loading a plugin.
    const DatabaseDrivers drivers = standardDatabaseDrivers(
        [](const DriverPlugin&) -> std::filesystem::path { throw Failure("no plugin"); });
    for (const auto& c : cases) {
        // Stays empty until a driver takes the text; a second taker then finds it filled and fails
        // the check in the loop.
        std::string taken;
        for (const auto& each : drivers) {
            if (!each->accepts(c.connection)) continue;
            EXPECT_EQ(taken, "") << c.connection << " also taken by " << each->name();
            taken = each->name();
        }
        EXPECT_EQ(taken, c.driver) << c.connection;
    }
}

TEST_F(PostgresqlDriverTest, FailuresNeverShowThePassword) {
    // No server listens in a missing folder; libpq's parse errors may quote the text, so they
    // are not shown.
    const struct {
        std::string_view connection;
        // The part of the password that reads the same before and after decoding: Zq%40secret7
        // becomes Zq@secret7, and "secret7" is found in both.
        std::string_view secret;
        std::string_view failure;
    } cases[] = {
        {"postgresql://ana:Zq%40secret7@/shop?host=/nonexistent-folder", "secret7",
         "PostgreSQL: cannot connect: connection to server on socket "
         "\"/nonexistent-folder/.s.PGSQL.5432\" failed: No such file or directory Is the server "
         "running locally and accepting connections on that socket?"},
        {"host=/nonexistent-folder user=ana password='Zq secret7'", "secret7",
         "PostgreSQL: cannot connect: connection to server on socket "
         "\"/nonexistent-folder/.s.PGSQL.5432\" failed: No such file or directory Is the server "
         "running locally and accepting connections on that socket?"},
        {"host=/tmp password='Zq secret7", "secret7",
         "PostgreSQL: the connection text cannot be read: it is a postgresql:// address or "
         "keyword=value pairs with keywords libpq knows (a file name that holds \"=\" is "
         "written sqlite:NAME)"},
        {"postgresql://ana:Zq secret7@/shop?hots=/tmp", "secret7",
         "PostgreSQL: the connection text cannot be read: it is a postgresql:// address or "
         "keyword=value pairs with keywords libpq knows (a file name that holds \"=\" is "
         "written sqlite:NAME)"},
    };
    for (const auto& c : cases) {
        std::string failure = failureOf([&] { driver->open(c.connection, waits); });
        EXPECT_EQ(failure, c.failure) << c.connection;
        // Checked apart from the exact text, so the password stays out even if the expected
        // messages are edited later.
        EXPECT_EQ(failure.find(c.secret), std::string::npos) << failure;
    }
}

TEST_F(PostgresqlDriverTest, AZeroCharacterInTheTextIsRefused) {
    using namespace std::string_literals;
    // The s suffix keeps the characters after the zero; a plain literal would end at
    // "dbname=shop". libpq takes zero-terminated text, so without the refusal the host part would
    // be dropped silently.
    EXPECT_EQ(failureOf([&] { driver->open("dbname=shop\0 host=/tmp"s, waits); }),
              "PostgreSQL: the connection text holds a zero character");
}

/// A server on a Unix socket that hangs: silent from the start, or (`answering`) one that lets
/// a session start, answers its first statement with no rows, and then answers nothing more,
/// cancel requests included. It speaks just enough of PostgreSQL's protocol for libpq.
class HangingServer {
public:
    HangingServer(const std::filesystem::path& folder, bool answering)
        : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)), folder_(folder) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // libpq treats a host that starts with a slash as a folder and looks there for a socket of
        // this name, 5432 being the default port.
        const std::string path = (folder / ".s.PGSQL.5432").string();
        // At most size - 1 characters are copied into the zeroed array, so the path always ends in
        // a zero.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        // The system completes connections into this queue even if nobody accepts them. That is
        // how the silent server works: the client connects and then waits for an answer that never
        // comes.
        EXPECT_EQ(::listen(fd_, 4), 0);
        // Started last, once the socket is listening, because serve uses fd_ straight away.
        if (answering) serving_ = std::thread([this] { serve(); });
    }
    // The thread is told to stop and joined before anything is closed; it uses fd_ and sessions_
    // without a lock, so closing them earlier would pull them from under it.
    ~HangingServer() {
        stopping_ = true;
        if (serving_.joinable()) serving_.join();
        for (int session : sessions_) ::close(session);
        ::close(fd_);
    }
    // The object owns its descriptors and the thread holds `this`, so a copy would close the same
    // sockets twice.
    HangingServer(const HangingServer&) = delete;
    HangingServer& operator=(const HangingServer&) = delete;

    // Both encryption modes are off so that libpq sends the start-up packet first; otherwise it
    // could open with an encryption request, which answerStart does not understand.
    std::string connection(std::string_view extra) const {
        return "host=" + folder_.string() + " dbname=shop user=ana sslmode=disable " +
               "gssencmode=disable " + std::string(extra);
    }

private:
    /// Answers the first session up to its first statement, then takes every later
    /// connection (the cancel requests) and leaves it unanswered.
    void serve() {
        bool first = true;
        while (!stopping_) {
            pollfd listening{fd_, POLLIN, 0};
            // Waits 20 ms at a time so that stopping_ is looked at regularly; a plain accept could
            // block the destructor's join for good.
            if (::poll(&listening, 1, 20) != 1) continue;
            const int session = ::accept(fd_, nullptr, nullptr);
            if (session < 0) continue;
            // Kept open until the destructor runs. Closing it here would end the client's wait
            // with an error instead of leaving it in silence.
            sessions_.push_back(session);
            if (first) answerStart(session);
            first = false;
        }
    }

    // Fills `into` with exactly `count` bytes, replacing what it held. A read may return less than
    // asked, hence the loop; a closed connection or an error gives false.
    static bool readBytes(int session, std::size_t count, std::string& into) {
        into.resize(count);
        for (std::size_t done = 0; done < count;) {
            const ssize_t got = ::read(session, into.data() + done, count - done);
            if (got <= 0) return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }
    // Reads four bytes, highest first: 0, 0, 1, 4 gives 260. The cast to unsigned char keeps bytes
    // above 127 from turning negative and spoiling the higher bits.
    static std::uint32_t lengthOf(const std::string& bytes, std::size_t at) {
        std::uint32_t length = 0;
        for (std::size_t i = 0; i < 4; ++i)
            length = (length << 8U) | static_cast<unsigned char>(bytes[at + i]);
        return length;
    }
    // The length counts itself and the body but not the type byte: type Z with body "I" gives Z,
    // 0, 0, 0, 5, I.
    static std::string message(char type, std::string_view body) {
        const auto length = static_cast<std::uint32_t>(body.size() + 4);
        std::string bytes(1, type);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((length >> static_cast<unsigned>(shift)) & 0xffU);
        return bytes + std::string(body);
    }

    /// Answers the start-up packet, then the first statement's messages up to its Sync.
    static void answerStart(int session) {
        using std::string_view_literals::operator""sv;
        std::string bytes;
        // The start-up packet has no type byte, only a length that includes its own four bytes, so
        // length - 4 bytes are still to come.
        if (!readBytes(session, 4, bytes) || !readBytes(session, lengthOf(bytes, 0) - 4, bytes))
            return;
        // The sv suffix keeps the zero bytes; as plain literals these bodies would end at their
        // first zero and be empty.
        if (!send(session, message('R', "\0\0\0\0"sv) +              // authentication done
                               message('K', "\0\0\0\1\0\0\0\2"sv) +  // the key for cancels
                               message('Z', "I")))
            return;
        // From here on each message has a type byte before its length, so the header is 5 bytes
        // and the length starts at index 1. Bodies are read only to get past them.
        for (char type = 0; type != 'S';) {
            std::string header;
            if (!readBytes(session, 5, header) ||
                !readBytes(session, lengthOf(header, 1) - 4, bytes))
                return;
            type = header[0];
        }
        // The replies to the parse, bind, describe, execute and sync steps, in the order libpq
        // expects them; the last one says the session is idle again.
        send(session, message('1', "") + message('2', "") + message('n', "") +
                          message('C', "SELECT 0\0"sv) + message('Z', "I"));
    }

    static bool send(int session, const std::string& bytes) {
        return ::write(session, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    int fd_;
    std::filesystem::path folder_;
    // Written by the destroying thread while the serving thread reads it, hence atomic.
    std::atomic<bool> stopping_ = false;
    std::vector<int> sessions_;
    std::thread serving_;
};

TEST_F(PostgresqlDriverTest, AServerThatNeverAnswersFailsAfterTheConnectTimeout) {
    // Declared before the server, so the server closes its socket before the folder goes.
    testing::ScratchFolder folder("postgresql_silent");
    HangingServer server(folder.path, false);
    // A connect_timeout of 1 is expected to act as 2 seconds, and the message names the time
    // really waited.
    EXPECT_EQ(failureOf([&] { driver->open(server.connection("connect_timeout=1"), waits); }),
              "PostgreSQL: cannot connect: no answer within 2 seconds");
}

TEST_F(PostgresqlDriverTest, TheStopTestEndsAConnect) {
    testing::ScratchFolder folder("postgresql_silent");
    HangingServer server(folder.path, false);
    int polls = 0;
    // Says no to the first three polls and yes from the fourth on. With a timeout of 600 seconds,
    // only this can end the connect quickly.
    waits.shouldStop = [&] { return ++polls > 3; };
    EXPECT_EQ(failureOf([&] { driver->open(server.connection("connect_timeout=600"), waits); }),
              "the statement was stopped");
}

TEST_F(PostgresqlDriverTest, AServerThatIgnoresTheCancelLosesItsConnection) {
    testing::ScratchFolder folder("postgresql_hanging");
    HangingServer server(folder.path, true);
    auto db = driver->open(server.connection(""), waits);
    int polls = 0;
    // Set after the opening and still obeyed, so the connection reads the fixture's `waits` itself
    // and not a copy taken when it was opened.
    waits.shouldStop = [&] { return ++polls > 3; };
    EXPECT_EQ(failureOf([&] { db->execute("SELECT pg_sleep(60)", {}); }),
              "the statement was stopped");
    // After an unanswered cancel a late reply to the old statement could be taken for the new
    // one's, so the connection is given up. The stop test still says yes here, yet the lost
    // connection is what gets reported.
    EXPECT_EQ(failureOf([&] { db->execute("SELECT 1", {}); }),
              "PostgreSQL: the connection to the server is lost");
}

}  // namespace
}  // namespace tandrel
