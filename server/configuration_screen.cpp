/*
 * Shows the configuration record in a framed window and lets the operator edit LOG, BEEP and
 * XDISK_CMD until Escape. The table stays open from before the form is built until after the
 * values are stored. Changes are stored only when the form reports a change and the operator
 * answers yes. The server then rereads the three settings, and the log file is set again when
 * logging is on.
 */
#include "server/configuration_screen.h"

#include <memory>

#include "config/control_files.h"
#include "recordforms/recordform.h"
#include "server/configuration.h"
#include "server/server_app.h"
#include "zavio/keyboard.h"
#include "zavio/logwindow.h"
#include "zavio/screen.h"

namespace {

constexpr int escape = 27;

void editRecord(RecordForm& form) {
    form.addField("LOG", " Log Activity: ", 3, 5);
    form.addField("BEEP", "  Beep on Req: ", 3, 6);
    form.addField("XDISK_CMD", "XDisk command: ", 3, 7);
    screen->setBackground(3);
    // Each run returns a key; any key except Escape keeps the form open.
    while (form.run() != escape) {
    }
    screen->setBackground(1);
}

bool confirmSave() {
    BoxedLogWindow question(28, 4, 50, 6);
    question.setColors(15, 2);
    question.open();
    question.newLine() << " Save changes (Y/N)? ";
    // The answer can only be one of Y, N, y or n, and either case of Y means yes.
    const int answer = question.input(std::make_unique<KeyField>("YNyn"));
    question.close();
    return answer == 'Y' || answer == 'y';
}

}  // namespace

void runConfigurationScreen(ServerApp& app) {
    BoxedLogWindow window(2, 3, 77, 8);
    window.setColors(15, 3);
    window.frame().setTitle("Brevix/2 Configuration");
    window.open();

    OpenTable table(app.configurationTable);
    RecordForm form(app.configurationTable, 4, 7);
    window << " <ESC> return to Brevix/2";
    editRecord(form);

    // Nothing changed: nothing to save, and nothing to ask.
    if (form.changed() && confirmSave()) {
        form.storeAll();
        // Takes only LOG, BEEP and XDISK_CMD. The server's measured transfer rate is left as it
        // is.
        readEditableSettings(app);
        if (app.logActivity) activityWindow.setLogFile(activityLogFileName);
    }
    table.close();
    window.close();
}
