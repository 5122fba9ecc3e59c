/*
 * Reads LOG, BEEP, XDISK_CMD and XFER_RATE from CTL\_GSET.DBF, falling back to the built-in
 * defaults when the file is missing or holds no record.
 */
#include "config/stored_configuration.h"

#include "config/control_files.h"
#include "platform/dosfile.h"
#include "zavbase/database.h"

ConfigurationValues defaultConfigurationValues() {
    return ConfigurationValues{true, true, defaultXDiskTemplate, defaultTransferRate};
}

// Reads the open table's current record; XDISK_CMD is taken with blanks stripped at both ends.
ConfigurationValues configurationValuesOf(Database& openTable) {
    return ConfigurationValues{openTable.field("LOG").flag(), openTable.field("BEEP").flag(),
                               openTable.field("XDISK_CMD").text(StripMode::both),
                               openTable.field("XFER_RATE").wholeValue32()};
}

ConfigurationValues storedConfigurationValues() {
    ConfigurationValues settings = defaultConfigurationValues();
    if (!platform::fileExists(configurationFileName)) return settings;
    Database table(configurationFileName);
    OpenTable open(table);
    // An empty table keeps the defaults instead of reading fields of no record.
    if (table.recordCount() > 0) settings = configurationValuesOf(table);
    open.close();
    return settings;
}
