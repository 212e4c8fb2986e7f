// The library registry: one entry a prefix, its functions in the reference, and its window
// numbers as the expansion reads them.
#include "lib/library_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "engine_test.h"
#include "lib/library.h"
#include "tandrel/engine.h"

namespace tandrel {
namespace {

TEST(LibraryRegistry, NamesEachPrefixOnceAndFindsItByPrefix) {
    std::set<std::u16string_view> prefixes;
    for (const Library& library : libraries()) {
        EXPECT_TRUE(prefixes.insert(library.prefix).second) << toUtf8(library.prefix);
        EXPECT_EQ(library.prefix.back(), u'.');
        EXPECT_EQ(findLibrary(library.prefix), &library);
    }
    EXPECT_EQ(findLibrary(u"Sistema."), nullptr);
    EXPECT_EQ(findLibrary(u"System"), nullptr);
}

// Every named function of every table is described in the language reference, as
// "`System.date()`" or, for the Form library, "`w.open()`" (the empty calls "Numeric.()" and
// "String.()" are not described).
TEST(LibraryRegistry, EveryFunctionIsInTheReference) {
    std::ifstream file(TANDREL_SOURCE_DIR "/docs/reference.md");
    ASSERT_TRUE(file) << "docs/reference.md";
    std::stringstream text;
    text << file.rdbuf();
    Text reference = fromUtf8(text.str());
    for (const Library& library : libraries()) {
        if (!library.entries) continue;
        for (const LibraryEntry& entry : library.entries()) {
            Text member = Text(entry.text).substr(library.prefix.size());
            if (member.starts_with(u"(")) continue;
            EXPECT_NE(reference.find(u"." + member), Text::npos) << toUtf8(entry.text);
        }
    }
}

using LibraryRegistryCalls = testing::EngineTest;

// A window number is read for the libraries that take one, also those that run nothing; the
// other libraries leave the instance marker in the call text.
TEST_F(LibraryRegistryCalls, WindowNumbersOnlyWhereTheRegistrySaysSo) {
    for (const Library& library : libraries()) {
        Text call = Text(library.prefix) + u"\u00A2x\u00A4.f()";
        Text line = u"\u01921\u00A3" + call + u"\u01921\u00A3";
        if (library.takesWindowNumber)
            EXPECT_THROW(engine.EvalFunc(line), Failure) << toUtf8(call);
        else
            EXPECT_NO_THROW(engine.EvalFunc(line)) << toUtf8(call);
    }
}

}  // namespace
}  // namespace tandrel
