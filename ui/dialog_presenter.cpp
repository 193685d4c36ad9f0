/*
 * Builds and runs the modal result dialogs and attaches the optional failed and skipped device
 * lists that open from them.
 */
#include "ui/dialog_presenter.h"

#include "operations/engine.h"
#include "ui/actioncompletedialog.h"
#include "ui/collectedinfodialog.h"
#include "ui/faileddevicesdialog.h"

#include <memory>

void Dialog_presenter::show_complete(const QString& summary, int succeeded, Config* failed) {
    ActionCompleteDialog dialog(parent, summary, succeeded, heading);
    if (has_end)
        dialog.setCounts(counts, whole);
    if (!journal.isEmpty())
        dialog.setJournal(journal);
    // Declared after dialog, the detail dialogs are destroyed before it and leave its list of
    // children first; in the other order the parent would delete them and the unique_ptr would
    // delete them again.
    std::unique_ptr<FailedDevicesDialog> details;
    if (failed) {
        details = std::make_unique<FailedDevicesDialog>(*failed, &dialog);
        dialog.setFailed(details.get());
    }
    std::unique_ptr<FailedDevicesDialog> skipped_list;
    if (skipped) {
        skipped_list =
            std::make_unique<FailedDevicesDialog>(*skipped, &dialog, FailedDevicesDialog::Listing::skipped);
        dialog.setSkipped(skipped_list.get());
    }
    dialog.exec();
}

void Dialog_presenter::show_collected(const Param_list& params, Config* failed) {
    // answered is declared before the dialog, so the devices the dialog shows outlive it.
    const auto answered = engine.succeeded_copy();
    CollectedInfoDialog dialog(*answered, params, parent);
    std::unique_ptr<FailedDevicesDialog> details;
    if (failed) {
        details = std::make_unique<FailedDevicesDialog>(*failed, &dialog);
        dialog.setFailed(details.get());
    }
    dialog.exec();
}
