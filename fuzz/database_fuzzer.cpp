// Fuzzer of the Database and Recordset libraries: Exec on the lines of the input, with the
// libraries on and a database in memory that holds a small table.
#include <algorithm>
#include <cctype>
#include <chrono>

#include "database/drivers.h"
#include "engine_fixture.h"
#include "fuzz_input.h"

using namespace tandrel;
using namespace tandrel::fuzz;

namespace {

// As in exec_fuzzer: loops end at the step limit. A query runs inside one line, so the time
// limit bounds it (the driver polls the run's stop test while it works).
constexpr std::uint64_t kMaxSteps = 2000;
constexpr std::chrono::milliseconds kMaxRunTime{500};

/// SQLite on a fresh database in memory whatever the connection text says, so that no input
/// can make a database file.
class MemoryOnlyDriver : public DatabaseDriver {
public:
    std::string_view name() const override { return "SQLite in memory"; }
    bool accepts(std::string_view) const override { return true; }
    std::unique_ptr<DatabaseConnection> open(std::string_view,
                                             const DatabaseWaits& waits) override {
        return sqlite_->open("sqlite::memory:", waits);
    }

private:
    std::shared_ptr<DatabaseDriver> sqlite_ = sqliteDriver();
};

/// Whether the input could make SQLite write a file of its own: ATTACH and VACUUM INTO name
/// files, and are skipped as System.delete is.
bool mayWriteFiles(std::string_view bytes) {
    std::string lower(bytes);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("attach") != std::string::npos || lower.find("vacuum") != std::string::npos;
}

/// Opens the database and fills a table, in the compiled form the input's lines continue.
const char16_t* const kPrelude[] = {
    u"\u01921\u00A3Database.open(\"book\")\u01921\u00A3",
    u"\u01921\u00A3Database.execute(\"create table t(n integer, name text, x real)\")\u01921\u00A3",
    u"\u01921\u00A3Database.execute(\"insert into t values($1, $2, $3)\" \u00E6,\u00D8 1 "
    u"\u00E6,\u00D8 "
    u"\"a'b;c\" \u00E6,\u00D8 .5)\u01921\u00A3",
    u"\u01921\u00A3Database.execute(\"insert into t values(2, null, 1e300)\")\u01921\u00A3",
    u"\u01921\u00A3Recordset.open(\"select * from t order by n\")\u01921\u00A3",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes = bytesOf(data, size);
    if (mayDeleteFiles(bytes) || mayWriteFiles(bytes)) return -1;
    FuzzEngine f;
    f.engine.setLimits(RunLimits{kMaxSteps, kMaxRunTime});
    f.engine.setDatabaseLibraries(
        {.enabled = true, .drivers = {std::make_shared<MemoryOnlyDriver>()}});
    LineList lines(std::begin(kPrelude), std::end(kPrelude));
    for (Text& line : decodePieces(bytes, '\n')) lines.push_back(std::move(line));
    allowingFailure([&] { f.engine.Exec(lines, false); });
    return 0;
}
