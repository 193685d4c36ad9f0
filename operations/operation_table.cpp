/*
 * Looks operations up in operation_table by scanning it in order and returning the first row that
 * matches, so the table's row order decides which row a query by kind alone gets. A key or command
 * code that names no row yields null.
 */
#include "operations/operation_table.h"

#include <QString>

namespace {

template <typename Match>
const Operation* first_row(Match match) {
    for (const Operation& row : operation_table)
        if (match(row))
            return &row;
    return nullptr;
}

} // namespace

const Operation* find_operation(Campaign_kind kind, uint8_t code) {
    return first_row([&](const Operation& row) {
        // A command row matches only when its code matches too. For every other kind the kind
        // alone decides, so the code passed is ignored.
        return row.kind == kind && (kind != Campaign_kind::command || row.code == code);
    });
}

const Operation* operation_by_cli_key(const QString& key) {
    return first_row([&](const Operation& row) { return key == QLatin1String(row.cli_key); });
}

const Operation* operation_by_journal_key(const QString& key) {
    return first_row([&](const Operation& row) { return key == QLatin1String(row.journal_key); });
}

First_step first_step_of(Campaign_kind kind) {
    // The pointer is dereferenced without a check. Each Campaign_kind value has at least one row
    // in the table, so this returns that kind's first row.
    return first_row([&](const Operation& row) { return row.kind == kind; })->first_step;
}

bool is_upload_kind(Campaign_kind kind) {
    return first_step_of(kind) == First_step::send_file_header;
}
