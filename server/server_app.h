// server/: the program itself: entry and shutdown, the main loop, request
// files and their commands, service turns, answers to the nodes, and the
// configuration table and screen.
//
// ServerApp: the single application object. It parses the command line,
// starts the server (indexer, main screen, configuration), and shuts it down
// (configuration saved, noserver.flg raised).
#pragma once

#include "config/control_files.h"
#include "config/settings.h"
#include "discs/library.h"
#include "discs/node_policy.h"
#include "platform/directory_lock.h"
#include "server/answer_outbox.h"
#include "server/program_options.h"
#include "zavbase/database.h"

class ServerApp {
public:
    ServerApp();
    virtual ~ServerApp();

    // Takes /N (serve without the companion indexer) from the program's options.
    void parseCommandLine(const ProgramOptions& line);
    // Reads server.cfg; false, after saying why on standard error, when the server must not start.
    bool readSettings();
    void start();
    void shutdown();
    // Puts `settings` and the drive map in effect to work: disc-change time
    // limit, node policy, answer hold time (start-up and reload).
    void applySettings();

    Database configurationTable;  // CTL\_GSET.DBF
    Database driveTable;          // CTL\_MDC.DBF
    DiscLibrary discLibrary;      // over the drive table; its template comes from the configuration
    ServerSettings settings;      // server.cfg, read at start-up
    NodePolicy nodePolicy;        // what nodes may do, built at start-up from settings and the drive map
    AnswerOutbox answers{outboxDirectory};  // answers waiting for their node, kept across restarts
    platform::DirectoryLock directoryLock;  // on CTL\SERVER.LCK while this server serves the directory
    bool logActivity = true;
    bool beepOnRequest = true;
    bool runIndexer = true;
};

ServerApp& serverApp();

// The companion indexer the server runs with /C at start-up (unless /N).
extern const char companionIndexerProgram[];
