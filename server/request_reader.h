// Request intake: finding request files (*.BVX) in the server directory,
// moving them into the spool and reading their lines into requests and
// commands. A request file is taken only once its writer is done with it
// (request_readiness.h), and lines a node added to a file after it was read
// are read as a request file of their own; device names (NUL, CON, PRN, AUX,
// COMn, LPTn) and anything but a regular file are never touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class Request;
class RequestQueue;
struct SpooledFile;

// One pass over the server directory: every request file found is moved into
// the spool and read into a new request, or into the queued request of the same name.
void scanForRequests(RequestQueue& queue);

// Takes in the changes to request files reported since the last call (every
// pass of the main loop, so that the settle time is measured closely).
void watchRequestFiles(RequestQueue& queue);

// Start-up: queues the requests left in the spool by an earlier run, ahead of
// new files, each going on from its first command not yet done.
void requeueSpooledRequests(RequestQueue& queue);

// Reads a new request from the file at source; true when it has no command and is to be discarded.
bool loadRequest(Request& request, const std::string& source);

// Reads the file at source into the request (also a second file for a
// queued request); the number of bytes read, nothing when it cannot be read.
std::optional<std::uint64_t> readRequestFile(Request& request, const std::string& source);
