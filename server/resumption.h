// A restarted server takes up what its spool kept: each request goes on where
// the kill, crash or stop left it, and is answered exactly once. By its note
// (request_note.h) and the outbox, a request is either
// - answered: its response was renamed onto its flag, or waits in the outbox;
//   it leaves the spool;
// - being answered: its response lay written under its temporary name; the
//   rename is finished (or found done) and it leaves the spool;
// - not yet answered: the commands that had run keep their results and are not
//   run again; it goes on from the first that had not, or is answered now
//   when all had run. A command cut off by the kill runs again.
// Its download-start file is never sent twice either.
#pragma once

class Request;
class RequestQueue;

// Start-up: queues the requests left in the spool by an earlier run, ahead of
// new files, each going on where it stopped.
void requeueSpooledRequests(RequestQueue& queue);

// Takes up one queued request read again from the spool.
void resumeRequest(RequestQueue& queue, Request& request);
