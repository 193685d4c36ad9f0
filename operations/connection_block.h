#pragma once

#include "config/outcome.h"
#include "protocol/zelvo_tq_client.h"

#include <cstdint>

class Action_cmd;
class Action_gather;
class Action_upload;
class Connection_block;
class Scheduler;
struct Device;
struct Server;

// The link of a block in the scheduler's list of parked blocks.
struct S_hook {
    Connection_block* next = nullptr;
};

// One connection block of the engine: attaches itself to a server, connects, logs in when
// the server has a login name, and then drives the server's queued devices one after
// another over the same connection: link to the device by its IMEI, present its PIN,
// perform the action's exchange, record success or failure. When the server has no more
// work it closes the connection and looks for another server. All blocks of a pass live
// in the engine thread and share the work through the engine's Scheduler, which decides
// which server and device a block takes and what a failure means.
class Connection_block : public Zelvo_tq_client, public S_hook {
public:
    static constexpr uint16_t rx_capacity_bytes = 264;

    Connection_block();
    ~Connection_block() override;

    // Stores the scheduler and the trace number, then starts.
    void init(Scheduler& scheduler, uint16_t number);
    // Attaches to a server chosen by the scheduler and begins; is parked when there is none.
    void start();
    // Drops the connection and every continuation (the engine calls it at the end of a pass).
    void abort() { reset(); }

    // The first requests of the actions.
    void send_file_header();
    void send_command();
    void send_read_param();

protected:
    Scheduler& scheduler() { return *scheduler_; }
    void on_failure(const QString& message) override;
    void on_internal_error(const QString& message) override;

private:
    // Which connection figure of the engine this block is counted in.
    enum Counted : uint8_t { counted_none, counted_connecting, counted_connected };

    void connect_to_server();
    void on_server_connected();
    void login_refused();
    void send_link_request();
    // The link request once the engine's rate limit lets this device start.
    void paced_link_request();
    void on_link_answer(const Rx_frame& f);
    void send_pin();
    void on_pin_answer(const Rx_frame& f);
    void on_command_answer(const Rx_frame& f);
    void on_read_answer(const Rx_frame& f);
    // A read answer checked against the request (identifier id, sensor param_id): false when
    // the device failed over it; value null for a sensor the device does not know.
    bool read_answer(const Rx_frame& f, const Request& r, uint32_t id, uint16_t param_id, const char*& value,
                     int& length);
    // An upload's reads before the file: the model, then the version (Upload_check).
    void send_check_read();
    void on_check_answer(const Rx_frame& f);
    void header_written();
    void on_file_answer(const Rx_frame& f);
    // Sends a device request; `after` (by default `written`) runs once it is written.
    void send(const Request& r, uint16_t length, Step after = nullptr);
    // A device request written: its answer is awaited, or, when the server reported the
    // device's link lost meanwhile, the device fails with the request's text.
    void written();

    static const Request link_request;
    static const Request pin_request;
    static const Request command_request;
    static const Request read_request;
    static const Request file_request;
    static const Request check_request;
    static const Request* const requests[6];
    void on_unexpected(const Rx_frame& f);
    void left_server();

    // No answer awaited: whatever comes goes to on_unexpected.
    void stop_awaiting() { expect(as_handler(&Connection_block::on_unexpected)); }
    // A link lost while r's answer was awaited fails the device with r's text; an answer of
    // another type than answer_type breaks the connection. True for the awaited answer.
    bool awaited_answer(const Rx_frame& f, const Request& r, uint8_t answer_type);
    void succeeded();
    // The attempt on the device in hand failed: not reached (no exchange with the device to the
    // end), or refused (the device, or the server on its behalf, answered and did not do it).
    void device_failed(const QString& text, Outcome why = Outcome::not_reached);
    void device_refused(const QString& text);
    void next_device();
    void leave_server();
    void count_failure(const QString& text);
    void set_counted(Counted c);
    void signal_progress();
    void stored_value();
    const Device& dev() const;

    // The device now worked on: its index in the device table, or no_device.
    uint32_t device_ = 0xFFFFFFFFu;
    // Index into the collection's parameter list; also the identifier of read requests.
    uint32_t param_index_ = 0;
    uint32_t check_read_ = 0; // an upload's read before the file: its identifier
    Scheduler* scheduler_ = nullptr;
    const Server* attached_ = nullptr; // the server this block is attached to, or none
    const Action_cmd* cmd_ = nullptr;
    const Action_gather* gather_ = nullptr;
    const Action_upload* upload_ = nullptr;
    Counted counted_ = counted_none;
    bool restorer_ = false;          // this block marked its server as restoring
    bool link_lost_pending_ = false; // the device's link was reported lost during the write
    bool contacted_ = false;         // the link request of this attempt on the device went out
    int64_t start_slot_ = -1;        // the start reserved under a rate limit, or -1
    uint8_t rx_[rx_capacity_bytes + frame_overhead];
};
