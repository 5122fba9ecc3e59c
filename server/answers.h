// Answers to requesters: the download-start and response files written into
// a request's answer directory, and noserver.flg in the server directory.
//
// Answers are written under a .tmp name and renamed to .flg when complete;
// the rename never replaces, so while a node has not collected its previous
// answer the new one waits under the .tmp name.
#pragma once

#include <string>

class Request;

void writeDownloadStart(const Request& request);
void writeResponse(const Request& request);

void raiseNoServerFlag();
void lowerNoServerFlag();

// Lines 1 and 3 of both answer files.
std::string installationLine();
extern const char noticeLine[];
