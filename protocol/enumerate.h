#pragma once

#include "config/config.h"
#include "protocol/zelvo_tq_client.h"

#include <memory>

// One device of a server's list as its message carries it. The name points into the
// received message and is valid only while the devices are being taken.
struct Listed_device {
    uint64_t imei = 0;
    const char* name = nullptr; // UTF-8, not terminated
    uint8_t name_size = 0;
};

// Takes a server's device list message by message, as it arrives, so that a list of
// any length costs only what its taker keeps (the window's table, the pre-flight
// check's counts, the command line's output).
class Device_list_sink {
public:
    virtual ~Device_list_sink() = default;
    // A list with devices begins: the first of them follow.
    virtual void list_begin() {}
    // The devices of one message, every record checked. False when they cannot be kept
    // (out of memory): the run fails.
    virtual bool take(const Listed_device* devices, int count) = 0;
    // The list begun has ended, complete or not.
    virtual void list_end() {}
};

// Told every message of every server's list as it arrives, besides the sink: the fleet record
// keeps when each device was last listed and its name. None by default.
using Listing_observer = void (*)(const QString& address, uint16_t port, const Listed_device* devices,
                                  int count);
void set_listing_observer(Listing_observer observer);

// Asks one server for the devices connected to it: connects, logs in when the server
// record has a login name, requests the list (type 12), receives it in messages of up
// to 1000 devices, hands each message to its sink (an Enumerated model, for one) and
// closes the connection. Runs in the thread that owns the sink; nothing blocks.
class Enumerate : public Zelvo_tq_client {
    Q_OBJECT
public:
    // A list longer than this fails as too long.
    static constexpr uint64_t max_listed = 10000000;

    explicit Enumerate(Device_list_sink& sink, QObject* parent = nullptr);
    ~Enumerate() override;

    // Starts a run against a copy of `server` with the timeouts of `params`. Cancel any
    // previous run and clear what the sink holds first.
    void start(const Server& server, const Op_params& params);
    // Stops the run; the sink keeps what it took.
    void cancel();

signals:
    // Emitted once when a run ends without a complete list. A run that succeeds emits
    // nothing: the rows appear when the model's reset ends.
    void failure(const QString& message);
    // Emitted just before failure() when the server answered the login with a refusal
    // (a wrong login name or password), as opposed to a connection that broke or an
    // answer that made no sense.
    void login_refused();

protected:
    void on_failure(const QString& message) override;
    void on_internal_error(const QString& message) override;

private:
    static constexpr uint16_t rx_size = 65535;

    void enumerate_connected();
    void request_list();
    static const Request list_request;
    void list_answer(const Rx_frame& f);
    void finish();
    void finished() {}
    void refuse_login();
    void end_reset();
    void fail(const QString& message);

    Device_list_sink& sink;
    std::unique_ptr<Listed_device[]> part; // one message's devices
    uint64_t received = 0;
    bool resetting = false; // the sink's list_begin came, its list_end not yet
    bool list_complete = false;
    Server server_copy;
    Op_params params_copy;
    std::unique_ptr<uint8_t[]> rx_storage;
};
