/*
 * Integration tests that run a Test_client against a Raw_server over loopback TCP and check the
 * bytes the server reads, the frames and answers the client reports, its failure and
 * internal-error texts, and the log. init() gives each test a fresh working directory, so
 * read_log() sees only that test's output. Some tests hold back part of a write, stop the server
 * from reading, or shrink the client's send buffer. This keeps the client in the writing,
 * awaiting, delaying or closing phase while pings, breaks and timeouts arrive. Frames are built
 * with make_frame; each is its payload plus 7 bytes. Full_listener supplies a port where
 * connection attempts hang unanswered.
 */
#include "app/crc32.h"
#include "app/err.h"
#include "app/log.h"
#include "tests/support/raw_server.h"
#include "tests/support/test_client.h"
#include "tests/support/test_util.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace test_wire;

namespace {

// The expected text for an unexpected-error code comes from unexpected_error_text, so the wording
// is not repeated in the tests; used where a late or repeated socket signal must produce a
// specific text.
QString text_of(uint16_t code) {
    return unexpected_error_text(code);
}

// A request payload of the command type with recognisable bytes.
QByteArray command_payload() {
    // The explicit length of 6 is required because the literal holds embedded zero bytes; the
    // const char* constructor alone would stop at the first one and give an empty array.
    return QByteArray("\x00\x00\x00\x00\x01\x00", 6);
}

// A listening socket whose accept queue is full, so that a further connect hangs in
// the connecting state (the kernel drops its SYN).
class Full_listener {
public:
    // Binds to loopback on a kernel-chosen port, listens, and never accepts; connections opened by
    // the fillers occupy the accept queue. If bind or listen fails, the constructor returns early,
    // ok stays false, and tests stop at their QVERIFY(full.ok).
    Full_listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port; getsockname below reads back the port it chose.
        a.sin_port = 0;
        // A backlog of 0 keeps the queue as short as the kernel allows, so a few unaccepted
        // connections are enough to fill it.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 0) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // sin_port is in network byte order; ntohs gives the host-order value that QTcpSocket and
        // the clients expect.
        port = ntohs(a.sin_port);
        // Three connections that nobody ever accepts take up the queue's room, so a later
        // attempt's SYN is dropped and that attempt stays in the connecting state.
        for (auto& f : fillers) {
            f = std::make_unique<QTcpSocket>();
            f->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        }
        // Only the first filler is waited for, for up to 5000 ms while the event loop runs; ok
        // records whether it got through.
        ok = QTest::qWaitFor([&] { return fillers[0]->state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // The fillers are aborted before the listening descriptor is closed, so no connection is left
    // pending on it.
    ~Full_listener() {
        for (auto& f : fillers)
            f->abort();
        ::close(fd);
    }
    // The raw listening descriptor; it is closed in the destructor.
    int fd = -1;
    // The port in host byte order, or 0 if bind or listen failed.
    uint16_t port = 0;
    bool ok = false;
    // Kept as members so the filler connections live as long as the listener and keep the queue
    // full for the whole test.
    std::unique_ptr<QTcpSocket> fillers[3];
};

} // namespace

// A QtTest fixture; QtTest runs each private slot in order, calls init() before it and cleanup()
// after it, and runs a slot once per row that its _data partner adds.
class Tst_zelvo_tq_client : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Wire-format and read-path tests: the exact bytes of a request, and how incoming frames are
    // split and checked.
    void frame_on_wire_data();
    void frame_on_wire();
    void nagle_off();
    void two_frames_and_a_byte_in_one_read();
    void every_split_point_of_two_frames();
    void frames_beyond_buffer_in_one_read();
    void length_field_checked_before_body_data();
    void length_field_checked_before_body();
    void bad_checksum();

    // Ping handling and flow control toward a server that reads slowly or not at all.
    void ping_answered_without_owner();
    void ping_during_write_answered_after_it();
    void second_ping_before_answer();
    void request_behind_ping_answer_data();
    void request_behind_ping_answer();
    void delay_answers_pings_and_runs_continuation();
    void pings_from_a_server_that_never_reads();
    void answers_from_a_server_that_never_reads();
    void long_write_handed_over_as_the_socket_drains();

    // Timeouts, failed connection attempts, broken connections, and reconnecting.
    void timeouts_data();
    void timeouts();
    void connect_timeout();
    void not_connected_on_refused_port();
    void opening_fails_as_a_qtcpsocket_does_data();
    void opening_fails_as_a_qtcpsocket_does();
    void unanswered_attempt_times_out_as_a_qtcpsocket_does();
    void connects_by_address_and_by_name_data();
    void connects_by_address_and_by_name();
    void break_or_timeout_while_writing_data();
    void break_or_timeout_while_writing();
    void lost_connection_data();
    void lost_connection();
    void reconnect_from_on_failure();

    // Closing, and absorbing socket signals that arrive after the client has finished with the
    // socket.
    void graceful_shutdown();
    void shutdown_error_and_timeout_data();
    void shutdown_error_and_timeout();
    void late_signals_absorbed_once();

    // Tracing, and the phase the client reports through an exchange.
    void trace_masks_pin();

    void phase_through_an_exchange();

private:
    // A client connected to a fresh raw server.
    void connect_client(Test_client& c, Raw_server& s) {
        // Requires a fresh client: connected_count must go from 0 to 1, so calling this on a
        // client that has already connected would fail the comparison.
        c.start(s.port());
        QVERIFY(s.wait_connection());
        QTRY_COMPARE(c.connected_count, 1);
    }
    // Owned by the fixture so that both init() and cleanup() can reach it; reset in cleanup()
    // removes the directory after each test.
    std::unique_ptr<Temp_cwd> cwd;
};

// A new directory per test keeps each log separate, so the log checks in later tests cannot match
// lines written earlier.
void Tst_zelvo_tq_client::init() {
    cwd = std::make_unique<Temp_cwd>();
}

// Tracing is switched off here as well as in trace_masks_pin, because a failed check there returns
// before that test's own switch-off runs.
void Tst_zelvo_tq_client::cleanup() {
    set_trace_enabled(false);
    cwd.reset();
}

// Each row gives the frame type, the payload, and the exact bytes the server must read for that
// request.
void Tst_zelvo_tq_client::frame_on_wire_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("wire");
    // The empty frame is 7 bytes; its checksum covers the 3 header bytes.
    QTest::newRow("empty payload") << 12 << QByteArray() << QByteArray("\x00\x00\x0C\x39\x95\xF7\xF6", 7);
    // This row and the next take their expected bytes from make_frame, so they check the client
    // against the helper; only the empty row above is written out byte by byte.
    QTest::newRow("command") << 1 << command_payload() << make_frame(1, command_payload());
    // A 98-byte payload of 'x', sent with frame type 34.
    QTest::newRow("largest payload") << 34 << QByteArray(98, 'x') << make_frame(34, QByteArray(98, 'x'));
}

// Reads exactly wire.size() bytes and compares them. It then checks the frame is 7 bytes longer
// than its payload: a 2-byte length, 1 type byte, and the 4 bytes of a 32-bit checksum. For
// example, the 6-byte command payload gives a 13-byte frame.
void Tst_zelvo_tq_client::frame_on_wire() {
    QFETCH(int, type);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, wire);
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    client.request(uint8_t(type), payload, 5000);
    QCOMPARE(server.receive(wire.size()), wire);
    QCOMPARE(wire.size(), payload.size() + 7);
    // A type-2 frame ends the exchange; the client then reports it as an answer, not as an
    // unsolicited frame.
    server.send(make_frame(2, "ok"));
    QTRY_COMPARE(client.answers.size(), size_t(1));
    QCOMPARE(client.answers[0].payload, QByteArray("ok"));
    QVERIFY(client.failures.isEmpty());
}

// A write goes out at once: the file bytes after an upload's header frame must not wait for the
// acknowledgement of the header, which a server that answers only after the whole file delays.
void Tst_zelvo_tq_client::nagle_off() {
    // The option is read straight from the descriptor, so the test checks the kernel state, not
    // any flag the client keeps.
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    // Starting from 0 means a result of 1 can only come from getsockopt.
    int on = 0;
    socklen_t length = sizeof on;
    QCOMPARE(::getsockopt(client.sock().descriptor(), IPPROTO_TCP, TCP_NODELAY, &on, &length), 0);
    QCOMPARE(on, 1);
}

// Two complete frames and the first byte of a third arrive in one write. The client must deliver
// the two and keep the lone byte until the rest comes.
void Tst_zelvo_tq_client::two_frames_and_a_byte_in_one_read() {
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    const QByteArray third = make_frame(20, "third");
    // make_frame(16) has no payload, so it is a bare 7-byte frame.
    server.send(make_frame(16) + make_frame(2, "second") + third.left(1));
    QTRY_COMPARE(client.frames.size(), size_t(2));
    QCOMPARE(client.frames[0].type, uint8_t(16));
    QCOMPARE(client.frames[0].payload, QByteArray());
    QCOMPARE(client.frames[1].payload, QByteArray("second"));
    // The remaining bytes of the third frame finish it; the byte held back from the earlier read
    // must be joined to them in order.
    server.send(third.mid(1));
    QTRY_COMPARE(client.frames.size(), size_t(3));
    QCOMPARE(client.frames[2].type, uint8_t(20));
    QCOMPARE(client.frames[2].payload, QByteArray("third"));
    QVERIFY(client.failures.isEmpty());
}

// The two frames together are 12 + 7 = 19 bytes, so cut runs from 1 to 18. This splits the data
// inside the first header, its body, its checksum, between the frames, and inside the second
// frame.
void Tst_zelvo_tq_client::every_split_point_of_two_frames() {
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    const QByteArray both = make_frame(2, QByteArray("\x05\x00\x00\x00\x01", 5)) + make_frame(16);
    // The spy watches the socket's own readyRead, so the test knows the first part was actually
    // read before the second is sent.
    QSignalSpy reads(&client.sock(), &Tq_socket::readyRead);
    for (int cut = 1; cut < both.size(); ++cut) {
        // Cleared on every pass so that each cut is checked on its own frames.
        client.frames.clear();
        reads.clear();
        server.send(both.left(cut));
        // Waiting here stops both sends from merging into one read, which would hide the split; on
        // failure the message names the cut.
        QVERIFY2(reads.wait(5000), qPrintable(QStringLiteral("cut %1").arg(cut)));
        // The rest of the bytes; the client must put together exactly the same two frames whatever
        // the cut.
        server.send(both.mid(cut));
        QTRY_COMPARE(client.frames.size(), size_t(2));
        QCOMPARE(client.frames[0].type, uint8_t(2));
        QCOMPARE(client.frames[0].payload, QByteArray("\x05\x00\x00\x00\x01", 5));
        QCOMPARE(client.frames[1].type, uint8_t(16));
        QCOMPARE(client.frames[1].payload.size(), 0);
    }
    QVERIFY(client.failures.isEmpty());
}

void Tst_zelvo_tq_client::frames_beyond_buffer_in_one_read() {
    // Three full-size frames arrive together; the buffer holds one: the rest must not be
    // left waiting in the socket for a readyRead that never comes.
    Raw_server server;
    // 264 is the buffer capacity the client is built with; the length test below shows a 264-byte
    // payload is accepted and 265 is refused. Each frame here is 271 bytes, and all three (813
    // bytes) arrive in one send.
    Test_client client(264);
    connect_client(client, server);
    server.send(make_frame(2, QByteArray(264, 'a')) + make_frame(2, QByteArray(264, 'b')) +
                make_frame(2, QByteArray(264, 'c')));
    // All three frames must arrive even though no more data follows to trigger another read.
    QTRY_COMPARE(client.frames.size(), size_t(3));
    QCOMPARE(client.frames[2].payload, QByteArray(264, 'c'));
}

void Tst_zelvo_tq_client::length_field_checked_before_body_data() {
    // The rows give the length written in a frame header and whether the client must accept it.
    // 264 is the capacity, 265 is one byte over, and 65535 is the largest value a 16-bit length
    // can hold.
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("capacity") << 264 << true;
    QTest::newRow("one above") << 265 << false;
    QTest::newRow("largest") << 65535 << false;
}

// The accepted row sends a whole frame. The refused rows send only a 3-byte header, so the client
// must reject the frame from its length field alone, before any body arrives.
void Tst_zelvo_tq_client::length_field_checked_before_body() {
    QFETCH(int, length);
    QFETCH(bool, accepted);
    Raw_server server;
    Test_client client(264);
    connect_client(client, server);
    if (accepted) {
        server.send(make_frame(2, QByteArray(length, 'a')));
        QTRY_COMPARE(client.frames.size(), size_t(1));
        QCOMPARE(client.frames[0].payload.size(), length);
        QVERIFY(client.failures.isEmpty());
        return;
    }
    // Only the header: the body never comes.
    server.send(le16(uint16_t(length)) + char(2));
    // The failure text includes the length that was received.
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(
        client.failures[0],
        QStringLiteral("Нарушение протокола сервером: от сервера пришёл заголовок сообщения, в котором "
                       "поле «длина сообщения» содержит значение %1 байтов. Мы не посылали серверу ничего, "
                       "на что сервер может отреагировать таким длинным сообщением.")
            .arg(length));
    // After the protocol violation the client closes the connection itself, and the server sees it
    // go.
    QVERIFY(server.wait_client_closed());
    // The low three bits of flags() are clear once the client has given up; the same mask is
    // checked after connect_timeout and graceful_shutdown.
    QCOMPARE(client.flags() & 0x07, 0);
}

// head is the data the checksum covers: the length 3, type 2, and the payload "abc".
void Tst_zelvo_tq_client::bad_checksum() {
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    const QByteArray head = le16(3) + char(2) + QByteArray("abc");
    const uint32_t right = crc32(head.constData(), size_t(head.size()));
    // The frame carries 0x0000ABCD in its checksum field instead of the value computed in right.
    server.send(make_frame_crc(2, "abc", 0x0000ABCDu));
    QTRY_COMPARE(client.failures.size(), 1);
    // The expected checksum is formatted as 8 lowercase hex digits padded with '0', matching how
    // the client writes the received one, 0x0000abcd.
    QCOMPARE(client.failures[0],
             QStringLiteral("Нарушение протокола сервером: в принятом от сервера сообщении не сошлась "
                            "контрольная сумма (должно быть 0x%1, а в сообщении указано 0x0000abcd).")
                 .arg(right, 8, 16, QLatin1Char('0')));
    // A frame whose checksum fails is never passed on.
    QVERIFY(client.frames.empty());
}

void Tst_zelvo_tq_client::ping_answered_without_owner() {
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    // Idle: answered at once.
    server.send(make_ping());
    // receive_frame reads one whole frame; the answer to the ping goes out even though the owner
    // has asked for nothing.
    QCOMPARE(server.receive_frame(), ping_answer_frame());
    // Awaiting an answer: the ping does not consume it.
    client.request(1, command_payload(), 5000);
    QCOMPARE(server.receive_frame(), make_frame(1, command_payload()));
    server.send(make_ping(QByteArray()));
    QCOMPARE(server.receive_frame(), ping_answer_frame());
    server.send(make_frame(2, "answer"));
    QTRY_COMPARE(client.answers.size(), size_t(1));
    QCOMPARE(client.answers[0].payload, QByteArray("answer"));
    // Pings never reach the owner as frames, so the only frame-level result is the one answer.
    QVERIFY(client.frames.empty());
    QVERIFY(client.failures.isEmpty());
}

// hold_next_write(5) lets the socket take only 5 bytes of the request, so the client is still
// mid-write when the ping arrives. Sending the ping answer then would put its bytes inside the
// request frame, so the answer is deferred.
void Tst_zelvo_tq_client::ping_during_write_answered_after_it() {
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    client.hold_next_write(5);
    client.request(1, command_payload(), 5000);
    server.send(make_ping());
    QTRY_VERIFY(client.ping_deferred());
    // Nothing has reached the server, not even the held bytes, until release().
    QVERIFY(server.received().isEmpty());
    client.release();
    // After release, the whole request goes out first and the deferred ping answer follows it,
    // with no bytes interleaved.
    QCOMPARE(server.receive_frame(), make_frame(1, command_payload()));
    QCOMPARE(server.receive_frame(), ping_answer_frame());
    server.send(make_frame(2, "answer"));
    QTRY_COMPARE(client.answers.size(), size_t(1));
    QVERIFY(client.failures.isEmpty());
}

// Only one ping answer can be pending. The first ping's answer waits behind the held request, so
// the second ping arrives while that answer is still unsent and is treated as a protocol
// violation.
void Tst_zelvo_tq_client::second_ping_before_answer() {
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    client.hold_next_write(5);
    client.request(1, command_payload(), 5000);
    server.send(make_ping() + make_ping());
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0],
             QStringLiteral("Нарушение протокола сервером: новый ping пришёл до того, как "
                            "мы успели ответить на старый."));
}

void Tst_zelvo_tq_client::request_behind_ping_answer_data() {
    // Whether the held ping answer is released or left stuck until its own timeout.
    QTest::addColumn<bool>("released");
    QTest::newRow("ping answer completes") << true;
    QTest::newRow("ping answer stuck") << false;
}

// Here the ping answer itself is what gets held (5 bytes). The owner's request, with a 60000 ms
// limit, has to wait behind it, so only the 150 ms ping-answer limit can end the stuck row.
void Tst_zelvo_tq_client::request_behind_ping_answer() {
    QFETCH(bool, released);
    Raw_server server;
    Test_client client;
    // Sets the ping-answer limit to 150 ms; the stuck row's failure text shows that value.
    client.params.set(p_ping_answer_timeout, true, 150);
    connect_client(client, server);
    client.hold_next_write(5);
    server.send(make_ping());
    // The ping answer is on its way (partly accepted): the owner's request waits behind it.
    QTRY_COMPARE(client.held_size(), 5);
    client.request(1, command_payload(), 60000);
    QVERIFY(client.request_deferred());
    if (released) {
        client.release();
        // On release the ping answer is finished first and the deferred request follows it.
        QCOMPARE(server.receive_frame(), ping_answer_frame());
        QCOMPARE(server.receive_frame(), make_frame(1, command_payload()));
        QVERIFY(client.failures.isEmpty());
    } else {
        QTRY_COMPARE(client.failures.size(), 1);
        QCOMPARE(client.failures[0], QStringLiteral("Тайм-аут передачи серверу сообщения «ответ клиента на "
                                                    "пинг» (ждали 150 миллисекунд)."));
    }
}

// During a 3000 ms pause a ping is answered at once. paused_count stays at 0 until the pause ends
// and its continuation runs, which the check then waits up to 10000 ms to see.
void Tst_zelvo_tq_client::delay_answers_pings_and_runs_continuation() {
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    client.pause(3000);
    server.send(make_ping());
    QCOMPARE(server.receive_frame(), ping_answer_frame());
    QCOMPARE(client.paused_count, 0);
    QTRY_COMPARE_WITH_TIMEOUT(client.paused_count, 1, 10000);
    QVERIFY(client.failures.isEmpty());

    // The server going away during a pause is a plain connection failure.
    client.pause(60000);
    // A break during a pause must be reported as a failure whose text names the pause, not as an
    // internal error.
    server.close();
    QTRY_COMPARE(client.failures.size(), 1);
    QVERIFY2(client.failures[0].startsWith(QStringLiteral(
                 "Произошёл разрыв TCP-соединения с сервером во время паузы перед следующим запросом.")),
             qPrintable(client.failures[0]));
    QVERIFY(client.internal_errors.isEmpty());
}

// A server that pings again and again but never reads what the client writes: a ping answer
// that the socket could not send yet holds back the next one, the ping after that is a
// protocol violation, and the socket never holds more than one ping answer.
void Tst_zelvo_tq_client::pings_from_a_server_that_never_reads() {
    // The server reads nothing, the send buffer is small, and the request's limit of 600000 ms
    // cannot expire. Pings every millisecond therefore fill the socket until a ping answer cannot
    // be sent, and the ping after it is refused.
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    server.stop_reading();
    // A 4096-byte send buffer fills after a few frames, so the case is reached quickly.
    client.sock().setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    client.request(1, command_payload(), 600000);
    QTimer flood;
    // Using server as the context object ties the lambda's connection to the server's lifetime.
    QObject::connect(&flood, &QTimer::timeout, &server, [&] { server.send(make_ping()); });
    flood.start(1);
    QTRY_COMPARE_WITH_TIMEOUT(client.failures.size(), 1, 60000);
    flood.stop();
    QCOMPARE(client.failures[0],
             QStringLiteral("Нарушение протокола сервером: новый ping пришёл до того, как "
                            "мы успели ответить на старый."));
    // peak_unsent is the largest amount of unsent data the client has seen in the socket; it never
    // exceeds one ping answer.
    QVERIFY2(client.peak_unsent <= ping_answer_frame().size(),
             qPrintable(QString::number(client.peak_unsent)));
}

// A server that keeps answering without reading our requests: the requests pile up in the
// socket until the send queue reaches its limit, and then the connection ends with a text.
void Tst_zelvo_tq_client::answers_from_a_server_that_never_reads() {
    // Each request is 105 bytes (98 of payload plus 7). 20000 of them come to about 2.1 MB, far
    // more than the 65536 bytes the text names plus the kernel buffers, so the limit is reached
    // long before the answers run out.
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    server.stop_reading();
    client.sock().setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    // Every answer starts the next request at once; the answers keep coming.
    client.repeat = 20000;
    // The long limit of 600000 ms means only the send-queue limit can end the connection.
    client.request(1, QByteArray(98, 'r'), 600000);
    QByteArray answers;
    for (int i = 0; i < 20000; ++i)
        answers += make_frame(2, "answer");
    server.send(answers);
    QTRY_COMPARE_WITH_TIMEOUT(client.failures.size(), 1, 30000);
    // Exactly one failure: once the connection has ended, further answers add no more texts.
    QCOMPARE(client.failures,
             QStringList{QStringLiteral("Нарушение протокола сервером: сервер присылает сообщения, но не "
                                        "принимает то, что мы ему передаём (очередь на передачу достигла "
                                        "предела в 65536 байтов).")});
    QVERIFY(client.peak_unsent <= Zelvo_tq_client::write_window);
    // Answers are reported through answers, so no unsolicited frames are expected.
    QVERIFY(client.frames.empty());
}

// Long data is handed to the socket as it drains: with a reader that has stopped the socket
// holds exactly the window, and once the reader reads again every byte arrives in order.
void Tst_zelvo_tq_client::long_write_handed_over_as_the_socket_drains() {
    // 2 MiB of data go to a reader that has stopped reading. The client hands the socket only
    // write_window bytes at a time, so bytesToWrite settles at exactly the window, and the raw
    // write is not reported complete until all of it has gone.
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    server.stop_reading();
    client.sock().setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    QByteArray data(2 << 20, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 251);
    client.raw(data.size(), reinterpret_cast<const uint8_t*>(data.constData()));
    QTRY_COMPARE(client.sock().bytesToWrite(), Zelvo_tq_client::write_window);
    QCOMPARE(client.raw_sent_count, 0);
    // A larger buffer lets the rest drain quickly once the server reads again.
    client.sock().setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1 << 20);
    server.resume_reading();
    QTRY_COMPARE_WITH_TIMEOUT(server.received().size(), data.size(), 30000);
    QVERIFY(server.take_all() == data);
    QCOMPARE(client.raw_sent_count, 1);
    // The peak equals the window exactly, which shows the socket was topped up to it but never
    // past it.
    QCOMPARE(client.peak_unsent, Zelvo_tq_client::write_window);
    QVERIFY(client.failures.isEmpty());
}

void Tst_zelvo_tq_client::timeouts_data() {
    // Rows: the server sends nothing, or the first 5 bytes of a 13-byte answer (the header and 2
    // payload bytes). Both must end in the same timeout text.
    QTest::addColumn<QByteArray>("server_sends");
    QTest::newRow("no answer") << QByteArray();
    QTest::newRow("answer cut short") << make_frame(2, "answer").left(5);
}

// The limit of 150 ms counts from the start of the request's transmission, as the text says, so a
// partly received answer does not extend it.
void Tst_zelvo_tq_client::timeouts() {
    QFETCH(QByteArray, server_sends);
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    client.request(1, command_payload(), 150);
    QCOMPARE(server.receive_frame(), make_frame(1, command_payload()));
    server.send(server_sends);
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0], QStringLiteral("Тайм-аут ожидания ответа на сообщение «команда» (с момента "
                                                "начала передачи сообщения прошло более 150 миллисекунд)."));
    // On a timeout the client closes the connection.
    QVERIFY(server.wait_client_closed());
}

// The attempt hangs on the full queue, so the client's own limit of 200 ms ends it before the
// socket's limit does.
void Tst_zelvo_tq_client::connect_timeout() {
    Full_listener full;
    QVERIFY(full.ok);
    Test_client client;
    client.params.set(p_connect_timeout, true, 200);
    client.start(full.port);
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0],
             QStringLiteral("Тайм-аут установления соединения с сервером (ждали 200 миллисекунд)."));
    QCOMPARE(client.connected_count, 0);
    QCOMPARE(client.flags() & 0x07, 0);
}

void Tst_zelvo_tq_client::not_connected_on_refused_port() {
    // The probe listens just long enough to get a free port and then closes it at the end of this
    // block, so a connection to that port is refused.
    uint16_t port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        port = probe.serverPort();
    }
    Test_client client;
    client.start(port);
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0],
             QStringLiteral("Не удалось установить TCP-соединение с сервером. Код ошибки = 0 "
                            "(«Connection refused»)."));
    QVERIFY(client.internal_errors.isEmpty());
    // The log line names the host in quotes with the port, followed by the start of the failure
    // text.
    QVERIFY(cwd->read_log().contains(
        QStringLiteral("not_connected(\"127.0.0.1\":%1): Не удалось").arg(port).toUtf8()));
}

namespace {

// A port of the machine where nothing listens.
uint16_t closed_port(const QHostAddress& on) {
    // Returns 0 when listening on that address fails; the IPv6 row below is added only for a
    // nonzero port.
    QTcpServer probe;
    return probe.listen(on, 0) ? probe.serverPort() : 0;
}

} // namespace

// A numeric address is connected to without a QTcpSocket; a failed attempt still reports
// the code and text a QTcpSocket gives for the same address (the window and the results
// show them). A refusal arrives after connect() returned; a broadcast address fails in
// connect() itself.
void Tst_zelvo_tq_client::opening_fails_as_a_qtcpsocket_does_data() {
    // Each row gives a host, a port, and whether the failure is a refusal rather than an error
    // raised in connect() itself.
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("refused");
    const uint16_t v4 = closed_port(QHostAddress(QHostAddress::LocalHost));
    QTest::newRow("refused, IPv4") << QStringLiteral("127.0.0.1") << int(v4) << true;
    if (const uint16_t v6 = closed_port(QHostAddress(QHostAddress::LocalHostIPv6)))
        QTest::newRow("refused, IPv6") << QStringLiteral("::1") << int(v6) << true;
    QTest::newRow("refused, by name") << QStringLiteral("localhost") << int(v4) << true;
    QTest::newRow("broadcast") << QStringLiteral("255.255.255.255") << 7 << false;
}

// A QTcpSocket makes the same attempt first, and its error code and text become the expected
// values; the refused rows also fix them to the literal refusal code and text.
void Tst_zelvo_tq_client::opening_fails_as_a_qtcpsocket_does() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, refused);
    QTcpSocket qt;
    QSignalSpy qt_failed(&qt, &QTcpSocket::errorOccurred);
    qt.connectToHost(host, quint16(port));
    QTRY_COMPARE(qt_failed.size(), 1);

    Tq_socket ours;
    QSignalSpy failed(&ours, &Tq_socket::errorOccurred);
    QSignalSpy connected(&ours, &Tq_socket::connected);
    ours.connectToHost(host, quint16(port));
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(ours.error(), qt.error());
    QCOMPARE(ours.error_string(), qt.errorString());
    // The errorOccurred signal carries the same code as error(), so connected slots and later
    // queries agree.
    QCOMPARE(failed[0][0].value<QAbstractSocket::SocketError>(), qt.error());
    QVERIFY(!ours.is_open());
    QCOMPARE(connected.size(), 0);
    if (refused) {
        QCOMPARE(ours.error(), QAbstractSocket::ConnectionRefusedError);
        QCOMPARE(ours.error_string(), QStringLiteral("Connection refused"));
    }
}

// A server whose queue of connections is full drops the attempt; after the QTcpSocket's
// limit (30 s; shortened here) it fails as a QTcpSocket's does, with the code and text the
// client reports when its own time limit is longer.
void Tst_zelvo_tq_client::unanswered_attempt_times_out_as_a_qtcpsocket_does() {
    // connect_limit_ms is static and shared by every Tq_socket, so it is set before the client
    // starts and put back once the failure has arrived.
    Full_listener full;
    QVERIFY(full.ok);
    const int saved = Tq_socket::connect_limit_ms;
    Tq_socket::connect_limit_ms = 200;
    Test_client client;
    client.start(full.port);
    QTRY_COMPARE(client.failures.size(), 1);
    Tq_socket::connect_limit_ms = saved;
    QCOMPARE(client.failures[0],
             QStringLiteral("Не удалось установить TCP-соединение с сервером. Код ошибки = 5 "
                            "(«Connection timed out»)."));
    QCOMPARE(client.connected_count, 0);
}

// Both ways of opening give a connection the exchange runs over, and the local port the
// log names.
void Tst_zelvo_tq_client::connects_by_address_and_by_name_data() {
    QTest::addColumn<QString>("host");
    QTest::newRow("address") << QStringLiteral("127.0.0.1");
    QTest::newRow("name") << QStringLiteral("localhost");
}

// Drives a Tq_socket directly against a plain QTcpServer, for both a numeric address and a name
// that must be resolved first.
void Tst_zelvo_tq_client::connects_by_address_and_by_name() {
    QFETCH(QString, host);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress(QHostAddress::LocalHost), 0));
    Tq_socket ours;
    QSignalSpy connected(&ours, &Tq_socket::connected);
    ours.connectToHost(host, server.serverPort());
    QTRY_COMPARE(connected.size(), 1);
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket* peer = server.nextPendingConnection();
    // The port the client reports as local must match the port the accepted peer sees, because the
    // log names it.
    QCOMPARE(ours.local_port(), peer->peerPort());
    // write_now reports the number of bytes written, 4 here.
    QCOMPARE(ours.write_now("ping", 4), qint64(4));
    QByteArray at_peer;
    // QTRY_COMPARE evaluates its expression again on each poll, so the += gathers data that may
    // arrive in pieces.
    QTRY_COMPARE(at_peer += peer->readAll(), QByteArray("ping"));
    peer->write("pong");
    QByteArray at_ours;
    char got[8];
    // Each poll reads up to 8 bytes and appends them.
    QTRY_COMPARE(at_ours += QByteArray(got, int(ours.read(got, sizeof got))), QByteArray("pong"));
}

// The socket has taken only the first bytes of the request when the connection breaks or
// the request's time is up: the texts name the request being written.
void Tst_zelvo_tq_client::break_or_timeout_while_writing_data() {
    // In both rows only 5 bytes of the request have been taken when the connection breaks or the
    // time runs out.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");
    QTest::newRow("server closes")
        << "close"
        << QStringLiteral("Произошёл разрыв TCP-соединения с сервером во время передачи на сервер сообщения "
                          "«команда». Код ошибки = 1 («The remote host closed the connection»).");
    QTest::newRow("timeout") << "timeout"
                             << QStringLiteral(
                                    "Тайм-аут передачи серверу сообщения «команда» (ждали 200 миллисекунд).");
}

// The timeout row uses a 200 ms limit; the close row uses 60000 ms so that only the close can end
// it.
void Tst_zelvo_tq_client::break_or_timeout_while_writing() {
    QFETCH(QString, how);
    QFETCH(QString, expected);
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    client.hold_next_write(5);
    client.request(1, command_payload(), how == QLatin1String("timeout") ? 200 : 60000);
    // Checked right after request(), with no waiting, so the hold takes effect within the call.
    QCOMPARE(client.held_size(), 5);
    if (how == QLatin1String("close"))
        server.close();
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0], expected);
    QVERIFY(client.answers.empty());
    QVERIFY(client.internal_errors.isEmpty());
}

void Tst_zelvo_tq_client::lost_connection_data() {
    // The partial row sends 6 of the answer's 13 bytes, which moves the client from awaiting to
    // receiving; the two texts differ only in which of these they name.
    QTest::addColumn<QByteArray>("server_sends");
    QTest::addColumn<QString>("expected");
    QTest::newRow("awaiting the answer")
        << QByteArray()
        << QStringLiteral(
               "Произошёл разрыв TCP-соединения с сервером во время ожидания ответа на посланное "
               "нами сообщение «команда». Код ошибки = 1 («The remote host closed the connection»).");
    QTest::newRow("answer partly received")
        << make_frame(2, "answer").left(6)
        << QStringLiteral(
               "Произошёл разрыв TCP-соединения с сервером во время приёма сообщения от сервера "
               "(ожидался ответ на посланное нами сообщение «команда»). Код ошибки = 1 («The remote "
               "host closed the connection»).");
}

// The break comes after the request has gone out; the failure text depends on whether part of an
// answer has already been read.
void Tst_zelvo_tq_client::lost_connection() {
    QFETCH(QByteArray, server_sends);
    QFETCH(QString, expected);
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    client.request(1, command_payload(), 60000);
    QCOMPARE(server.receive_frame(), make_frame(1, command_payload()));
    if (!server_sends.isEmpty()) {
        // Waiting for readyRead makes sure the partial bytes are read before the close, so they
        // are not seen together with the close.
        QSignalSpy reads(&client.sock(), &Tq_socket::readyRead);
        server.send(server_sends);
        QVERIFY(reads.wait(5000));
    }
    server.close();
    QTRY_COMPARE(client.failures.size(), 1);
    QCOMPARE(client.failures[0], expected);
    // The disconnected signal that follows the error is absorbed.
    QVERIFY(client.internal_errors.isEmpty());
    // Still one failure: the disconnected signal did not add a second text.
    QCOMPARE(client.failures.size(), 1);
    // The log entry names the server address and port, followed by the local port.
    QVERIFY(cwd->read_log().contains(
        QStringLiteral("broken(\"127.0.0.1\":%1, local=").arg(server.port()).toUtf8()));
}

// When reconnect_on_failure is set, the client starts a new connection from inside its failure
// handling. The server accepts it and connected_count reaches 2 with only one failure recorded.
void Tst_zelvo_tq_client::reconnect_from_on_failure() {
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    client.reconnect_on_failure = true;
    client.request(1, command_payload(), 60000);
    QCOMPARE(server.receive_frame(), make_frame(1, command_payload()));
    server.close();
    QVERIFY(server.wait_connection());
    QTRY_COMPARE(client.connected_count, 2);
    QCOMPARE(client.failures.size(), 1);
    // The new connection is sound: a request goes through it.
    client.request(1, command_payload(), 60000);
    // A request over the second connection goes out whole and gets its answer, with no new
    // failure.
    QCOMPARE(server.receive_frame(), make_frame(1, command_payload()));
    server.send(make_frame(2, "answer"));
    QTRY_COMPARE(client.answers.size(), size_t(1));
    QCOMPARE(client.failures.size(), 1);
}

// A close after a finished exchange completes with closed_count 1, the server sees the disconnect,
// and the flag bits are clear. One late error signal is then absorbed, and a second produces the
// internal-error text for 0x121F.
void Tst_zelvo_tq_client::graceful_shutdown() {
    Raw_server server;
    Test_client client;
    connect_client(client, server);
    client.request(1, command_payload(), 60000);
    QCOMPARE(server.receive_frame(), make_frame(1, command_payload()));
    server.send(make_frame(2, "answer"));
    QTRY_COMPARE(client.answers.size(), size_t(1));
    client.close();
    QTRY_COMPARE(client.closed_count, 1);
    QVERIFY(server.wait_client_closed());
    QCOMPARE(int(client.flags() & 0x07), 0);
    QVERIFY(client.failures.isEmpty());
    // A late error signal after the completion is absorbed once; a second is an internal error.
    client.emit_error(QAbstractSocket::RemoteHostClosedError);
    QVERIFY(client.failures.isEmpty());
    QVERIFY(client.internal_errors.isEmpty());
    client.emit_error(QAbstractSocket::RemoteHostClosedError);
    QCOMPARE(client.internal_errors, QStringList{text_of(0x121F)});
}

void Tst_zelvo_tq_client::shutdown_error_and_timeout_data() {
    // Whether the server aborts during the close, or the close simply runs out of time.
    QTest::addColumn<bool>("server_aborts");
    QTest::newRow("error") << true;
    QTest::newRow("timeout") << false;
}

// The disconnect limit is 300 ms. The server does not read, so data is still unsent when close()
// is called and the close cannot finish on its own.
void Tst_zelvo_tq_client::shutdown_error_and_timeout() {
    QFETCH(bool, server_aborts);
    Raw_server server;
    Test_client client;
    client.params.set(p_disconnect_timeout, true, 300);
    connect_client(client, server);
    server.stop_reading();
    client.sock().setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    // More than the kernel buffers hold: the close has to wait for the data.
    static QByteArray blob(Zelvo_tq_client::write_window, 'z');
    // The blob is exactly write_window bytes, so the client hands it over at once and counts it
    // sent; it stays in the socket because nobody reads it.
    client.raw(blob.size(), reinterpret_cast<const uint8_t*>(blob.constData()));
    QCOMPARE(client.raw_sent_count, 1);
    client.close();
    // Bit 0x04 is set while the close waits for the unsent data.
    QVERIFY(client.flags() & 0x04);
    if (server_aborts)
        server.abort();
    QTRY_COMPARE(client.failures.size(), 1);
    if (server_aborts) {
        // The code and system text of an abort vary, so only the shape of the message is matched.
        const QRegularExpression re(
            QStringLiteral("^Процедура корректного закрытия TCP-соединения завершилась "
                           "ошибкой\\. Код ошибки = \\d+ \\(«.+»\\)\\.$"));
        QVERIFY2(re.match(client.failures[0]).hasMatch(), qPrintable(client.failures[0]));
    } else {
        QCOMPARE(client.failures[0], QStringLiteral("Тайм-аут процедуры корректного завершения соединения с "
                                                    "сервером (ждали 300 миллисекунд)."));
    }
    // Whether it ends in an error or a timeout, a failed close never counts as a completed close.
    QCOMPARE(client.closed_count, 0);
    QVERIFY(client.internal_errors.isEmpty());
}

// Calling reset() while connecting leaves the socket's late signals to come. One disconnected and
// one error are absorbed; the second disconnected is reported as a failure, not an internal error,
// with the text for 0x121A.
void Tst_zelvo_tq_client::late_signals_absorbed_once() {
    Raw_server server;
    Test_client client;
    client.start(server.port());
    // Given up before the connection is up: the socket's late signals are expected once.
    client.reset();
    client.emit_disconnected();
    client.emit_error(QAbstractSocket::NetworkError);
    QVERIFY(client.failures.isEmpty());
    QVERIFY(client.internal_errors.isEmpty());
    client.emit_disconnected();
    QCOMPARE(client.failures, QStringList{text_of(0x121A)});
    QVERIFY(client.internal_errors.isEmpty());
}

void Tst_zelvo_tq_client::trace_masks_pin() {
    // Tracing is on only for the exchanges below and is switched off before the log is read.
    set_trace_enabled(true);
    Raw_server server;
    Test_client client;
    // The trace number appears as "#7" at the start of each of this client's log lines.
    client.set_trace_no(7);
    connect_client(client, server);
    // The payload of this type-5 request must not appear in the log.
    client.request(5, QByteArray("1234\0", 5), 5000);
    QCOMPARE(server.receive_frame(), make_frame(5, QByteArray("1234\0", 5)));
    server.send(make_frame(6, QByteArray("\x01", 1)));
    QTRY_COMPARE(client.answers.size(), size_t(1));
    client.request(1, command_payload(), 5000);
    const QByteArray command = server.receive_frame();
    set_trace_enabled(false);

    const QByteArray log = cwd->read_log();
    QVERIFY(log.contains(QStringLiteral("#7 connect(\"127.0.0.1\":%1)").arg(server.port()).toUtf8()));
    QVERIFY(log.contains("#7 connected(local="));
    // The 12 bytes are the 3-byte header (length 5, type 5) followed by 5 payload bytes and 4
    // checksum bytes, all shown as XX.
    QVERIFY2(log.contains("#7 send: 0x{05 00 05 XX XX XX XX XX XX XX XX XX}"), log.constData());
    QVERIFY(!log.contains("31 32 33 34"));
    // An answer with a 1-byte payload is an 8-byte frame; incoming frames are dumped in full.
    QVERIFY(log.contains(QByteArray("#7 recv: " + format_data_dump(make_frame(6, "\x01").constData(), 8))));
    // The command's frame is logged in full, so masking applies only to the type-5 request.
    QVERIFY(log.contains(QByteArray("#7 send: " + format_data_dump(command.constData(), command.size()))));
}

// The phase an owner reads at each point of an exchange; a ping answer written meanwhile is
// the client's own and leaves the phase as it was.
void Tst_zelvo_tq_client::phase_through_an_exchange() {
    using Phase = Zelvo_tq_client::Phase;
    // The phase reads idle before start, connecting until connected, then idle again. It reads
    // writing while 5 bytes are held, awaiting once the request has gone out, and delaying during
    // a pause. A ping answered in awaiting or delaying leaves the phase unchanged.
    Raw_server server;
    Test_client client;
    QCOMPARE(client.phase(), Phase::idle);
    client.start(server.port());
    QCOMPARE(client.phase(), Phase::connecting);
    QVERIFY(server.wait_connection());
    QTRY_COMPARE(client.connected_count, 1);
    QCOMPARE(client.phase(), Phase::idle);

    client.hold_next_write(5);
    client.request(1, command_payload(), 60000);
    QCOMPARE(client.phase(), Phase::writing);
    client.release();
    QCOMPARE(server.receive_frame(), make_frame(1, command_payload()));
    // Polled, because the switch to awaiting happens only once the socket reports the held bytes
    // written.
    QTRY_COMPARE(client.phase(), Phase::awaiting);
    server.send(make_ping());
    QCOMPARE(server.receive_frame(), ping_answer_frame());
    QCOMPARE(client.phase(), Phase::awaiting);
    server.send(make_frame(2, "answer"));
    QTRY_COMPARE(client.answers.size(), size_t(1));

    client.pause(60000);
    QCOMPARE(client.phase(), Phase::delaying);
    server.send(make_ping());
    QCOMPARE(server.receive_frame(), ping_answer_frame());
    QCOMPARE(client.phase(), Phase::delaying);
    // Nothing left to send: the close completes at once.
    client.close();
    // The close completes with the pause still pending; the phase returns to idle and the pause's
    // continuation never runs, so paused_count stays 0.
    QTRY_COMPARE(client.closed_count, 1);
    QCOMPARE(client.phase(), Phase::idle);
    QCOMPARE(client.paused_count, 0);
    QVERIFY(client.failures.isEmpty());
    QVERIFY(client.internal_errors.isEmpty());
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The .moc include is needed because
// this Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(Tst_zelvo_tq_client)
#include "tst_zelvo_tq_client.moc"
