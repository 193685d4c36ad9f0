#pragma once

#include "operations/action.h"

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
    void show_complete(const QString& summary, int succeeded, Config* failed) override;
    void show_collected(const Param_list& params, Config* failed) override;

private:
    Engine& engine;
    QWidget* parent;
};
