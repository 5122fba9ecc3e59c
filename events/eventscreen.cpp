#include "events/eventscreen.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "zavio/keyboard.h"
#include "zavio/logwindow.h"
#include "zavio/picklist.h"

namespace {

constexpr int White = 15, Yellow = 14, Red = 4, Cyan = 3;

// Where the list of event names stands: inner area from column 46, row 1,
// 14 columns wide and 11 rows high, so its frame starts one cell outside.
constexpr int ListFrameLeft = 45, ListFrameTop = 0, ListWidth = 14, ListHeight = 11;

void showNoEvents() {
    BoxedLogWindow box;
    box.setColors(White, Red);
    box.open();
    box.clear();
    box.newLine() << " No events have been loaded.";
    box.newLine() << " ";
    box.pause();
    box.close();
}

void refillNames(const EventList& list, std::vector<std::string>& names, std::vector<std::int32_t>& numbers) {
    names.clear();
    numbers.clear();
    for (const Event& event : list) {
        names.push_back(event.name);
        numbers.push_back(event.number);
    }
}

// Where the event with this number stands now (1-based); 0 when it is gone.
std::size_t positionOf(const EventList& list, std::int32_t number) {
    std::size_t position = 1;
    for (const Event& event : list) {
        if (event.number == number) return position;
        ++position;
    }
    return 0;
}

// Asks " Delete this event (Y/N)? "; true for Y or y.
bool confirmDelete() {
    BoxedLogWindow question;
    question.setColors(White, Red);
    question.open();
    question.clear();
    question.newLine();
    question.newLine() << " Delete this event (Y/N)? ";
    const int answer = question.input(std::make_unique<KeyField>("YyNn"));
    question.close();
    return answer < 128 && std::toupper(answer) == 'Y';
}

// Waits for Esc or Del; Del asks before deleting. True when the event went.
bool waitForEscOrDelete(EventList& list, std::int32_t number) {
    static const int keys[] = {KeyEsc, KeyDelete};
    for (;;) {
        if (getKey(std::make_unique<FEArray>(keys, 2)) != KeyDelete) return false;
        if (confirmDelete()) {
            list.removeEvent(number);  // by number: serving goes on while the screen is open
            return true;
        }
    }
}

}  // namespace

void showEventList(EventList& list) {
    if (list.empty()) {
        showNoEvents();
        return;
    }
    std::vector<std::string> names;
    std::vector<std::int32_t> numbers;  // of the names shown: the list may change while they are
    PickList pickList(std::make_unique<ArrayPickSource>(names), ListFrameLeft, ListFrameTop, ListWidth, ListHeight);
    pickList.setColors(White, Red);
    pickList.frame().setTitle("EVENTS");
    while (!list.empty()) {
        refillNames(list, names, numbers);
        const int count = static_cast<int>(names.size());
        if (pickList.entryNum() > count) pickList.setEntryNum(count);
        const int chosen = pickList.run(1, count, 0);
        if (chosen < 1) return;
        const std::size_t position = positionOf(list, numbers[static_cast<std::size_t>(chosen) - 1]);
        if (position != 0) showEventDetails(list, position);
    }
}

void showEventDetails(EventList& list, std::size_t position) {
    list.setCursor(position);
    if (list.cursor() == nullptr) return;
    const Event shown = *list.cursor();  // the list may change while the screen waits for keys
    const Event* event = &shown;

    BoxedLogWindow details(2, 3, 77, 12);
    details.setColors(White, Cyan);
    details.frame().setTitle(event->name);
    details.open();
    drawEventDetails(list, details);
    {
        LogWindow taskText(2, 5, 77, 12);
        taskText.setColors(Yellow, Cyan);
        taskText.newLine() << event->tasks;
    }
    waitForEscOrDelete(list, shown.number);
    details.close();
}

void drawEventDetails(EventList& list, BoxedLogWindow& window) {
    const Event* event = list.cursor();
    if (event == nullptr) return;
    const int background = window.background();
    // Changes only the text colours; the frame is already drawn.
    auto in = [&](int foreground) -> LogWindow& {
        window.LogWindow::setColors(foreground, background);
        return window;
    };

    window.clear();
    in(White) << " <";
    in(Yellow) << "DEL";
    in(White) << "> to remove event  <";
    in(Yellow) << "ESC";
    in(White) << "> to quit";
    window.newLine();
    in(Red) << " Time: ";
    in(White) << platform::DateTime{event->time};
    if (event->interval > 0) {
        in(Red) << "  Repeats Every: ";
        in(White) << describeInterval(event->interval) + " ";
    }
    window.LogWindow::setColors(White, background);
}
