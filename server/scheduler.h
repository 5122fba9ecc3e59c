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
void serveTurn(RequestQueue& queue);
void computeCriticalTime(Request& request);
