// The Database and Recordset libraries: one database opened through a driver, statements with
// bound parameters, and the rows of one query read field by field as texts.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

#include "core/boxes.h"
#include "core/compiled_format.h"
#include "core/limits.h"
#include "core/numbers.h"
#include "core/state.h"
#include "core/text_convert.h"
#include "lib/database_session.h"
#include "lib/library.h"
#include "tandrel/failure.h"

namespace tandrel {
namespace {

/// The most parameters one statement takes: far more than the fields of any row a script
/// keeps, while a call's argument list stays small enough to read at a glance.
constexpr int16_t kMaxStatementParameters = 100;
/// The longest field text a recordset gives: its result is a text literal in the line, and a
/// line is walked with 16-bit positions, so it holds fewer than kMaxPosition characters, two
/// of them the quotes. A longer field is a run-time failure, never cut short.
constexpr std::size_t kMaxFieldCharacters = kMaxPosition - 3;

/// A problem a database routine reports with its box, after which the script goes on: a
/// database that cannot be opened, a statement the database refuses, a field that is not
/// there. It never leaves this file.
struct DatabaseProblem {
    std::string description;
};

/// `text` with its ASCII capitals made small letters, for comparisons that ignore their case.
Text withSmallAsciiLetters(Text text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

Value falseResult() { return truth(false); }

DatabaseSession& sessionOf(const LibraryCall& call) { return *call.state.database; }

/// Runs `work` of a driver. A driver's failure becomes a problem of the routine, except when
/// the run was stopped meanwhile: the run then ends with its own failure ("interrupted",
/// "time limit: ...").
template <typename Work>
auto throughDriver(EngineState& state, Work&& work) {
    try {
        return work();
    } catch (const Failure& failure) {
        state.runControl.check();
        throw DatabaseProblem{failure.what()};
    }
}

/// Runs `routine`: a problem shows the box "Database error: " and its description, is kept
/// for `Database.lastError()` and gives `fallback`; success empties the latest error. The
/// kept description (which may quote the database's data) has its double quotes made single
/// ones and the first characters of the markers made "?", so that as a text literal it is
/// read as nothing but itself.
template <typename Routine>
Value reporting(const LibraryCall& call, Value (*fallback)(), Routine&& routine) {
    DatabaseSession& session = sessionOf(call);
    try {
        Value result = routine(session);
        session.lastError.clear();
        return result;
    } catch (const DatabaseProblem& problem) {
        const Text description = fromUtf8(problem.description);
        showErrorBox(call.state, u"Database error: " + description, kTitleTandrelError,
                     BoxIcon::Error);
        session.lastError = description;
        std::replace(session.lastError.begin(), session.lastError.end(), u'"', u'\'');
        for (char16_t marker : {kCallMarker.open, kPropertyMarker.open, kInstanceMarker.open,
                                kArgumentSeparator.front()})
            std::replace(session.lastError.begin(), session.lastError.end(), marker, u'?');
        return fallback();
    }
}

DatabaseConnection& openConnection(DatabaseSession& session) {
    if (!session.connection) throw DatabaseProblem{"no database is open"};
    return *session.connection;
}

DatabaseRows& openRows(DatabaseSession& session) {
    if (!session.rows) throw DatabaseProblem{"no recordset is open"};
    return *session.rows;
}

/// A parameter as the script gave it, evaluated: a text literal binds its text, a number
/// binds as a whole number or a real one, nothing binds NULL, and any other value its text.
DatabaseValue parameterValue(const Text& valueText) {
    if (valueText.empty()) return DatabaseValue::null();
    if (valueText.size() >= 2 && valueText.front() == u'"' && valueText.back() == u'"')
        return DatabaseValue::ofText(
            toUtf8(std::u16string_view(valueText).substr(1, valueText.size() - 2)));
    const std::string text = toUtf8(valueText);
    std::int64_t whole = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
    if (error == std::errc() && end == text.data() + text.size())
        return DatabaseValue::ofInteger(whole);
    char* realEnd = nullptr;
    const double real = std::strtod(text.c_str(), &realEnd);
    const bool isNumber = text.find_first_not_of("0123456789.-+Ee") == std::string::npos;
    if (isNumber && realEnd == text.c_str() + text.size()) return DatabaseValue::ofReal(real);
    return DatabaseValue::ofText(text);
}

/// The parameters of a statement call: every argument after the first.
std::vector<DatabaseValue> statementParameters(const LibraryCall& call) {
    std::vector<DatabaseValue> parameters;
    for (std::size_t i = 1; i < call.args.size(); ++i)
        parameters.push_back(parameterValue(argumentValueText(call, i)));
    return parameters;
}

/// The statement for the driver, its parameters checked. The character 0 ends a text for some
/// client libraries, which would then run or store less than the script wrote, so a statement
/// or a text parameter that holds one is refused.
std::string statementText(const Text& statement, std::span<const DatabaseValue> parameters) {
    if (statement.find(u'\0') != Text::npos)
        throw DatabaseProblem{"the statement holds the character 0"};
    for (const DatabaseValue& parameter : parameters)
        if (parameter.kind == DatabaseValue::Kind::text &&
            parameter.text.find('\0') != std::string::npos)
            throw DatabaseProblem{"a parameter holds the character 0"};
    return toUtf8(statement);
}

/// Whether `bytes` are UTF-8 text throughout.
bool isUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        auto codePoint = utf8CodePointAt(bytes, at);
        if (!codePoint) return false;
        at += codePoint->length;
    }
    return true;
}

/// Whether `text`, put into a line as a text literal, would be read as more than that text: a
/// double quote ends the literal, the markers of calls and properties are found inside
/// literals too (so a stored "ƒ1£System.delete(...)ƒ1£" would run), an instance marker pair
/// chooses the window of the call around it, and the argument separator splits its arguments.
bool readAsMoreThanText(std::u16string_view text) {
    return text.find(u'"') != std::u16string_view::npos || holdsNumberedMarker(text, kCallMarker) ||
           holdsNumberedMarker(text, kPropertyMarker) ||
           (text.find(kInstanceMarker.open) != std::u16string_view::npos &&
            text.find(kInstanceMarker.close) != std::u16string_view::npos) ||
           text.find(kArgumentSeparator) != std::u16string_view::npos;
}

/// `text` from the database as a text of the engine; one the engine cannot hold as a text
/// literal is refused, never changed.
Text scriptText(const Text& text, const std::string& what) {
    if (readAsMoreThanText(text))
        throw DatabaseProblem{what +
                              " holds a double quote or characters the engine reads as markers "
                              "(ƒ…£, ®…©, ¢ and ¤, æ,Ø), which no text in a line can hold"};
    return text;
}

/// A field as a text: NULL as the empty text, whole numbers with all their digits, other
/// numbers in the engine's number form, everything else as the database writes it.
Text fieldText(const DatabaseValue& value, const std::string& fieldName) {
    switch (value.kind) {
        case DatabaseValue::Kind::null: return {};
        case DatabaseValue::Kind::integer: return fromUtf8(std::to_string(value.integer));
        case DatabaseValue::Kind::real: return engineNumberForm(value.real);
        case DatabaseValue::Kind::text: break;
    }
    if (!isUtf8(value.text))
        throw DatabaseProblem{"the field " + fieldName + " holds bytes that are no UTF-8 text"};
    Text text = scriptText(fromUtf8(value.text), "the field " + fieldName);
    if (text.size() > kMaxFieldCharacters)
        throw Failure("Overflow: the field " + fieldName + " holds " + std::to_string(text.size()) +
                      " characters, more than the " + std::to_string(kMaxFieldCharacters) +
                      " a text in a line may hold");
    return text;
}

/// The 0-based index of the field a script names: a text names a field by its name (exact,
/// else ignoring the case of ASCII letters), a number by its position from 1.
int fieldIndex(const LibraryCall& call, DatabaseRows& rows, std::size_t argument) {
    const Text chosen = argumentValueText(call, argument);
    const int count = throughDriver(call.state, [&] { return rows.fieldCount(); });
    if (chosen.size() >= 2 && chosen.front() == u'"' && chosen.back() == u'"') {
        const Text name = chosen.substr(1, chosen.size() - 2);
        const Text foldedName = withSmallAsciiLetters(name);
        int caseless = -1;
        for (int i = 0; i < count; ++i) {
            const Text fieldName =
                fromUtf8(throughDriver(call.state, [&] { return rows.fieldName(i); }));
            if (fieldName == name) return i;
            if (caseless < 0 && withSmallAsciiLetters(fieldName) == foldedName) caseless = i;
        }
        if (caseless >= 0) return caseless;
        throw DatabaseProblem{"the recordset has no field named " + toUtf8(name)};
    }
    const double number = readArgumentNumber(call, chosen);
    if (!(number >= 1 && number <= count) || number != static_cast<int>(number))
        throw DatabaseProblem{"the recordset has no field " + toUtf8(chosen) + " (it has " +
                              std::to_string(count) + ")"};
    return static_cast<int>(number) - 1;
}

/// The current row's field that argument `argument` names.
DatabaseValue currentField(const LibraryCall& call, DatabaseSession& session, std::size_t argument,
                           std::string& name) {
    DatabaseRows& rows = openRows(session);
    const int index = fieldIndex(call, rows, argument);
    name = throughDriver(call.state, [&] { return rows.fieldName(index); });
    if (!session.onRow) throw DatabaseProblem{"the recordset is past its last row"};
    return throughDriver(call.state, [&] { return rows.field(index); });
}

// Database.

// A database already open is closed first. Opening without drivers is the host's mistake,
// which ends the run.
Value open(const LibraryCall& call) {
    const Text connection = argumentText(call, 0);
    return reporting(call, falseResult, [&](DatabaseSession& session) {
        if (session.options.drivers.empty())
            throw Failure("Database.open: the host has given the engine no database driver");
        closeDatabase(call.state);
        const std::string text = toUtf8(connection);
        for (const auto& driver : session.options.drivers) {
            if (!driver->accepts(text)) continue;
            session.connection =
                throughDriver(call.state, [&] { return driver->open(text, session.waits); });
            return truth(true);
        }
        throw DatabaseProblem{"no database driver takes this connection text"};
    });
}

Value close(const LibraryCall& call) {
    return reporting(call, falseResult, [&](DatabaseSession& session) {
        const bool wasOpen = session.connection != nullptr;
        closeDatabase(call.state);
        return truth(wasOpen);
    });
}

Value isOpen(const LibraryCall& call) {
    return reporting(call, falseResult,
                     [](DatabaseSession& session) { return truth(session.connection != nullptr); });
}

Value execute(const LibraryCall& call) {
    const Text statement = argumentText(call, 0);
    const std::vector<DatabaseValue> parameters = statementParameters(call);
    return reporting(call, falseResult, [&](DatabaseSession& session) {
        DatabaseConnection& connection = openConnection(session);
        const std::string text = statementText(statement, parameters);
        session.rowsChanged = 0;
        session.rowsChanged =
            throughDriver(call.state, [&] { return connection.execute(text, parameters); });
        return truth(true);
    });
}

Value rowsChanged(const LibraryCall& call) {
    return reporting(call, emptyResult, [](DatabaseSession& session) {
        return Value(fromUtf8(std::to_string(session.rowsChanged)));
    });
}

template <void (DatabaseConnection::*step)()>
Value transactionStep(const LibraryCall& call) {
    return reporting(call, falseResult, [&](DatabaseSession& session) {
        DatabaseConnection& connection = openConnection(session);
        throughDriver(call.state, [&] { (connection.*step)(); });
        return truth(true);
    });
}

Value lastError(const LibraryCall& call) { return literalOf(sessionOf(call).lastError); }

// Recordset.

// A recordset already open is closed first; the new one stands on its first row, if any.
Value query(const LibraryCall& call) {
    const Text statement = argumentText(call, 0);
    const std::vector<DatabaseValue> parameters = statementParameters(call);
    return reporting(call, falseResult, [&](DatabaseSession& session) {
        DatabaseConnection& connection = openConnection(session);
        const std::string text = statementText(statement, parameters);
        session.rows.reset();
        session.onRow = false;
        auto rows = throughDriver(call.state, [&] { return connection.query(text, parameters); });
        session.onRow = throughDriver(call.state, [&] { return rows->next(); });
        session.rows = std::move(rows);
        return truth(true);
    });
}

Value next(const LibraryCall& call) {
    return reporting(call, falseResult, [&](DatabaseSession& session) {
        DatabaseRows& rows = openRows(session);
        if (session.onRow) session.onRow = throughDriver(call.state, [&] { return rows.next(); });
        return truth(session.onRow);
    });
}

Value endOfRows(const LibraryCall& call) {
    return reporting(
        call, [] { return truth(true); },
        [](DatabaseSession& session) {
            openRows(session);
            return truth(!session.onRow);
        });
}

Value field(const LibraryCall& call) {
    return reporting(call, emptyResult, [&](DatabaseSession& session) {
        std::string name;
        const DatabaseValue value = currentField(call, session, 0, name);
        return literalOf(fieldText(value, name));
    });
}

Value isNull(const LibraryCall& call) {
    return reporting(call, falseResult, [&](DatabaseSession& session) {
        std::string name;
        return truth(currentField(call, session, 0, name).kind == DatabaseValue::Kind::null);
    });
}

Value fieldCount(const LibraryCall& call) {
    return reporting(call, emptyResult, [&](DatabaseSession& session) {
        DatabaseRows& rows = openRows(session);
        return Value::number(throughDriver(call.state, [&] { return rows.fieldCount(); }));
    });
}

Value fieldName(const LibraryCall& call) {
    return reporting(call, emptyResult, [&](DatabaseSession& session) {
        DatabaseRows& rows = openRows(session);
        const int index = fieldIndex(call, rows, 0);
        const std::string name = throughDriver(call.state, [&] { return rows.fieldName(index); });
        return literalOf(
            scriptText(fromUtf8(name), "the name of field " + std::to_string(index + 1)));
    });
}

Value closeRows(const LibraryCall& call) {
    return reporting(call, falseResult, [](DatabaseSession& session) {
        const bool wasOpen = session.rows != nullptr;
        session.rows.reset();
        session.onRow = false;
        return truth(wasOpen);
    });
}

constexpr LibraryEntry kDatabaseEntries[] = {
    {u"Database.open(", true, 1, 1, open, falseResult},
    {u"Database.close()", false, 0, 0, close, falseResult},
    {u"Database.isOpen()", false, 0, 0, isOpen, falseResult},
    {u"Database.execute(", true, 1, 1 + kMaxStatementParameters, execute, falseResult},
    {u"Database.rowsChanged()", false, 0, 0, rowsChanged, emptyResult},
    {u"Database.begin()", false, 0, 0, transactionStep<&DatabaseConnection::begin>, falseResult},
    {u"Database.commit()", false, 0, 0, transactionStep<&DatabaseConnection::commit>, falseResult},
    {u"Database.rollback()", false, 0, 0, transactionStep<&DatabaseConnection::rollback>,
     falseResult},
    {u"Database.lastError()", false, 0, 0, lastError, emptyResult},
};

constexpr LibraryEntry kRecordsetEntries[] = {
    {u"Recordset.open(", true, 1, 1 + kMaxStatementParameters, query, falseResult},
    {u"Recordset.next()", false, 0, 0, next, falseResult},
    {u"Recordset.eof()", false, 0, 0, endOfRows, falseResult},
    {u"Recordset.field(", true, 1, 1, field, emptyResult},
    {u"Recordset.isNull(", true, 1, 1, isNull, falseResult},
    {u"Recordset.fieldCount()", false, 0, 0, fieldCount, emptyResult},
    {u"Recordset.fieldName(", true, 1, 1, fieldName, emptyResult},
    {u"Recordset.close()", false, 0, 0, closeRows, falseResult},
};

}  // namespace

// The setting speaks only for hosts that offer databases: an engine given no driver stays as
// it always was, whatever the user's settings say.
bool databaseLibrariesOn(EngineState& state) {
    DatabaseSession& session = *state.database;
    if (session.options.enabled) return true;
    if (session.options.drivers.empty()) return false;
    if (!session.onInSettings) {
        const Text setting = state.platform.setting(u"Tandrel", u"Libraries", u"Database", u"");
        session.onInSettings = withSmallAsciiLetters(setting) == u"on";
    }
    return *session.onInSettings;
}

void closeDatabase(EngineState& state) {
    DatabaseSession& session = *state.database;
    session.rows.reset();
    session.onRow = false;
    session.connection.reset();
}

std::span<const LibraryEntry> databaseEntries() { return kDatabaseEntries; }
std::span<const LibraryEntry> recordsetEntries() { return kRecordsetEntries; }

}  // namespace tandrel
