#pragma once

#include "config/config.h"
#include "protocol/zelvo_tq_client.h"

#include <memory>

class Enumerated;

// Asks one server for the devices connected to it: connects, logs in when the server
// record has a login name, requests the list (type 12), receives it in messages of up
// to 1000 devices into an Enumerated model and closes the connection. Runs in the
// thread that owns the model (the user-interface thread); nothing blocks.
class Enumerate : public Zelvo_tq_client {
    Q_OBJECT
public:
    explicit Enumerate(Enumerated& model, QObject* parent = nullptr);
    ~Enumerate() override;

    // Starts a run against a copy of `server` with the timeouts of `params`. Cancel any
    // previous run and clear the model first.
    void start(const Server& server, const Op_params& params);
    // Stops the run; the model keeps what it received.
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

    Enumerated& model;
    bool resetting = false;
    bool list_complete = false;
    Server server_copy;
    Op_params params_copy;
    std::unique_ptr<uint8_t[]> rx_storage;
};
