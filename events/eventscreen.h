// The operator's event screen (key E of the main screen): a pick list of the
// scheduled events; choosing one shows its time, repeat interval and task
// text, and Del deletes it after a yes/no question. Serving goes on
// beneath it while it waits for keys, so the events it names are found again
// by number; the screen under it is restored on return.
#pragma once

#include <cstddef>

#include "events/eventlist.h"

class BoxedLogWindow;

void showEventList(EventList& list);
// The details of the event at a 1-based position in list order, with the
// delete question.
void showEventDetails(EventList& list, std::size_t position);
// Fills the details window for the event at the list's cursor.
void drawEventDetails(EventList& list, BoxedLogWindow& window);
