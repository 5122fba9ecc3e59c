// The names of the server directory's own files, in one place: the control
// directory CTL\ and what it holds, the disc index tables' directory, the
// settings file and the activity log. The server, its checks and the
// companion indexer all take them from here.
#pragma once

inline constexpr char controlDirectory[] = "CTL";
inline constexpr char spoolDirectory[] = "CTL\\QUEUE";        // requests taken up and not yet answered
inline constexpr char outboxDirectory[] = "CTL\\OUTBOX";      // answers waiting for their node
inline constexpr char serverLockFileName[] = "CTL\\SERVER.LCK";  // held by the server serving the directory
inline constexpr char configurationFileName[] = "CTL\\_GSET.DBF";  // LOG, BEEP, XDISK_CMD, XFER_RATE
inline constexpr char driveTableFileName[] = "CTL\\_MDC.DBF";      // a row per disc: drive, disc, index table
inline constexpr char discCatalogueFileName[] = "CTL\\_CDNDX.DBF";  // each disc index table's root directory
inline constexpr char discIndexDirectory[] = "DISKINFO";    // the disc index tables
inline constexpr char settingsFileName[] = "server.cfg";    // the server's own settings
inline constexpr char activityLogFileName[] = "BVX.LOG";    // the activity window's mirror
inline constexpr char noServerFlagFileName[] = "noserver.flg";  // there while the server is down

// The configuration's defaults, stored when CTL\_GSET.DBF is first made.
inline constexpr char defaultXDiskTemplate[] = "XDISC %DRIVE% %DISKNUM%";
constexpr long defaultTransferRate = 40000;
