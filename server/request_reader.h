// Request intake: finding request files (*.BVX) in the server directory,
// reading their lines into requests and commands, and deleting them.
#pragma once

#include <string>

class Request;
class RequestQueue;

// One pass over the server directory: every request file found is read into
// a new request, or into the queued request of the same name.
void scanForRequests(RequestQueue& queue);

// Reads a new request from its file; true when it has no command and is to be discarded.
bool loadRequest(Request& request, const std::string& fileName);

// Reads the request's file into it (also a second file for a queued request).
void readRequestFile(Request& request);
