#include "config/stored_configuration.h"

#include "config/control_files.h"
#include "platform/dosfile.h"
#include "zavbase/database.h"

ConfigurationValues defaultConfigurationValues() {
    return ConfigurationValues{true, true, defaultXDiskTemplate, defaultTransferRate};
}

ConfigurationValues storedConfigurationValues() {
    ConfigurationValues settings = defaultConfigurationValues();
    if (!platform::fileExists(configurationFileName)) return settings;
    Database table(configurationFileName);
    OpenTable open(table);
    if (table.recordCount() > 0) {
        settings.log = table.field("LOG").flag();
        settings.beep = table.field("BEEP").flag();
        settings.xdiskCommand = table.field("XDISK_CMD").text(StripMode::both);
        settings.xferRate = table.field("XFER_RATE").wholeValue32();
    }
    open.close();
    return settings;
}
