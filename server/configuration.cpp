#include "server/configuration.h"

#include "base/errors.h"
#include "config/control_files.h"
#include "config/stored_configuration.h"
#include "discs/library.h"
#include "programs/program.h"
#include "server/server_app.h"
#include "statuspanel/status_panel.h"
#include "zavio/logwindow.h"


namespace {

// Puts the values a sysop may change to work; the transfer rate only when
// `withRate` (the running server keeps its own measured rate).
void useValues(ServerApp& app, const ConfigurationValues& values, bool withRate) {
    app.logActivity = values.log;
    app.beepOnRequest = values.beep;
    app.discLibrary.xdiskTemplate = values.xdiskCommand;
    if (withRate) transferTotals().xferRate = static_cast<std::int32_t>(values.xferRate);
}

void useDefaults(ServerApp& app) { useValues(app, defaultConfigurationValues(), true); }

// Gives a table without a record its one record, holding the defaults.
void addDefaultRecord(ServerApp& app) {
    app.configurationTable.appendBlank();
    app.configurationTable.field("HIGHNDX").storeWhole(0);
    useDefaults(app);
}

void createConfiguration(ServerApp& app) {
    (void)makeDirectory(controlDirectory);  // fails harmlessly when it exists
    Database& table = app.configurationTable;
    table.addField("LOG", 'L', 0, 0);
    table.addField("BEEP", 'L', 0, 0);
    table.addField("XDISK_CMD", 'C', 40, 0);
    table.addField("XFER_RATE", 'N', 8, 0);
    table.addField("HIGHNDX", 'N', 6, 0);
    table.create();
    {
        OpenTable open(table);
        addDefaultRecord(app);
        open.close();
    }
    saveConfiguration(app);
}

// Opens the configuration table; a damaged one stops the start with what to do about it.
void openConfiguration(Database& table) {
    try {
        table.open();
    } catch (const DatabaseError& error) {
        if (!table.damaged()) throw;
        throw DatabaseError(error.message() + ". Move it aside, or put back a copy from a backup, and start again: "
                            "without it the server makes a new one with the default settings.");
    }
}

// A drive table that cannot be read does not stop the server (it serves
// everything but copies from indexed discs), but the sysop hears of it now.
void checkDriveTable(Database& driveTable) {
    try {
        OpenTable open(driveTable, TableAccess::readOnly);
    } catch (const DatabaseError& error) {
        activityWindow.newLine() << "ERROR: " << error.message()
                                 << (driveTable.damaged() ? ". Put back a copy from a backup, or move it aside and add "
                                                            "the drives again with bvx-index: until then copies from "
                                                            "indexed discs fail."
                                                          : "");
    }
}

}  // namespace

void readEditableSettings(ServerApp& app) { useValues(app, configurationValuesOf(app.configurationTable), false); }

void loadConfiguration(ServerApp& app) {
    if (!fileAccessible(driveTableFileName, 0).ok()) createDriveTable(app.driveTable);
    else checkDriveTable(app.driveTable);
    if (!fileAccessible(discCatalogueFileName, 0).ok()) createDiscCatalogue();

    if (!fileAccessible(configurationFileName, 0).ok()) {
        createConfiguration(app);
    } else {
        Database& table = app.configurationTable;
        openConfiguration(table);
        OpenTable open(table);
        if (table.recordCount() == 0) {
            addDefaultRecord(app);
            open.close();
            saveConfiguration(app);
        } else {
            useValues(app, configurationValuesOf(table), true);
            open.close();
        }
    }
    if (app.logActivity) activityWindow.setLogFile(activityLogFileName);
}

void saveConfiguration(ServerApp& app) {
    Database& table = app.configurationTable;
    OpenTable open(table);
    table.field("LOG").storeFlag(app.logActivity);
    table.field("BEEP").storeFlag(app.beepOnRequest);
    table.field("XDISK_CMD").assign(app.discLibrary.xdiskTemplate.c_str());
    table.field("XFER_RATE").storeWholeOrFlag(transferTotals().xferRate);
    open.close();
}
