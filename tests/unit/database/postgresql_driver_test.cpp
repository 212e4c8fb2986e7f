// The PostgreSQL driver without a server: which texts it takes, and failures that keep secrets.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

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
    const DatabaseDrivers drivers = standardDatabaseDrivers();
    for (const auto& c : cases) {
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
        EXPECT_EQ(failure.find(c.secret), std::string::npos) << failure;
    }
}

TEST_F(PostgresqlDriverTest, AZeroCharacterInTheTextIsRefused) {
    using namespace std::string_literals;
    EXPECT_EQ(failureOf([&] { driver->open("dbname=shop\0 host=/tmp"s, waits); }),
              "PostgreSQL: the connection text holds a zero character");
}

/// A socket that takes connections and never answers them: a server that hangs.
class SilentServer {
public:
    explicit SilentServer(const std::filesystem::path& folder)
        : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)), folder_(folder) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder / ".s.PGSQL.5432").string();
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
    }
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string connection(std::string_view extra) const {
        return "host=" + folder_.string() + " dbname=shop user=ana " + std::string(extra);
    }

private:
    int fd_;
    std::filesystem::path folder_;
};

TEST_F(PostgresqlDriverTest, AServerThatNeverAnswersFailsAfterTheConnectTimeout) {
    testing::ScratchFolder folder("postgresql_silent");
    SilentServer server(folder.path);
    EXPECT_EQ(failureOf([&] { driver->open(server.connection("connect_timeout=1"), waits); }),
              "PostgreSQL: cannot connect: no answer within 2 seconds");
}

TEST_F(PostgresqlDriverTest, TheStopTestEndsAConnect) {
    testing::ScratchFolder folder("postgresql_silent");
    SilentServer server(folder.path);
    int polls = 0;
    waits.shouldStop = [&] { return ++polls > 3; };
    EXPECT_EQ(failureOf([&] { driver->open(server.connection("connect_timeout=600"), waits); }),
              "the statement was stopped");
}

}  // namespace
}  // namespace tandrel
