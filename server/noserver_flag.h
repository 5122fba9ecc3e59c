// noserver.flg in the server directory: raised while the server is down (at
// shutdown, and while it cannot take requests), lowered while it serves, so
// that the nodes can tell.
#pragma once

// Creates noserver.flg; a failure is reported in the activity window.
void raiseNoServerFlag();
// Removes noserver.flg; a missing flag is no error.
void lowerNoServerFlag();
