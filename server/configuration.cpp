#include "server/configuration.h"

#include <algorithm>
#include <cstdint>

#include "discs/library.h"
#include "discs/statistics.h"
#include "server/server_app.h"
#include "server/server_state.h"
#include "zavbase/errors.h"
#include "zavbase/program.h"
#include "zavio/logwindow.h"

const char configurationFileName[] = "CTL\\_GSET.DBF";
const char defaultXDiskTemplate[] = "XDISC %DRIVE% %DISKNUM%";
const char activityLogFileName[] = "BVX.LOG";

namespace {

bool isNumeric(const DataField& field) { return field.type() == 'N'; }

void useDefaults(ServerApp& app) {
    serverState().xdiskTemplate = defaultXDiskTemplate;
    transferTotals().xferRate = defaultTransferRate;
    app.logActivity = true;
    app.beepOnRequest = true;
}

// Gives a table without a record its one record, holding the defaults.
void addDefaultRecord(ServerApp& app) {
    d4appendBlank(app.configurationTable.handle);
    app.configurationTable.field("HIGHNDX").storeWhole(0);
    useDefaults(app);
}

void createConfiguration(ServerApp& app) {
    makeDirectory("CTL");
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

std::int32_t readRate(const DataField& field) {
    if (field.type() == 'L') return field.isTrue() ? 1 : 0;
    return static_cast<std::int32_t>(std::clamp<long>(field.wholeValue(), INT32_MIN, INT32_MAX));
}

}  // namespace

bool readFlag(const DataField& field) { return isNumeric(field) ? field.wholeValue() != 0 : field.isTrue(); }

void storeFlag(DataField& field, bool value) {
    if (isNumeric(field))
        field.storeWhole(value ? 1 : 0);
    else
        field.assign(value ? "Y" : "N");
}

void readEditableSettings(ServerApp& app) {
    Database& table = app.configurationTable;
    app.logActivity = readFlag(table.field("LOG"));
    app.beepOnRequest = readFlag(table.field("BEEP"));
    serverState().xdiskTemplate = table.field("XDISK_CMD").text(StripMode::both);
}

void loadConfiguration(ServerApp& app) {
    if (fileAccessible(driveTableFileName, 0) != 0) createDriveTable(app.driveTable);
    if (fileAccessible(discCatalogueFileName, 0) != 0) createDiscCatalogue();

    if (fileAccessible(configurationFileName, 0) != 0) {
        createConfiguration(app);
    } else {
        Database& table = app.configurationTable;
        OpenTable open(table);
        if (d4recCount(table.handle) == 0) {
            addDefaultRecord(app);
            open.close();
            saveConfiguration(app);
        } else {
            readEditableSettings(app);
            transferTotals().xferRate = readRate(table.field("XFER_RATE"));
            open.close();
        }
    }
    if (app.logActivity) activityWindow.setLogFile(activityLogFileName);
}

void saveConfiguration(ServerApp& app) {
    Database& table = app.configurationTable;
    OpenTable open(table);
    storeFlag(table.field("LOG"), app.logActivity);
    storeFlag(table.field("BEEP"), app.beepOnRequest);
    table.field("XDISK_CMD").assign(serverState().xdiskTemplate.c_str());
    DataField& rate = table.field("XFER_RATE");
    if (rate.type() == 'L')
        rate.assign(transferTotals().xferRate != 0 ? "Y" : "N");
    else
        rate.storeWhole(transferTotals().xferRate);
    open.close();
}
