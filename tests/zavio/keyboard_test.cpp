#include <gtest/gtest.h>

#include "page_helpers.h"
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
        {"\x1b[99~", 0, 5},          {"\x1bx", KeyEsc, 1},        {"\xc3\xa4", 0x84, 2},
        {"\xe2\x82\xac", 0, 3},      {"\xff", 0, 1},
    };
    for (const Case& c : cases) {
        auto key = platform::decodeKey(c.bytes, true);
        ASSERT_TRUE(key.has_value()) << c.bytes + 1;
        EXPECT_EQ(key->code, c.code) << c.bytes + 1;
        EXPECT_EQ(key->length, c.length) << c.bytes + 1;
    }
}

TEST(TerminalKeys, LoneEscWaitsForTheRestThenStandsAlone) {
    for (const char* prefix : {"\x1b", "\x1b[", "\x1bO", "\x1b[1;5", "\x1b[[", "\xc3"}) {
        EXPECT_FALSE(platform::decodeKey(prefix, true).has_value()) << prefix + 1;
        auto key = platform::decodeKey(prefix, false);
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->length, 1u);
    }
    EXPECT_EQ(platform::decodeKey("\x1b", false)->code, KeyEsc);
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
    EXPECT_EQ(screen->pressAnyKey(), KeyF10);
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

}  // namespace
