// The keyboard: every key of the console arrives here as one integer code,
// the character code for ordinary keys and scan code x 256 for extended keys
// (arrows, Home, End, PgUp, PgDn, Insert, Delete, F1..F10). BiosKeyboard reads
// them from a platform key source (platform/key_source.h): the terminal, a
// script in tests, or none when the server runs without a terminal.
//
// Ctrl+L never reaches a caller: it repaints the whole terminal. Once a stop
// is requested (platform::stopRequested) the keyboard counts as exhausted.
//
// Without a terminal and without a script no key can ever arrive: then
// readKey(0) returns Esc (27) at once instead of waiting for ever, and a
// KeyField whose key set refuses Esc ends with Esc all the same, so no
// prompt can hang an unattended server.
#pragma once

#include <functional>
#include <list>
#include <memory>

#include "base/fearray.h"
#include "platform/key_codes.h"
#include "zavio/inputfield.h"

namespace platform {
class KeySource;
}

using platform::KeyBackspace, platform::KeyEnter, platform::KeyCtrlC, platform::KeyCtrlL, platform::KeyCtrlY,
    platform::KeyEsc, platform::KeyHome,
    platform::KeyUp, platform::KeyPgUp, platform::KeyLeft, platform::KeyRight, platform::KeyEnd, platform::KeyDown,
    platform::KeyPgDn, platform::KeyInsert, platform::KeyDelete, platform::KeyF1, platform::KeyF2, platform::KeyF3,
    platform::KeyF4, platform::KeyF5, platform::KeyF6, platform::KeyF7, platform::KeyF8, platform::KeyF9,
    platform::KeyF10;

struct ExitKey {
    int code;
    void (*handler)(ExitKey&, int);
};

class Keyboard {
public:
    bool insertMode = false, upperCase = false, exitAtEdges = false, clearOnFirstKey = true;

    Keyboard() = default;
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    virtual ~Keyboard();

    // Mode 1: 0 at once when no key waits. Mode 0: waits for the next key.
    virtual int readKey(int mode) = 0;
    // The next key without removing it, or 0; never waits.
    virtual int peekKey() = 0;
    virtual int reserved();
    // True when no key can ever arrive (no terminal, script used up).
    virtual bool inputExhausted() { return false; }

    void addExitKey(int code, void (*handler)(ExitKey&, int) = nullptr);
    void removeExitKey(int code);
    // At the first entry with this code calls its handler (if any) and answers true.
    bool isExitKey(int code);

private:
    std::list<ExitKey> exitKeys_;
};

// The keyboard over a platform key source. Its exit-key list starts with Esc.
class BiosKeyboard : public Keyboard {
public:
    BiosKeyboard();
    int readKey(int mode) override;
    int peekKey() override;
    bool inputExhausted() override;

    // The source keys come from; nullptr means none (no key ever arrives).
    // The source is not owned.
    void setKeySource(platform::KeySource* source);
    // While a dialog waits for a key (readKey(0) with none waiting), `pass`
    // runs again and again under the open windows until a key comes or input
    // ends; when it returns true (nothing to do) the wait goes on for up to a
    // second. Never run from within itself. Empty: plain waiting.
    void setPassWhileWaiting(std::function<bool()> pass);

private:
    void runPassesUntilKey();

    platform::KeySource* source_ = nullptr;
    std::function<bool()> passWhileWaiting_;
    bool inPass_ = false;
};

extern Keyboard* keyboard;

// Waits for a key that `accepted` does not reject (any key without a set) and
// returns its code; draws nothing.
int getKey(std::unique_ptr<FEArray> accepted = nullptr);

// Writes "Press any key..." on the screen at its cursor, waits for a key and
// returns its code.
int pressAnyKey();

// A field that only waits for a key, optionally one of a set.
class KeyField : public InputField {
public:
    KeyField();
    explicit KeyField(std::unique_ptr<FEArray> accepted);
    explicit KeyField(const char* keys);
    ~KeyField() override;

    void load() override;
    int edit(Keyboard& keyboard) override;
    bool check() override;

private:
    std::unique_ptr<FEArray> accepted_;
};
