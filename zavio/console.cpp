/*
 * Keeps one process-wide session that decides where the page and the keys go. startConsole picks a
 * terminal display and key source when both standard streams are terminals, else a memory display,
 * and hands them to the video screen and the BIOS keyboard. stopConsole detaches both before
 * freeing them and leaves a memory display for late messages. While another program runs, the
 * handover hooks release the terminal and later reclaim it with a full redraw.
 */
#include "zavio/console.h"

#include <unistd.h>

#include <iostream>
#include <memory>

#include "platform/console_handover.h"
#include "platform/display.h"
#include "platform/key_source.h"
#include "platform/sound.h"
#include "platform/terminal_display.h"
#include "platform/terminal_key_source.h"
#include "zavio/keyboard.h"
#include "zavio/screen.h"

namespace {

// What the console runs on between startConsole and stopConsole.
struct ConsoleSession {
    std::unique_ptr<platform::Display> display;
    std::unique_ptr<platform::KeySource> keys;
    std::unique_ptr<platform::RawInputModes> rawInput;  // keys from a terminal without a screen
    bool onTerminal = false;
};

ConsoleSession& session() {
    static ConsoleSession current;
    return current;
}

// Relies on the global keyboard being a BiosKeyboard; the cast is not checked.
BiosKeyboard& biosKeyboard() { return static_cast<BiosKeyboard&>(*keyboard); }

void releaseTerminal() {
    // Pushes the last changes before the terminal is given up, so the page is current when the
    // child starts.
    videoScreen().refresh();
    if (session().display) session().display->release();
}

void reclaimTerminal() {
    if (!session().display) return;
    session().display->reclaim();
    // The child may have drawn over the terminal, so every cell is marked for redrawing, not only
    // the changed ones.
    videoScreen().invalidate();
    videoScreen().refresh();
}

}  // namespace

void startConsole() {
    // Starting again first tears down any earlier session.
    stopConsole();
    ConsoleSession& s = session();
    bool terminalWithoutScreen = false;
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
        try {
            s.display = std::make_unique<platform::TerminalDisplay>();
            s.keys = std::make_unique<platform::TerminalKeySource>(STDIN_FILENO, [] { videoScreen().refresh(); });
            s.onTerminal = true;
            platform::setConsoleHandover({releaseTerminal, reclaimTerminal});
        } catch (const platform::TerminalUnusable& problem) {
            std::cerr << problem.what() << std::endl;
            terminalWithoutScreen = true;
        }
    }
    if (!s.onTerminal) {
        s.display = std::make_unique<platform::MemoryDisplay>(&std::cerr);
        s.keys.reset();
        // A terminal that cannot show the page still gives keys; the journal
        // on that same terminal shows what they do.
        if (terminalWithoutScreen) {
            // The raw input modes last for the session and are dropped in stopConsole, before the
            // display is reset.
            s.rawInput = std::make_unique<platform::RawInputModes>(STDIN_FILENO);
            s.keys = std::make_unique<platform::TerminalKeySource>(STDIN_FILENO);
        }
    }
    videoScreen().setDisplay(s.display.get());
    biosKeyboard().setKeySource(s.keys.get());
    // Invalidating forces a full first draw on the new display.
    videoScreen().invalidate();
    videoScreen().refresh();
}

void stopConsole() {
    ConsoleSession& s = session();
    if (!s.display && !s.keys) return;
    if (s.onTerminal) {
        videoScreen().setCursorShape(CursorUnderline);
        videoScreen().refresh();
        platform::setConsoleHandover({});
    }
    // The keyboard and the screen drop their pointers before the objects are freed, so neither
    // holds a freed key source or display.
    biosKeyboard().setKeySource(nullptr);
    s.keys.reset();
    s.rawInput.reset();
    videoScreen().setDisplay(nullptr);
    s.display.reset();  // the terminal display gives the terminal back here
    s.onTerminal = false;
    // Last messages (teletype) after the console has stopped reach the
    // terminal in its normal state, or the service manager's log.
    static platform::MemoryDisplay farewell(&std::cerr);
    videoScreen().setDisplay(&farewell);
}

bool consoleOnTerminal() { return session().onTerminal; }

void refreshConsole() { videoScreen().refresh(); }

void idleUntilKey(int milliseconds) {
    refreshConsole();
    // Without a key source no key can arrive, so this only sleeps.
    if (session().keys)
        session().keys->waitForKey(milliseconds);
    else
        platform::sleepFor(milliseconds);
}

void runWhileDialogsWait(std::function<bool()> pass) { biosKeyboard().setPassWhileWaiting(std::move(pass)); }

std::string dumpScreen(bool withAttributes) { return platform::dumpPage(videoScreen().page().data(), withAttributes); }

void useScriptedKeys(std::vector<int> codes) {
    ConsoleSession& s = session();
    // A terminal session is stopped so that scripted keys never mix with terminal ones; the page
    // then goes to the memory display that stopConsole leaves.
    if (s.onTerminal) stopConsole();
    s.keys = std::make_unique<platform::ScriptedKeySource>(std::move(codes));
    biosKeyboard().setKeySource(s.keys.get());
}
