// Shows the main screen with a framed, titled window over it on the
// terminal, waits for a key and ends with a last message below: a small
// program for trying the console by hand and for the terminal test.
#include <string>

#include "zavio/console.h"
#include "zavio/keyboard.h"
#include "zavio/logwindow.h"
#include "zavio/mainscreen.h"
#include "zavio/screen.h"

int main() {
    startConsole();
    screen->writeCells(0, 0, 79, 24, MainScreenImage);
    activityWindow.newLine() << "Screen demo started";

    BoxedLogWindow box(20, 7, 59, 11);
    box.setColors(14, 4);
    box.frame().setTitle("Demo Box");
    box.open();
    box.newLine() << " Colours \xAE cp437 \xAF \xB0\xB1\xB2\xDB";
    box.newLine() << " Press a key to end";
    refreshConsole();
    int key = keyboard->readKey(0);
    box.close();

    screen->gotoXY(0, 24);
    screen->newLine();
    screen->teletype(("Screen demo finished with key " + std::to_string(key) + "\r\n").c_str());
    stopConsole();
    return 0;
}
