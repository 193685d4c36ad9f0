#pragma once

#include "operations/action.h"
#include "ui/actioncompletedialog.h"

class Engine;
class QWidget;

// The windows' way of showing an action's results: ActionCompleteDialog or
// CollectedInfoDialog, modal over `parent`, with FailedDevicesDialog behind
// "Подробнее" when devices failed.
class Dialog_presenter : public Result_presenter {
public:
    Dialog_presenter(Engine& engine, QWidget* parent)
        : engine(engine)
        , parent(parent) {}
    // How the run ended and its devices by class, for ActionCompleteDialog.
    // whole: the line of the whole campaign when the run continues an interrupted one.
    void set_end(const QString& heading_, const Run_counts& counts_, const QString& whole_) {
        heading = heading_;
        counts = counts_;
        whole = whole_;
        has_end = true;
    }
    // The run's journal: the result dialog offers the campaign's report made from it.
    void set_journal(const QString& path) { journal = path; }
    // The trackers an upload read and sent nothing (kept by the caller): listed apart.
    void set_skipped(Config* devices) { skipped = devices; }
    void show_complete(const QString& summary, int succeeded, Config* failed) override;
    void show_collected(const Param_list& params, Config* failed) override;

private:
    Engine& engine;
    QWidget* parent;
    QString heading;
    Run_counts counts;
    QString whole;
    QString journal;
    Config* skipped = nullptr;
    bool has_end = false;
};
