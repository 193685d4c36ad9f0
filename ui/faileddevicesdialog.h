#pragma once

#include "config/outcome.h"
#include "ui/devicetabledialog.h"

#include <QString>

#include <vector>

class Config;
class QTreeWidget;
class QTreeWidgetItem;

// "Ошибки": the devices that failed, each with the reason ("Сообщение об ошибке"). Above
// the table, the failures by class and reason with their counts, over every server and per
// server; clicking a class or a reason shows only its devices, clicking it again shows all.
// The trackers an upload skipped (sent nothing) are listed the same way, apart from the failures.
class FailedDevicesDialog : public DeviceTableDialog {
    Q_OBJECT
public:
    enum class Listing { failed, skipped };

    // failed: the devices that failed, or were skipped (kept by the caller); its device model
    // gets the reason's column after the comment.
    explicit FailedDevicesDialog(Config& failed, QWidget* parent = nullptr,
                                 Listing listing = Listing::failed);
    int rowCount() const;

private:
    // What a line of the breakdown stands for.
    struct Selection {
        int server = -1;              // -1: every server
        Outcome what = Outcome::none; // the class
        bool whole_class = false;     // the class line itself, whatever the reason
        QString reason;
    };
    QTreeWidget* build_breakdown();
    void breakdown_clicked(QTreeWidgetItem* item);

    Config& failed;
    const Listing listing;
    std::vector<Selection> selections;
    int current = -1; // the selection that filters the table, or -1
};
