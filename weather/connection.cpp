#include "weather/connection.h"

#include "platform/gui.h"
#include "platform/net.h"
#include "weather/config.h"

#include <stdio.h>
#include <string.h>

namespace weather {

char buf[kReceiveBufferSize];
int pbuf;
// Not 0: that is a handle another program's socket may have, whose events are not ours.
int sock = -1;
CONNECT_STATE connect_state;
char req_buf[256];
char logbuf[kLogSize];

void AddToLog(const char *text) {
    size_t used = strlen(logbuf);
    size_t length = strlen(text);
    if (used + length < sizeof logbuf)
        memcpy(logbuf + used, text, length + 1);
}

void create_connect(void *, void *) {
    connect_state = CONNECT_NONE;
    pbuf = 0;
    // A new attempt after a failed one: the old socket goes first, so that attempts never leave
    // sockets open behind them.
    if (sock >= 0) {
        fw_closesocket(sock);
        sock = -1;
    }
    sock = fw_socket(SOCKET_FAMILY_INET, SOCKET_TYPE_STREAM, 0);
    if (sock == -1)
        return;
    SOCK_ADDR address;
    memset(&address, 0, sizeof address);
    address.family = SOCKET_FAMILY_INET;
    address.port = fw_htons(kInformerPort);
    address.address = fw_htonl(kInformerAddress);
    if (fw_connect(sock, &address, sizeof address) == -1) {
        fw_closesocket(sock);
        // The closed event of this socket must not read as the end of an answer.
        sock = -1;
        return;
    }
    connect_state = CONNECT_CONNECTING;
    fw_repaint();
}

void send_req(void *, void *) {
    // int32_t is long with the phone's toolchain: the conversion wants an int.
    snprintf(req_buf, sizeof req_buf, "GET /xml/%i_1.xml HTTP/1.0\r\nHost: %s\r\n\r\n",
             static_cast<int>(TID), kInformerHost);
    int length = static_cast<int>(strlen(req_buf));
    if (fw_send(sock, req_buf, length, 0) != length) {
        // A request that did not go out whole gets no answer: the connection ends, and its
        // closed event shows that the server could not be reached.
        end_socket(nullptr, nullptr);
        return;
    }
    connect_state = CONNECT_RECEIVING;
}

void get_answer(void *, void *) {
    if (pbuf >= kReceiveBufferSize - 1) {
        end_socket(nullptr, nullptr);
        return;
    }
    int received = fw_recv(sock, buf + pbuf, kReceiveBufferSize - 1 - pbuf, 0);
    if (received < 0)
        end_socket(nullptr, nullptr);
    else
        pbuf += received;
}

void end_socket(void *, void *) {
    if (sock >= 0) {
        fw_shutdown(sock, 2);
        fw_closesocket(sock);
    }
}

} // namespace weather
