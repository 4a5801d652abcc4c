#include "http/http_abstract.h"

#include "common/lang_pack.h"
#include "common/log.h"
#include "common/notify.h"
#include "http/buffer.h"
#include "http/http_message.h"
#include "platform/platform.h"

#include <stdio.h>

namespace pelkan {

namespace {

// The largest block read from the socket at a time.
constexpr int kReadBlock = 4096;

} // namespace

HttpDNR::HttpDNR() : owner(nullptr) {}

void HttpDNR::onResolve(DNR_RESULT_MSG result, int value) {
    if (owner)
        owner->onResolve(result, value);
}

HttpAbstract::HttpAbstract()
    : request(nullptr), response(nullptr), http_state(HTTP_IDLE), request_buffer(nullptr), size(0),
      downloaded(0), accept_ranges(-1), ip(0), port(0), response_buffer(nullptr), exchange(0) {
    dnr = new HttpDNR();
    dnr->owner = this;
    dnr->log = log;
}

HttpAbstract::~HttpAbstract() {
    delete response;
    delete request;
    delete response_buffer;
    delete request_buffer;
    delete dnr;
}

bool HttpAbstract::BeginStart() {
    if (http_state != HTTP_IDLE && http_state != HTTP_REDIRECTING)
        return false;
    if (fw_packet_data_enabled() == 0) {
        log->Print(lang_text(LANG_ENABLE_GPRS), CLR_ERROR);
        onError(SOCK_CONNECT_ERROR);
        return false;
    }
    delete response;
    delete response_buffer;
    response = new HTTP_Response(log);
    response_buffer = new Buffer();
    exchange = NewTicket();
    return true;
}

void HttpAbstract::Start(int address, short server_port) {
    if (!BeginStart())
        return;
    ip = address;
    port = server_port;
    http_state = HTTP_HEADERS;
    doConnect();
}

void HttpAbstract::Start(char const *host, short server_port) {
    if (!BeginStart())
        return;
    ip = 0;
    port = server_port;
    http_state = HTTP_RESOLVING;
    onHTTPConnecting();
    log->Print(lang_text(LANG_RESOLVING_HOST), CLR_PROGRESS);
    dnr->Start(host, 3);
}

namespace {

// The connection that queued work names, if it still exists and is in the same exchange.
// Exchange tickets are never given twice, so an object that took the address of a destroyed one
// does not pass either.
HttpAbstract *ConnectionOf(void *connection, void *exchange) {
    HttpAbstract *http = static_cast<HttpAbstract *>(Socket::Live(connection));
    return http && TicketWord(http->exchange) == exchange ? http : nullptr;
}

} // namespace

void _do_connect(void *connection, void *exchange) {
    if (HttpAbstract *http = ConnectionOf(connection, exchange))
        http->doConnect();
}

void HttpAbstract::doConnect() {
    if (fw_current_task() == MMI_TASK_ID) {
        fw_run_in_helper(_do_connect, this, TicketWord(exchange));
        return;
    }
    // Only an exchange that waits for its socket makes one: a stop may have ended it meanwhile,
    // and a socket of its own must never be overwritten (and so left open).
    if (http_state != HTTP_HEADERS || handle >= 0)
        return;
    Socket::Create();
}

void _close_connection(void *connection, void *exchange) {
    if (HttpAbstract *http = ConnectionOf(connection, exchange))
        http->CloseConnection();
}

void HttpAbstract::CloseConnection() {
    if (fw_current_task() == MMI_TASK_ID) {
        fw_run_in_helper(_close_connection, this, TicketWord(exchange));
        return;
    }
    if (handle < 0)
        return;
    Socket::Close();
    handle = -1;
}

void HttpAbstract::onResolve(DNR_RESULT_MSG result, int value) {
    if (IsStoppedOrFailed())
        return;
    switch (result) {
    case DNR_RESULT_OK:
        ip = value;
        http_state = HTTP_HEADERS;
        onHTTPConnecting();
        doConnect();
        break;
    case DNR_RESULT_ERROR: {
        char line[64];
        snprintf(line, sizeof line, lang_text(LANG_DNR_ERROR), value);
        log->Print(line, CLR_ERROR);
        onError(SOCK_CONNECT_ERROR);
        break;
    }
    case DNR_RESULT_OUT_OF_TRIES:
        log->Print(lang_text(LANG_DNR_OUT_OF_TRIES), CLR_ERROR);
        onError(SOCK_CONNECT_ERROR);
        break;
    default:
        break;
    }
}

void HttpAbstract::onCreate() {
    if (IsStoppedOrFailed()) {
        // Nothing is going to use this socket.
        CloseConnection();
        return;
    }
    unsigned int address = static_cast<unsigned int>(ip);
    char line[128];
    // The port field is signed 16-bit; ports above 32767 are printed as the port they are.
    snprintf(line, sizeof line, lang_text(LANG_CONNECTING_TO_IP), address & 0xFF,
             (address >> 8) & 0xFF, (address >> 16) & 0xFF, (address >> 24) & 0xFF,
             static_cast<unsigned short>(port));
    log->Print(line, CLR_PROGRESS);
    onHTTPConnecting();
    Socket::Connect(ip, port);
}

void HttpAbstract::onConnected() {
    if (IsStoppedOrFailed())
        return;
    if (request_buffer) {
        Socket::Send(request_buffer->data, request_buffer->size);
        delete request_buffer;
        request_buffer = nullptr;
    }
    onHTTPConnect();
}

void HttpAbstract::onDataRead() {
    if (IsStoppedOrFailed())
        return;
    char block[kReadBlock];
    int count = Socket::Recv(block, sizeof block);
    if (count < 1)
        return;
    if (http_state == HTTP_HEADERS) {
        onHTTPGettingInfo();
        response_buffer->Write(block, count);
        int n = response->Parse(response_buffer->data, response_buffer->size);
        if (n == HTTP_HEAD_REJECTED) {
            // A head that can never be accepted fails the exchange instead of waiting for more,
            // and the connection goes: its sender is not going to say anything useful.
            onError(SOCK_HTTP_CLIENT_ERROR);
            CloseConnection();
            return;
        }
        if (n > 0) {
            char line[128];
            snprintf(line, sizeof line, lang_text(LANG_PARSER_RETURNED), n, response_buffer->size);
            log->Print(line, CLR_PROGRESS);
            if (!onHTTPHeaders())
                return;
            // The head's block may already hold the body's first bytes; they lie in the
            // collected head, not in this block alone.
            if (n < response_buffer->size) {
                onHTTPData(response_buffer->data + n, response_buffer->size - n);
                if (IsStoppedOrFailed())
                    return;
            }
            http_state = HTTP_BODY;
        }
    } else if (http_state == HTTP_BODY) {
        onHTTPData(block, count);
    }
}

void HttpAbstract::onClose() {
    // An idle exchange has ended already (answered in full before the server's close).
    if (!IsStoppedOrFailed() && http_state != HTTP_REDIRECTING && http_state != HTTP_IDLE) {
        if (http_state == HTTP_HEADERS) {
            // The connection ended (or could not be made) before a whole response head came:
            // the exchange failed; it did not finish.
            log->Print(lang_text(LANG_CLOSED_BEFORE_RESPONSE), CLR_ERROR);
            onError(SOCK_HTTP_CLIENT_ERROR);
        } else {
            onHTTPFinish();
        }
    }
    http_state = HTTP_IDLE;
}

void HttpAbstract::onRemoteClose() {
    Socket::Close();
}

void HttpAbstract::onError(SOCK_ERROR error) {
    // The texts of the socket's own failures, in the order of their values.
    static const LANG_TEXT_ID kErrorTexts[] = {LANG_SOCKET_CREATE_ERROR, LANG_SOCKET_CONNECT_ERROR,
                                               LANG_SOCKET_SEND_ERROR, LANG_SOCKET_CLOSE_ERROR,
                                               LANG_INVALID_SOCKET};
    if (error >= 0 && error <= 4)
        log->Print(lang_text(kErrorTexts[error]), CLR_ERROR);
    http_state = HTTP_IDLE;
    if (onHTTPFailed()) {
        StartVibra();
        Play_Sound("$sounds\\error.wav");
    }
}

} // namespace pelkan
