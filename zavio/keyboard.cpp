/*
 * Holds the exit-key list, the keyboard over a platform key source, and the key-only field. Exit
 * keys are kept in a list searched from the front, and a matching entry's handler runs every time
 * it is queried. BiosKeyboard passes Ctrl+L on to a repaint and never hands it to a caller.
 * Whenever the source is missing, used up, or a stop is requested, it answers Esc rather than
 * blocking. While a wait has no key, the optional pass runs repeatedly.
 */
#include "zavio/keyboard.h"

#include <algorithm>

#include "platform/console_handover.h"
#include "platform/key_source.h"
#include "zavio/screen.h"
#include "zavio/under_windows.h"

Keyboard::~Keyboard() = default;

int Keyboard::reserved() { return 0; }

// Duplicates are allowed: each add appends an entry and each remove drops one.
void Keyboard::addExitKey(int code, void (*handler)(ExitKey&, int)) { exitKeys_.push_back(ExitKey{code, handler}); }

void Keyboard::removeExitKey(int code) {
    auto entry = std::find_if(exitKeys_.begin(), exitKeys_.end(), [code](const ExitKey& e) { return e.code == code; });
    if (entry != exitKeys_.end()) exitKeys_.erase(entry);
}

bool Keyboard::isExitKey(int code) {
    for (ExitKey& entry : exitKeys_) {
        if (entry.code != code) continue;
        // Runs on every query, so each finish-key test can trigger the handler again.
        if (entry.handler != nullptr) entry.handler(entry, code);
        return true;
    }
    return false;
}

BiosKeyboard::BiosKeyboard() { addExitKey(KeyEsc); }

void BiosKeyboard::setKeySource(platform::KeySource* source) { source_ = source; }

bool BiosKeyboard::inputExhausted() {
    return source_ == nullptr || source_->exhausted() || platform::stopRequested();
}

int BiosKeyboard::peekKey() {
    videoScreen().refresh();
    if (source_ == nullptr) return 0;
    int code = source_->peekKey();
    // Each queued Ctrl+L is taken out of the source and repaints the terminal before the real next
    // key is looked at.
    while (code == KeyCtrlL) {  // taken here: it repaints the terminal
        source_->readKey();
        videoScreen().invalidate();
        videoScreen().refresh();
        code = source_->peekKey();
    }
    return code;
}

void BiosKeyboard::setPassWhileWaiting(std::function<bool()> pass) { passWhileWaiting_ = std::move(pass); }

void BiosKeyboard::runPassesUntilKey() {
    // The pass may itself wait for a key; inPass_ makes that nested wait a plain one.
    if (!passWhileWaiting_ || inPass_) return;
    while (!inputExhausted() && peekKey() == 0) {
        bool idle = false;
        {
            inPass_ = true;
            // Clears the flag even when the pass throws.
            struct Leave {
                bool& flag;
                ~Leave() { flag = false; }
            } leave{inPass_};
            DrawingUnderWindows under;
            idle = passWhileWaiting_();
        }
        // Only an idle pass waits, and only while still no key is there, so a busy pass runs again
        // at once.
        if (idle && !inputExhausted() && peekKey() == 0) source_->waitForKey(1000);
    }
}

int BiosKeyboard::readKey(int mode) {
    // Mode 1 answers 0 without reading when nothing waits; mode 0 runs the waiting passes first.
    if (mode == 1 && peekKey() == 0) return 0;
    if (mode == 0) runPassesUntilKey();
    videoScreen().refresh();
    for (;;) {
        // No key can ever come, or the server is stopping: answer Esc rather
        // than wait (a prompt that refuses Esc then ends with Esc all the same).
        if (inputExhausted()) return KeyEsc;
        const int code = source_->readKey();
        // A code of 0 from the source is answered as Esc, like exhausted input.
        if (code == 0) return KeyEsc;
        if (code != KeyCtrlL) return code;
        videoScreen().invalidate();
        videoScreen().refresh();
    }
}

namespace {
BiosKeyboard theKeyboard;
}  // namespace

Keyboard* keyboard = &theKeyboard;

int getKey(std::unique_ptr<FEArray> accepted) {
    // Without a key set every key is accepted.
    KeyField field{std::move(accepted)};
    return field.edit(*keyboard);
}

int pressAnyKey() {
    screen->write("Press any key...");
    return getKey();
}

KeyField::KeyField() { width_ = 0; }

KeyField::KeyField(std::unique_ptr<FEArray> accepted) : accepted_(std::move(accepted)) {}

KeyField::KeyField(const char* keys) : accepted_(keys != nullptr ? std::make_unique<FEArray>(keys) : nullptr) {}

KeyField::~KeyField() = default;

void KeyField::load() {}

int KeyField::edit(Keyboard& keyboard) {
    int code = keyboard.readKey(0);
    // Refused keys are dropped. When no more input can come the field ends
    // with Esc all the same, so a prompt cannot hang.
    while (accepted_ && accepted_->rejects(code)) {
        if (keyboard.inputExhausted()) {
            code = KeyEsc;
            break;
        }
        code = keyboard.readKey(0);
    }
    lastKey_ = code;
    return code;
}

// Always false, so a form never keeps the operator on a key field.
bool KeyField::check() { return false; }
