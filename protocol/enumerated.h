#pragma once

#include "config/device_texts.h"

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class Enumerate;

// One device of a server's device list.
struct Enumerated_entry {
    uint64_t imei = 0;
    QString name;          // the device's user name
    bool selected = false; // ticked by the user
    QString imei_text;     // 15 digits, made when first shown
};

// The device list received from a server, held in chunks of 1000 entries in a fixed
// table of 10000 chunks, shown as three columns: a check box, the IMEI and the name.
// The list is filled by Enumerate inside one model reset that spans every message of
// a multi-message list. The model neither sorts nor filters (a proxy does).
class Enumerated : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int chunk_size = 1000;
    static constexpr int max_chunks = 10000;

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
    // Frees every chunk (in a model reset of its own unless a list is arriving).
    void clear();

private:
    friend class Enumerate;
    // Used by Enumerate while a list arrives.
    bool full() const { return chunk_count == max_chunks; }
    uint16_t chunks_in_use() const { return chunk_count; }
    void begin_fill();
    void end_fill();
    void append_chunk(std::unique_ptr<Enumerated_entry[]> entries, uint16_t count);
    void set_last_count(uint16_t count) { last_count = count; }
    uint32_t entry_count() const;

    Enumerated_entry* entry(int row, uint16_t& error_code) const;

    std::unique_ptr<std::unique_ptr<Enumerated_entry[]>[]> chunks;
    uint16_t chunk_count = 0;
    uint16_t last_count = 0;
    uint32_t n_selected = 0;
    uint32_t total = 0;      // entries held in all chunks
    uint16_t tail_count = 0; // entries of the last chunk appended
    bool filling = false;    // a reset begun by Enumerate is open
};
