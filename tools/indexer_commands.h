// The companion indexer's commands, each on the server directory it runs in.
#pragma once

#include "tools/index_arguments.h"

constexpr int indexerDone = 0;
constexpr int indexerFailed = 1;
constexpr int indexerBadArguments = 2;

// Carries out the request and gives the exit status. Throws ArgumentError
// when an argument names something that is not there (a row to remove).
int runIndexerCommand(const IndexerRequest& request);
