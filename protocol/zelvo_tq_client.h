#pragma once

#include "app/tr_text.h"
#include "config/config.h"
#include "protocol/messages.h"
#include "protocol/tq_socket.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <cstdint>
#include <type_traits>

class QTimerEvent;

// The transport of the server protocol: one TCP connection to one relay server,
// framed messages written from a fixed buffer and reassembled into a receive buffer
// that the derived class owns. Half-duplex at the request level: at most one request
// is written and at most one answer awaited at a time; the server's ping (type 10) is
// answered here, between the owner's requests. Nothing blocks: everything runs from
// the socket's signals and one coarse timer, in the thread that created the client
// (the socket is a member without a Qt parent, so create the client in its thread).
//
// Continuations. A step is a member function `void f()` of the derived class, a frame
// handler a member function `void h(const Rx_frame&)`; both are stored as pointers to
// members of this base (as_step / as_handler make the cast) and compared by identity,
// so a derived class can tell which of its steps is the after-send step (writing()) or
// the awaited handler (awaited_handler()); phase() says what the connection is doing.
// A derived class chains its exchange like this:
//
//     connect_server(as_step(&My_client::connected), as_handler(&My_client::on_unexpected));
//
//     void My_client::connected()
//     {
//         run_deferred();
//         if (is_connected())
//             when_free(as_step(&My_client::ask));
//     }
//     // One request, stated once: its type, the timeout parameter, its answer's handler.
//     const Zelvo_tq_client::Request My_client::ask_request{mt_command, p_cmd_timeout,
//                                                           as_handler(&My_client::on_answer)};
//     void My_client::ask() // the payload goes into tx_payload()
//     {
//         send_request(ask_request, 6); // once written, on_answer is awaited
//     }
//     void My_client::on_answer(const Rx_frame& f) // then when_free(next), delay() or shutdown()
//
// - Start every new request through when_free(): a ping answer may be on its way.
// - A request's own after-send continuation (if it names one) must in the end expect the
//   answer's handler and run run_deferred(), as await_answer() does, so that a ping answer
//   deferred behind the request goes out.
// - The timer started by send_request() runs through the wait for the answer.
// - File contents: send_raw(data, count, after); no copy is made.
// - A handler runs with the frame handler already back at the default handler; it may send,
//   shut down, reset or even reconnect: the client notices and stops dispatching.
// - Any failure ends the connection (reset) and then calls exactly one of on_failure()
//   or on_internal_error(); the owner may call connect_server() again from inside.
// - During delay() the after-send step stays idle (pings are answered meanwhile); the delayed
//   step runs through when_free() when the timer fires.
// - The request under way (the last one sent) names every timeout and break while it is
//   written or its answer awaited: the message name of its type and its timeout parameter.
class Zelvo_tq_client : public QObject, private Tq_socket_reader {
    Q_OBJECT
public:
    using Step = void (Zelvo_tq_client::*)();
    using Handler = void (Zelvo_tq_client::*)(const Rx_frame&);

    // One request of the protocol, with everything the client needs to know about it.
    struct Request {
        uint8_t type;     // its message type; the type's name names it in every text
        Op_param timeout; // bounds writing it plus waiting for its answer
        Handler answer;   // the handler of its answer
        // For a device request: the device failure when the server reports the device's
        // link lost while it is written or its answer awaited; none where the answer decides.
        const Tr_text* link_lost = nullptr;
    };

    // State bits of flags().
    enum : uint8_t {
        f_connecting = 0x01,
        f_connected = 0x02,
        f_shutting_down = 0x04,
        f_disconnect_pending = 0x08, // one late disconnected signal is absorbed
        f_error_pending = 0x10,      // one late error signal is absorbed
        f_delay = 0x20,
    };

    // The most bytes a connection hands to its socket before the socket has sent them.
    static constexpr int64_t write_window = 64 * 1024;

    explicit Zelvo_tq_client(QObject* parent = nullptr);
    ~Zelvo_tq_client() override;

    // The server record to connect to (address, port, login name and password are read
    // from it) and the operating parameters in force (timeouts). Both must outlive every
    // use; without set_op_params the defaults apply.
    void set_server(const Server* s) { server_ = s; }
    const Server* current_server() const { return server_; }
    void set_op_params(const Op_params* p);
    const Op_params& op_params() const { return *params_; }

    // Connection number shown in trace lines.
    void set_trace_no(uint16_t n) { trace_no_ = n; }

    // What the connection is doing, as an owner sees it between two events:
    enum class Phase : uint8_t {
        idle,       // no connection, or connected with nothing written and every frame going
                    // to the default handler
        connecting, // opening the connection; the after-connect step runs once it is up
        writing,    // a request (or data of the request under way) is being written
        awaiting,   // frames go to the handler the owner expects (await_answer(), expect()):
                    // the answer of the request under way; a ping answer may be written meanwhile
        delaying,   // a delay() runs; its continuation follows
        closing,    // a graceful close; its completion follows
    };
    Phase phase() const;

    uint8_t flags() const { return state_; }
    bool is_connected() const { return (state_ & f_connected) != 0; }
    bool is_active() const { return (state_ & (f_connecting | f_connected | f_shutting_down)) != 0; }
    // Incremented by every reset(); lets a caller notice that the connection it worked
    // on has ended, even if a new one was started meanwhile.
    uint32_t session() const { return session_no_; }

    // Drops everything: timer, continuations, buffers; closes the socket if open.
    void reset();

    template <class D>
    static Step as_step(void (D::*f)()) {
        static_assert(std::is_base_of<Zelvo_tq_client, D>::value, "a step of a client");
        return static_cast<Step>(f);
    }
    template <class D>
    static Handler as_handler(void (D::*f)(const Rx_frame&)) {
        static_assert(std::is_base_of<Zelvo_tq_client, D>::value, "a handler of a client");
        return static_cast<Handler>(f);
    }

protected:
    // Called once by the derived constructor with the receive buffer, which holds
    // capacity + 7 bytes. Throws Debug(0x1201..0x1205) if a socket signal cannot be connected.
    void init(uint8_t* buffer, uint16_t capacity);

    // ---- hooks ----
    // The connection failed to open or broke; called after reset().
    virtual void on_failure(const QString& message) = 0;
    // An internal inconsistency (the unexpected-error text); called after reset().
    virtual void on_internal_error(const QString& message) = 0;
    // Hands bytes to the socket; a seam that lets a test accept only part of a write.
    virtual qint64 write_socket(const char* data, qint64 count);

    // ---- operations ----
    // Opens the connection to `server`; after_connect runs once it is up, default_handler
    // receives every frame that arrives when no answer is awaited.
    void connect_server(Step after_connect, Handler default_handler);
    // The payload (at most tx_payload_capacity bytes) is already in tx_payload(): frames
    // and writes the request, which becomes the request under way. Once the socket has
    // accepted every byte, `after` runs, by default await_answer. The timer runs with the
    // request's timeout from now through the wait for the answer.
    void send_request(const Request& r, uint16_t length, Step after = &Zelvo_tq_client::await_answer);
    // Writes `count` bytes from `data` (e.g. file contents, not copied; they must stay until
    // the socket has sent them or the connection has ended, even after `after` has run) with
    // the same accounting, as part of the request under way; `after` runs once the socket has
    // accepted every byte.
    void send_raw(const uint8_t* data, int64_t count, Step after);
    // The after-send continuation of a plain request: expects the answer of the request
    // under way, then runs the deferred action.
    void await_answer();
    // The request under way (the last one sent), or none.
    const Request* request() const { return current_; }
    // What runs once the write now under way completes: idle when nothing is written,
    // run_deferred while a ping answer is written.
    Step writing() const { return after_send_; }
    // Runs `action` now, or right after the ping answer that is being written.
    void when_free(Step action);
    // The next frame goes to `handler`.
    void expect(Handler handler) { awaited_ = handler; }
    // The frame handler now expected (the answer's while one is awaited).
    Handler awaited_handler() const { return awaited_; }
    // The step deferred behind the write under way (the ping answer behind a request, an
    // owner's step behind a ping answer), or none.
    Step deferred_step() const { return deferred_; }
    Tq_socket& tq_socket() { return socket_; }
    // Runs the deferred action (leaving none); the after-send continuations call this.
    void run_deferred();
    // Runs `continuation` after `ms` (through when_free, so that a ping answer being
    // written goes first). A connected client answers pings meanwhile.
    void delay(uint32_t ms, Step continuation);
    bool delay_running() const { return (state_ & f_delay) != 0; }
    // Graceful close; `completion` runs once the connection is closed.
    void shutdown(Step completion);

    // Server login, implemented here for every owner: sets auth_ok/auth_failed and
    // starts the exchange through when_free. Exactly one of them runs at the end
    // (through when_free) unless the connection breaks first.
    void begin_login(Step ok, Step failed);

    // Failure paths: each ends the connection and calls the hook.
    void broken(const QString& message);
    void not_connected(const QString& message);
    void internal_error(uint16_t code);
    void broken_code(uint16_t code); // the unexpected-error text of `code`, through broken()

    // The plain default handler: every frame is a protocol violation.
    void unexpected_message(const Rx_frame& f);

    // ---- markers (compare by identity) ----
    void idle();                   // after-send step: nothing being written (running it is an error)
    void none() {}                 // deferred: nothing deferred
    void no_op(const Rx_frame&) {} // handlers: frames are ignored
    void send_ping_answer();       // the deferred ping answer
    // run_deferred doubles as the after-send step of the ping answer.

    uint8_t* tx_payload() { return tx_frame_ + frame_header_size; }

    void timerEvent(QTimerEvent* event) override;

private slots:
    void on_connected();
    void on_disconnected();
    void on_bytes_written(qint64 count);
    void on_ready_read();
    void socket_readable() override { on_ready_read(); }
    void on_error(QAbstractSocket::SocketError code);

private:
    enum Rx_state : uint8_t { rx_awaiting_header, rx_awaiting_length, rx_awaiting_body };

    void send_message(uint8_t type, uint16_t length, Step after, uint32_t timeout_ms);
    // The name and timeout of what is being written, or of the request under way.
    const Tr_text* name_of_writing(uint32_t& timeout_ms) const;
    const Tr_text* name_of_request(uint32_t& timeout_ms) const;
    bool restart_timer(uint32_t ms);
    void stop_timer();
    bool arm_timer(int64_t now);
    static int64_t now_ms();
    void write_out(int64_t count);
    void pump();
    void write_ping_answer();
    // Runs the receive state machine over the bytes in the buffer; false when the
    // connection ended (or was replaced) on the way.
    bool process_received();
    void dispatch();
    void lost_connection(bool with_code, QAbstractSocket::SocketError code);
    QString socket_error_text() const;

    void start_login();
    void login_answer(const Rx_frame& f);
    void send_credentials();
    static const Request login_request;

    void trace_dump(const char* what, const uint8_t* data, int64_t count, bool maskable) const;

    // ---- state, in the order of declaration of the protocol description ----
    const Server* server_ = nullptr;
    uint8_t salt_[login_salt_size] = {};
    Step auth_ok_ = &Zelvo_tq_client::none;
    Step auth_failed_ = &Zelvo_tq_client::none;
    Step deferred_ = &Zelvo_tq_client::none;
    Handler awaited_ = &Zelvo_tq_client::no_op;
    uint16_t trace_no_ = 0;
    Tq_socket socket_;
    Handler frame_handler_ = &Zelvo_tq_client::no_op;
    Handler default_handler_ = &Zelvo_tq_client::no_op;
    uint16_t local_port_ = 0;
    // Length, type, payload area and room for the checksum.
    uint8_t tx_frame_[frame_header_size + tx_payload_capacity + frame_crc_size] = {};
    // The receive buffer: the current frame's length at offset 0, type at 2, payload from 3.
    uint8_t* rx_buf_ = nullptr;
    uint16_t rx_capacity_ = 0;
    const Op_params* params_;
    Step after_send_ = &Zelvo_tq_client::idle;
    const uint8_t* send_ptr_ = nullptr;
    const Request* current_ = nullptr;
    int timer_id_ = 0;
    int64_t deadline_ms_ = 0; // when the timer is due; 0: stopped
    int64_t armed_ms_ = 0;    // when the Qt timer fires
    int64_t send_queued_ = 0;
    int64_t send_in_flight_ = 0;
    uint8_t* rx_cur_ = nullptr;
    uint8_t* frame_end_ = nullptr;
    Rx_state rx_state_ = rx_awaiting_header;
    uint8_t state_ = 0;
    uint32_t session_no_ = 0;
    Step delayed_ = &Zelvo_tq_client::none; // the continuation of a running delay
    // Bytes of tx_frame that a trace dump must not show (secrets): [mask_from, mask_to).
    uint16_t mask_from_ = 0;
    uint16_t mask_to_ = 0;
};
