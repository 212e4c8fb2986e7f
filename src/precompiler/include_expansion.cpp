// Include expansion: the joined script.
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/text_convert.h"
#include "core/text_ops.h"
#include "precompiler/joined_script.h"
#include "precompiler/precompiler.h"
#include "tandrel/failure.h"
#include "tandrel/files.h"

namespace tandrel {
namespace {

constexpr std::u16string_view kIncludeKeyword = u"#include ";

/// The pieces of `text` between CR LF pairs; a text ending in CR LF gives an empty last piece,
/// and an empty text has no pieces at all.
LineList splitAtCrLf(const Text& text) {
    LineList pieces;
    if (text.empty()) return pieces;
    std::size_t begin = 0;
    while (true) {
        std::size_t end = text.find(u"\r\n", begin);
        if (end == Text::npos) {
            pieces.push_back(text.substr(begin));
            return pieces;
        }
        pieces.push_back(text.substr(begin, end - begin));
        begin = end + 2;
    }
}

Text withoutChar(Text text, char16_t c) {
    std::erase(text, c);
    return text;
}

/// The file an include name stands for: the name itself when such a file exists (relative
/// names from the current directory), else the include directory directly followed by the
/// name (no separator is inserted: the setting carries its own final "/"); empty when neither
/// exists. Names are taken literally: no wildcard is expanded.
Text resolveInclude(const Text& name, const Text& includeDir) {
    if (isOrdinaryFile(name)) return name;
    if (isOrdinaryFile(includeDir + name)) return includeDir + name;
    return Text();
}

/// The bytes of the script file `file`, whose permissions `joined` takes in; a Failure,
/// before anything is read, when it has more than kMaxScriptFileBytes.
std::string readScriptBytes(JoinedScript& joined, const Text& file) {
    std::string bytes = readOrdinaryFile(toPath(file), kMaxScriptFileBytes);
    joined.permissions &= permissionsOf(toPath(file));
    return bytes;
}

/// The text of the user's file `file`, whose bytes are `bytes`, read as the engine's source
/// reading says; what it converted goes to `joined`. A Failure naming the place, recorded in
/// the engine's report, when the bytes cannot be read as text.
Text readSource(EngineState& state, JoinedScript& joined, const Text& file,
                std::string_view bytes) {
    DecodedSource decoded = decodeSource(bytes, state.sourceReading);
    if (decoded.problem) {
        const SourceProblem& problem = *decoded.problem;
        state.precompilation.unreadableSource = UnreadableSource{file, problem};
        throw Failure(toUtf8(file) + ":" + std::to_string(problem.line) + ":" +
                      std::to_string(problem.column) + ": " + problem.description);
    }
    if (decoded.fromUtf8 || decoded.lineFeedLines > 0 || decoded.interpreterLineSkipped)
        joined.conversions.push_back(
            {file, decoded.fromUtf8, decoded.lineFeedLines, decoded.interpreterLineSkipped});
    return std::move(decoded.text);
}

void appendIncludeLine(EngineState& state, JoinedScript& joined, const SourceLine& includeLine,
                       const Text& list, const Text& includeDir) {
    for (const Text& part : splitAt(list, u',')) {
        Text name = withoutChar(part, u'"');
        Text file = resolveInclude(name, includeDir);
        if (file.empty()) {
            joined.missingIncludes.push_back({includeLine, name});
            continue;
        }
        // Included lines go in exactly as they stand: not trimmed, tabs kept, and their own
        // include lines not expanded.
        LineList pieces =
            splitAtCrLf(readSource(state, joined, file, readScriptBytes(joined, file)));
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            SourceLine origin{file, static_cast<int>(i + 1), pieces[i]};
            joined.append(std::move(pieces[i]), std::move(origin));
        }
    }
}

}  // namespace

void failTooManyLines() {
    throw Failure("16-bit overflow: the joined script has more than " +
                  std::to_string(kMaxJoinedLines) + " lines");
}

void JoinedScript::append(Text line, SourceLine origin) {
    if (lines.size() >= kMaxJoinedLines) failTooManyLines();
    characters += line.size();
    if (characters > kMaxJoinedCharacters)
        throw Failure("the joined script has more than " + std::to_string(kMaxJoinedCharacters) +
                      " characters");
    lines.push_back(std::move(line));
    origins.push_back(std::move(origin));
}

void writeScriptFile(const std::filesystem::path& file, const LineList& lines,
                     std::filesystem::perms sourcePermissions) {
    std::string bytes;
    for (const Text& line : lines) {
        bytes += encodeCp1252(line);
        bytes += "\r\n";
    }
    replaceFile(file, bytes, FileKind::script, sourcePermissions);
}

JoinedScript joinScript(EngineState& state, const Text& source, const std::string* sourceBytes) {
    JoinedScript joined;
    // The joined script always opens with an empty line, which the line numbers count.
    joined.lines.assign(1, Text());
    joined.origins.assign(1, SourceLine{});
    Text includeDir = state.platform.setting(u"Tandrel", u"Options", u"IncludeDir", u"");
    if (sourceBytes) joined.permissions = kOwnerOnly;
    LineList lines = splitAtCrLf(readSource(
        state, joined, source, sourceBytes ? *sourceBytes : readScriptBytes(joined, source)));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Tabs first, so a line indented with a tab and then spaces is trimmed all the same.
        Text t = trimSpaces(withoutChar(lines[i], u'\t'));
        SourceLine origin{source, static_cast<int>(i + 1), lines[i]};
        if (t.starts_with(kIncludeKeyword)) {
            appendIncludeLine(state, joined, origin, trimSpaces(t.substr(kIncludeKeyword.size())),
                              includeDir);
        } else {
            joined.append(std::move(t), std::move(origin));
        }
    }
    return joined;
}

void joinIncludes(EngineState& state, const Text& arq_origem, const Text& arq_destino) {
    JoinedScript joined = joinScript(state, arq_origem);
    writeScriptFile(toPath(arq_destino), joined.lines, joined.permissions);
}

}  // namespace tandrel
