// Request intake: finding request files (*.BVX) in the server directory,
// reading their lines into requests and commands, and deleting them.
#pragma once

#include <string>
#include <string_view>

class Request;
class RequestQueue;

struct RequestLine {
    std::string key;    // upper case
    std::string value;  // case and inner spaces kept
    bool chained = false;
};

// Splits one line of a request file into key, value and the chained flag.
RequestLine parseRequestLine(std::string_view line);

// One pass over the server directory: every request file found is read into
// a new request, or into the queued request of the same name.
void scanForRequests(RequestQueue& queue);

// Reads a new request from its file; true when it has no command and is to be discarded.
bool loadRequest(Request& request, const std::string& fileName);

// Reads the request's file into it (also a second file for a queued request).
void readRequestFile(Request& request);
