// Request intake: finding request files (*.BVX) in the server directory,
// moving them into the spool and reading their lines into requests and
// commands. A request file is left for the next scan while its node may
// still be writing it; device names (NUL, CON, PRN, AUX, COMn, LPTn) and
// anything but a regular file are never touched.
#pragma once

#include <memory>
#include <string>

class Request;
class RequestQueue;
class SpooledRequest;

// One pass over the server directory: every request file found is moved into
// the spool and read into a new request, or into the queued request of the same name.
void scanForRequests(RequestQueue& queue);

// Reads a request in the spool (its first file, then those added to it) and
// queues it; null, with the request gone from the spool, when it has no command.
Request* admitSpooledRequest(RequestQueue& queue, const std::shared_ptr<SpooledRequest>& spooled);

// Reads a new request from the file at source; true when it has no command and is to be discarded.
bool loadRequest(Request& request, const std::string& source);

// Reads the file at source into the request (also a second file for a queued request).
void readRequestFile(Request& request, const std::string& source);
