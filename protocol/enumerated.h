#pragma once

#include "config/device_texts.h"
#include "protocol/enumerate.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// One device of a server's device list: its IMEI as a number and its name as UTF-8
// bytes in the text of its chunk, so that a list costs 16 bytes a device plus its names.
struct Enumerated_entry {
    uint64_t imei = 0;
    uint32_t name_at = 0; // where the name starts in the model's chunk texts
    uint8_t name_size = 0;
    bool selected = false; // ticked by the user
};

// The device list received from a server, held in chunks of 1000 entries (each with
// the names of its devices in one block), shown as three columns: a check box, the
// IMEI and the name. The list is filled by Enumerate inside one model reset that spans
// every message of a multi-message list. It keeps the first max_rows devices of a
// longer list and counts the rest. The model neither sorts nor filters (a proxy does).
class Enumerated : public QAbstractTableModel, public Device_list_sink {
    Q_OBJECT
public:
    static constexpr int chunk_size = 1000;
    // More devices than a configuration can hold are not kept, only counted.
    static constexpr int max_rows = 999999;

    explicit Enumerated(QObject* parent = nullptr);
    ~Enumerated() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Ticks or clears every entry (in a model reset of its own unless a list is arriving).
    void set_all_selected(bool selected);
    uint32_t selected_count() const { return n_selected; }
    // The ticked entries in row order; valid until the next clear().
    std::vector<const Enumerated_entry*> selected_entries() const;
    // The name the server gave an entry of this model.
    QString name_of(const Enumerated_entry& e) const;
    // Frees every chunk (in a model reset of its own unless a list is arriving).
    void clear();

    // Devices the server listed, kept or not; more than rowCount() when the list was cut.
    uint64_t listed() const { return n_listed; }
    bool is_cut() const { return n_listed > n_rows; }

private:
    struct Chunk {
        std::unique_ptr<Enumerated_entry[]> entries;
        std::unique_ptr<char[]> text; // the names of its entries, one after another
        uint16_t count = 0;
    };
    static constexpr uint32_t chunk_text_size = chunk_size * 40;

    void list_begin() override;
    bool take(const Listed_device* devices, int count) override;
    void list_end() override;

    Enumerated_entry* entry(int row, uint16_t& error_code) const;

    std::vector<Chunk> chunks;
    uint32_t n_rows = 0;
    uint64_t n_listed = 0;
    uint32_t n_selected = 0;
    bool filling = false; // a reset begun by Enumerate is open
};
