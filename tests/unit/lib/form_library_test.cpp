// The Form and Printer libraries, the window table's lookup and the window properties.
#include "lib/frm_base.h"
#include "lib/library.h"
#include "library_test_support.h"

namespace tandrel::testing {
namespace {

// Builds the full event expected from a window, as the tests compare whole event lists. Actions
// without a text, such as "create" or "hide", leave `value` empty.
UiEvent windowEvent(int window, const char* action, const Text& value = {}) {
    return UiEvent{"window", {}, value, 0, window, action};
}

class FormLibrary : public LibraryTest {
protected:
    // Runs one call text for window `n` and gives the result's text form, in which numbers are
    // bare and texts keep their quotes: 2 against "Form1" in quotes.
    Text form(const Text& text, int16_t n) { return engine.Execute_Form(text, n).textForm(); }
    // Returns a reference to the engine's own table, so checks see what the latest calls did to
    // it.
    auto& table() { return stateOf(engine).frmTable; }
};

// The window number is the index into the table, so opening window 2 first needs three slots, with
// 0 and 1 left empty.
TEST_F(FormLibrary, OpenGrowsTheTableToTheWindowAndShowsOnlyThatOne) {
    EXPECT_EQ(u8(form(u"Form.open()", 2)), "2");
    ASSERT_EQ(table().size(), 3u);
    EXPECT_FALSE(table()[0]);
    EXPECT_FALSE(table()[1]);
    EXPECT_TRUE(table()[2]);
    EXPECT_EQ(platform.events,
              (std::vector<UiEvent>{windowEvent(2, "create"), windowEvent(2, "show")}));

    // The address is kept to show that opening window 2 again reuses its object and sends only
    // "show". Window 1 fills its empty slot without resizing the table.
    frmBase* second = table()[2].get();
    platform.events.clear();
    EXPECT_EQ(u8(form(u"Form.open()", 1)), "1");
    EXPECT_EQ(u8(form(u"Form.open()", 2)), "2");
    EXPECT_EQ(table().size(), 3u);
    EXPECT_EQ(table()[2].get(), second);
    EXPECT_EQ(platform.events,
              (std::vector<UiEvent>{windowEvent(1, "create"), windowEvent(1, "show"),
                                    windowEvent(2, "show")}));
}

// Window 2 gives the table slots 0 to 2. Closing window 1 or reading the caption of window 0
// creates the window in its empty slot, without a "show". Window 2 exists already, so reading its
// caption sends no event. The default caption is "Form1" whatever the number.
TEST_F(FormLibrary, CloseAndCaptionReachEmptySlotsAsNewHiddenWindows) {
    form(u"Form.open()", 2);
    platform.events.clear();
    EXPECT_EQ(u8(form(u"Form.close()", 1)), "1");
    EXPECT_EQ(u8(form(u"Form.caption()", 0)), "\"Form1\"");
    EXPECT_EQ(u8(form(u"Form.caption()", 2)), "\"Form1\"");
    EXPECT_EQ(platform.events,
              (std::vector<UiEvent>{windowEvent(1, "create"), windowEvent(1, "hide"),
                                    windowEvent(0, "create")}));
}

// Arguments are evaluated before they reach the window, so print(1+1) sends "2". Reading the
// caption back sends no event, which is why the list holds only three.
TEST_F(FormLibrary, CaptionAndPrintTakeTheEvaluatedText) {
    form(u"Form.open()", 1);
    platform.events.clear();
    EXPECT_EQ(u8(form(u"Form.caption(\"Hello\")", 1)), "1");
    EXPECT_EQ(u8(form(u"Form.caption()", 1)), "\"Hello\"");
    EXPECT_EQ(u8(form(u"Form.print(\"one\")", 1)), "1");
    EXPECT_EQ(u8(form(u"Form.print(1+1)", 1)), "1");
    EXPECT_EQ(platform.events, (std::vector<UiEvent>{windowEvent(1, "caption", u"Hello"),
                                                     windowEvent(1, "print", u"one"),
                                                     windowEvent(1, "print", u"2")}));
}

// A known method with a wrong argument count gives an empty result, while a call text that is not
// recognised gives "#ERROR#". open and close with something in the parentheses fall in the second
// group, and so does "Open", because case counts.
TEST_F(FormLibrary, WrongCountsAndUnknownCallTexts) {
    form(u"Form.open()", 1);
    platform.events.clear();
    const Text two = u"Form.caption(\"a\"" + kSep + u"\"b\")";
    checkCases({{two, u"", {u"Argumentos inválidos: '" + two + u"'"}},
                {u"Form.print()", u"", {u"Argumentos inválidos: 'Form.print()'"}},
                {u"Form.open(1)", u"\"#ERROR#\"", {u"Método não existente: Form.open(1)"}},
                {u"Form.close(x)", u"\"#ERROR#\"", {u"Método não existente: Form.close(x)"}},
                {u"Form.Open()", u"\"#ERROR#\"", {u"Método não existente: Form.Open()"}}},
               [&](const Text& text) { return engine.Execute_Form(text, 1); });
    // The rejected two-argument call must not have changed the caption.
    EXPECT_EQ(u8(form(u"Form.caption()", 1)), "\"Form1\"");
}

// Only open grows the table: caption and close need a slot that is already there, so with window 2
// as the last one, window 3 fails. A negative number fails for open too. These failures are
// thrown, without a message box, and leave the table's size as it was.
TEST_F(FormLibrary, WindowNumbersTheTableDoesNotReachAreRunTimeFailures) {
    checkFailures({{u"Form.caption()", "no window has been opened"},
                   {u"Form.close()", "no window has been opened"}},
                  [&](const Text& text) { return form(text, 1); });
    form(u"Form.open()", 2);
    checkFailures({{u"Form.caption()", "last window is 2"}, {u"Form.close()", "last window is 2"}},
                  [&](const Text& text) { return form(text, 3); });
    checkFailures({{u"Form.open()", "window -1"}, {u"Form.caption()", "window -1"}},
                  [&](const Text& text) { return form(text, -1); });
    EXPECT_EQ(table().size(), 3u);
    EXPECT_TRUE(boxes().empty());
}

// Only the exact text "Printer.()" gives -1. Other texts give 0, even the empty one or one with a
// space between the parentheses.
TEST_F(FormLibrary, PrinterAnswersWithoutPrintingOrComplaining) {
    checkCases({{u"Printer.()", u"-1", {}},
                {u"Printer.print(\"x\")", u"0", {}},
                {u"Printer.( )", u"0", {}},
                {u"", u"0", {}}},
               [&](const Text& text) { return engine.Execute_Printer(text); });
    EXPECT_TRUE(platform.events.empty());
}

// The event carries "Text1" rather than the name passed in, and a second control fails although
// its name and position differ.
TEST_F(FormLibrary, CreateControlAddsTextOneOnceAndFailsTheSecondTime) {
    form(u"Form.open()", 1);
    platform.events.clear();
    // Slot 1 holds a window only because of the open call above; an empty slot must not be
    // dereferenced.
    frmBase& window = *table()[1];
    window.CriaControle(u"TextBox", u"any", 5, 6, u"");
    EXPECT_THROW(window.CriaControle(u"TextBox", u"other", 0, 0, u""), Failure);
    EXPECT_EQ(platform.events, (std::vector<UiEvent>{windowEvent(1, "control", u"Text1")}));
}

// The largest single is about 3.4028E38, so 3.4E38 still fits and 3.5E38 does not, with either
// sign.
TEST(SingleSizes, TheLargestSingleMagnitudeIsReadAndOneBeyondFails) {
    EXPECT_FLOAT_EQ(readLocaleSingle(u"3.4E38", NumberFormat{}), 3.4E38f);
    EXPECT_FLOAT_EQ(readLocaleSingle(u"-3.4E38", NumberFormat{}), -3.4E38f);
    EXPECT_THROW(readLocaleSingle(u"3.5E38", NumberFormat{}), Failure);
    EXPECT_THROW(readLocaleSingle(u"-3.5E38", NumberFormat{}), Failure);
}

// Adds nothing to its base; it groups the property tests under a suite name of their own.
class WindowProperties : public FormLibrary {};

// The number between the markers selects the window. Setting a height on window 1 creates it in
// its empty slot, still hidden. "Caption" with a capital, "name" and the Database property send no
// event and raise no failure, even with window 9 beyond the table.
TEST_F(WindowProperties, SizesAndCaptionsReachTheirWindow) {
    form(u"Form.open()", 2);
    platform.events.clear();
    engine.set_prp(u"Form.¢2¤.width", u"3000");
    engine.set_prp(u"Form.¢2¤.height", u"1500");
    engine.set_prp(u"Form.¢1¤.height", u"200");
    engine.set_prp(u"Form.¢2¤.Caption", u"\"x\"");
    engine.set_prp(u"Form.¢2¤.name", u"\"x\"");
    engine.set_prp(u"Database.¢9¤.width", u"5");
    EXPECT_EQ(
        platform.events,
        (std::vector<UiEvent>{windowEvent(2, "width", u"3000"), windowEvent(2, "height", u"1500"),
                              windowEvent(1, "create"), windowEvent(1, "height", u"200")}));
}

// The value is treated as an expression, so 1+2 becomes the caption "3". A property name without a
// marker reaches window 1 here.
TEST_F(WindowProperties, CaptionIsTheValueEvaluatedOnceMore) {
    form(u"Form.open()", 1);
    platform.events.clear();
    engine.set_prp(u"Form.caption", u"\"Hello\"");
    engine.set_prp(u"Form.¢1¤.caption", u"1+2");
    EXPECT_EQ(platform.events, (std::vector<UiEvent>{windowEvent(1, "caption", u"Hello"),
                                                     windowEvent(1, "caption", u"3")}));
    EXPECT_EQ(u8(form(u"Form.caption()", 1)), "\"3\"");
}

// With a decimal comma, "1500,7" is sent as 1500: the fraction is dropped, not rounded up to 1501.
// A dot makes the same size unreadable.
TEST_F(WindowProperties, SizesAreReadInTheUserLocale) {
    platform.format.decimalSeparator = u',';
    form(u"Form.open()", 1);
    platform.events.clear();
    engine.set_prp(u"Form.width", u"1500,7");
    // Stops the test here if the event is absent, because the next line indexes the list.
    ASSERT_EQ(platform.events.size(), 1u);
    EXPECT_EQ(u8(platform.events[0].text), "1500");
    EXPECT_THROW(engine.set_prp(u"Form.width", u"1500.7"), Failure);
}

TEST_F(WindowProperties, UnreachableWindowsAndNonNumbersAreRunTimeFailures) {
    checkFailures({{u"Form.width", "no window has been opened"}},
                  [&](const Text& name) { engine.set_prp(name, u"10"); });
    // Setting the name is ignored before any window lookup could fail, so it must not throw while
    // the table is still empty.
    engine.set_prp(u"Form.name", u"10");
    form(u"Form.open()", 1);
    checkFailures({{u"Form.¢2¤.caption", "last window is 1"},
                   {u"Form.¢x¤.width", "'x'"},
                   {u"Form.¤1¢.width", "instance marker"}},
                  [&](const Text& name) { engine.set_prp(name, u"10"); });
    // Window 1 is open by now, so these failures come from the value alone: not a number, empty,
    // or too large for a single.
    checkFailures({{u"abc", "'abc'"}, {u"", "not a number"}, {u"3.5E38", "single-precision"}},
                  [&](const Text& value) { engine.set_prp(u"Form.height", value); });
}

}  // namespace
}  // namespace tandrel::testing
