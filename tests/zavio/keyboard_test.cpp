#include <gtest/gtest.h>

#include <cstdlib>

#include "page_helpers.h"
#include "platform/console_handover.h"
#include "platform/key_source.h"
#include "zavio/console.h"
#include "zavio/keyboard.h"

namespace {

struct ScriptReset : ::testing::Test {
    void TearDown() override { useScriptedKeys({}); }
};

TEST(TerminalKeys, ByteSequencesGivePcCodes) {
    struct Case {
        const char* bytes;
        int code;
        std::size_t length;
    } cases[] = {
        {"\r", KeyEnter, 1},         {"\n", KeyEnter, 1},         {"\x7f", KeyBackspace, 1},
        {"\b", KeyBackspace, 1},     {"\x19", KeyCtrlY, 1},       {"y", 'y', 1},
        {"\x1b[A", KeyUp, 3},        {"\x1b[B", KeyDown, 3},      {"\x1b[C", KeyRight, 3},
        {"\x1b[D", KeyLeft, 3},      {"\x1bOD", KeyLeft, 3},      {"\x1b[1;5D", KeyLeft, 6},
        {"\x1b[H", KeyHome, 3},      {"\x1bOH", KeyHome, 3},      {"\x1b[1~", KeyHome, 4},
        {"\x1b[7~", KeyHome, 4},     {"\x1b[F", KeyEnd, 3},       {"\x1b[4~", KeyEnd, 4},
        {"\x1b[8~", KeyEnd, 4},      {"\x1b[5~", KeyPgUp, 4},     {"\x1b[6~", KeyPgDn, 4},
        {"\x1b[2~", KeyInsert, 4},   {"\x1b[3~", KeyDelete, 4},   {"\x1bOP", KeyF1, 3},
        {"\x1bOQ", KeyF2, 3},        {"\x1bOR", KeyF3, 3},        {"\x1bOS", KeyF4, 3},
        {"\x1b[11~", KeyF1, 5},      {"\x1b[15~", KeyF5, 5},      {"\x1b[17~", KeyF6, 5},
        {"\x1b[18~", KeyF7, 5},      {"\x1b[19~", KeyF8, 5},      {"\x1b[20~", KeyF9, 5},
        {"\x1b[21~", KeyF10, 5},     {"\x1b[[A", KeyF1, 4},       {"\x1b[[E", KeyF5, 4},
        {"\x1b[99~", 0, 5},          {"\xc3\xa4", 0x84, 2},      {"\xe2\x82\xac", 0, 3},
        {"\xff", 0, 1},
        // Alt+letter and Alt+digit arrive as Esc and the key: the PC's Alt
        // codes, never Esc followed by the letter.
        {"\x1bx", 0x2D00, 2},        {"\x1bX", 0x2D00, 2},        {"\x1by", 0x1500, 2},
        {"\x1bq", 0x1000, 2},        {"\x1bp", 0x1900, 2},        {"\x1b" "a", 0x1E00, 2},
        {"\x1bl", 0x2600, 2},        {"\x1bz", 0x2C00, 2},        {"\x1bm", 0x3200, 2},
        {"\x1b" "c", 0x2E00, 2},        {"\x1b" "1", 0x7800, 2},        {"\x1b" "9", 0x8000, 2},
        {"\x1b" "0", 0x8100, 2},
        // Esc before anything else stays Esc; that key follows on its own.
        {"\x1b\x1b", KeyEsc, 1},     {"\x1b-", KeyEsc, 1},        {"\x1b\r", KeyEsc, 1},
        // Control keys a terminal would take for flow control or signals
        // arrive as the PC's control codes (the main loop decides).
        {"\x03", 3, 1},              {"\x13", 0x13, 1},           {"\x11", 0x11, 1},
        {"\x1c", 0x1C, 1},           {"\x1a", 0x1A, 1},           {"\x0c", 12, 1},
    };
    for (const Case& c : cases) {
        auto key = platform::decodeKey(c.bytes, true);
        ASSERT_TRUE(key.has_value()) << c.bytes + 1;
        EXPECT_EQ(key->code, c.code) << c.bytes + 1;
        EXPECT_EQ(key->length, c.length) << c.bytes + 1;
    }
}

TEST(TerminalKeys, LoneEscWaitsForTheRestThenStandsAlone) {
    for (const char* prefix : {"\x1b", "\x1b[", "\x1b[1;5", "\x1b[[", "\xc3"}) {
        EXPECT_FALSE(platform::decodeKey(prefix, true).has_value()) << prefix + 1;
        auto key = platform::decodeKey(prefix, false);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->length, 1u);
    }
    EXPECT_EQ(platform::decodeKey("\x1b", false)->code, KeyEsc);
    // Esc O starts the F1..F4 sequences of many terminals; alone it is Alt+O.
    EXPECT_FALSE(platform::decodeKey("\x1bO", true).has_value());
    EXPECT_EQ(platform::decodeKey("\x1bO", false)->code, 0x1800);
    EXPECT_EQ(platform::decodeKey("\x1bO", false)->length, 2u);
}

TEST_F(ScriptReset, ReadKeyAndPeekKey) {
    useScriptedKeys({'a', KeyUp});
    EXPECT_EQ(keyboard->peekKey(), 'a');
    EXPECT_EQ(keyboard->peekKey(), 'a') << "peek leaves the key";
    EXPECT_EQ(keyboard->readKey(1), 'a');
    EXPECT_EQ(keyboard->readKey(0), KeyUp);
    EXPECT_EQ(keyboard->readKey(1), 0) << "mode 1 with no key waiting";
    EXPECT_EQ(keyboard->peekKey(), 0);
    EXPECT_EQ(keyboard->readKey(0), KeyEsc) << "no key can come: Esc instead of waiting for ever";
}

TEST_F(ScriptReset, GetKeyWaitsForAnAcceptedKey) {
    const int codes[] = {KeyEsc, KeyDelete};
    useScriptedKeys({KeyEnter, 'a', KeyDelete, 'b'});
    EXPECT_EQ(getKey(std::make_unique<FEArray>(codes, 2)), KeyDelete);
    EXPECT_EQ(getKey(), 'b');
}

TEST_F(ScriptReset, KeyFieldTakesOnlyItsKeys) {
    useScriptedKeys({'x', KeyEnter, 'n'});
    KeyField field("YyNn");
    EXPECT_EQ(field.edit(*keyboard), 'n');
    EXPECT_EQ(field.lastKey(), 'n');
    EXPECT_FALSE(field.check());

    useScriptedKeys({'x'});
    KeyField starved("YyNn");
    EXPECT_EQ(starved.edit(*keyboard), KeyEsc) << "a prompt without input ends instead of hanging";
}

TEST_F(ScriptReset, CtrlLRepaintsAndNeverReachesTheCaller) {
    useScriptedKeys({KeyCtrlL, 'a', KeyCtrlL, KeyCtrlL, 'b'});
    EXPECT_EQ(keyboard->peekKey(), 'a');
    EXPECT_EQ(keyboard->readKey(0), 'a');
    EXPECT_EQ(keyboard->readKey(0), 'b');
}

// The stop request cannot be taken back, so it is tried in a child process:
// a prompt that refuses Esc and is still waiting ends with Esc, keys
// pressed before included (the operator is not asked any more).
TEST(StopRequest, PromptsEndWithEscAsNo) {
    auto stoppedPrompt = [] {
        useScriptedKeys({'x', 'y'});
        platform::requestStop();
        KeyField question("YyNn");
        std::exit(question.edit(*keyboard) == KeyEsc && keyboard->inputExhausted() ? 0 : 1);
    };
    EXPECT_EXIT(stoppedPrompt(), ::testing::ExitedWithCode(0), "");
}

TEST(ExitKeys, EscFromTheStartAndHandlersCalled) {
    EXPECT_TRUE(keyboard->isExitKey(KeyEsc));
    EXPECT_FALSE(keyboard->isExitKey(KeyEnter));

    static int calls = 0;
    keyboard->addExitKey(KeyPgDn, [](ExitKey& entry, int code) { calls += entry.code == code; });
    EXPECT_TRUE(keyboard->isExitKey(KeyPgDn));
    EXPECT_EQ(calls, 1);
    keyboard->removeExitKey(KeyPgDn);
    EXPECT_FALSE(keyboard->isExitKey(KeyPgDn));
    EXPECT_TRUE(keyboard->isExitKey(KeyEsc));
}

TEST_F(ScriptReset, PressAnyKeyWritesThePromptAndReturnsTheKey) {
    resetPage();
    screen->gotoXY(2, 3);
    useScriptedKeys({KeyF10});
    EXPECT_EQ(pressAnyKey(), KeyF10);
    EXPECT_EQ(rowText(3, 2, 17), "Press any key...");
}

TEST(Keyboard, SwitchesStartAsDocumented) {
    BiosKeyboard fresh;
    EXPECT_FALSE(fresh.insertMode);
    EXPECT_FALSE(fresh.upperCase);
    EXPECT_FALSE(fresh.exitAtEdges);
    EXPECT_TRUE(fresh.clearOnFirstKey);
    EXPECT_EQ(fresh.reserved(), 0);
    EXPECT_EQ(fresh.readKey(1), 0);
}

// A key that arrives only after the given number of passes.
class LateKey : public platform::KeySource {
public:
    LateKey(const int& passes, int after) : passes_(passes), after_(after) {}
    int peekKey() override { return passes_ >= after_ && !taken_ ? 'k' : 0; }
    int readKey() override {
        taken_ = true;
        return 'k';
    }
    bool exhausted() override { return taken_; }
    void waitForKey(int) override { ++waits; }
    int waits = 0;

private:
    const int& passes_;
    int after_;
    bool taken_ = false;
};

// While a dialog waits for a key the server's pass runs (serving goes on),
// and the keyboard waits only when the pass had nothing to do.
TEST_F(ScriptReset, ADialogWaitingForAKeyLetsThePassRunUntilTheKeyComes) {
    int passes = 0;
    LateKey source(passes, 3);
    static_cast<BiosKeyboard&>(*keyboard).setKeySource(&source);
    runWhileDialogsWait([&] { return ++passes == 2; });  // idle once, on the second pass
    EXPECT_EQ(getKey(), 'k');
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(source.waits, 1);
    runWhileDialogsWait({});
}

}  // namespace
