// Service turns: which queued request is served next, and one turn of it.
//
// A request's critical time is when it should next be served so that its
// requester does not sit idle; copyBacklog is the copy work already promised
// to requesters that are downloading. A request whose next disc is already in
// its drive may be served earlier than its critical time.
#pragma once

class Request;
class RequestQueue;

void chooseRequest(RequestQueue& queue);
// Runs the chosen request's next command, and the chained ones after it; notes
// each result in the spool before going on.
void serveTurn(RequestQueue& queue);
// The request's last command has run: it is answered and leaves the queue.
void finishRequest(RequestQueue& queue, Request& request);
void computeCriticalTime(Request& request);
// Sends the download-start file once the requester's download can run ahead of the copies still to come.
void startDownloadWhenReady(Request& request);
