// One HTTP exchange over one TCP connection: resolution (or a known address), connect, request,
// response head and body, turned into HTTP events for the class that derives from it.
#pragma once

#include "net/dnr.h"
#include "net/socket.h"

namespace pelkan {

class Buffer;
class HTTP_Request;
class HTTP_Response;
class HttpAbstract;

enum HTTP_STATE : unsigned char {
    HTTP_IDLE = 0,
    HTTP_RESOLVING = 1,
    HTTP_REDIRECTING = 2,
    HTTP_HEADERS = 3,
    HTTP_BODY = 4,
};

enum DOWNLOAD_STATE : unsigned char {
    DOWNLOAD_WAITING = 0,
    DOWNLOAD_ERROR = 1,
    DOWNLOAD_CONNECTING = 2,
    DOWNLOAD_GETTING_INFO = 3,
    DOWNLOAD_DOWNLOADING = 4,
    DOWNLOAD_COMPLETED = 5,
    DOWNLOAD_STOPPED = 6,
};

// Waiting, connecting, getting info and downloading count as active.
inline bool IsActiveState(int state) {
    return state == DOWNLOAD_WAITING || state == DOWNLOAD_CONNECTING ||
           state == DOWNLOAD_GETTING_INFO || state == DOWNLOAD_DOWNLOADING;
}

class HttpDNR : public DNR {
  public:
    HttpDNR();
    void onResolve(DNR_RESULT_MSG result, int value) override;

    HttpAbstract *owner;
};

class HttpAbstract : public Socket {
  public:
    HttpAbstract();
    ~HttpAbstract() override;

    void Start(int address, short server_port);
    void Start(char const *host, short server_port);
    void doConnect();
    void onResolve(DNR_RESULT_MSG result, int value);

    void onCreate() override;
    void onDataRead() override;
    void onConnected() override;
    void onClose() override;
    void onRemoteClose() override;
    void onError(SOCK_ERROR error) override;

    virtual void onHTTPConnect() = 0;
    virtual int onHTTPHeaders() = 0;
    virtual void onHTTPData(char *bytes, int count) = 0;
    virtual void onHTTPRedirect() = 0;
    virtual void onHTTPStopped() = 0;
    virtual void onHTTPFinish() = 0;

    HTTP_Request *request;
    HTTP_Response *response;
    HTTP_STATE http_state;
    DOWNLOAD_STATE state;
    Buffer *request_buffer;
    unsigned int size;
    unsigned int downloaded;
    int accept_ranges;
    int ip;
    short port;
    Buffer *response_buffer;
    HttpDNR *dnr;
    // Renewed by every start: work queued for one exchange carries it and does nothing once
    // another exchange (or none) is under way.
    unsigned int exchange;

    // Ends the connection of an exchange that is over (failed, stopped, answered in full): the
    // socket is closed and forgotten at once, so that nothing it still reports reaches this
    // object. In the interface task the close is queued to the helper task.
    void CloseConnection();

  private:
    bool BeginStart();
};

// Helper-task entry of doConnect, for the exchange whose ticket is the second word.
void _do_connect(void *connection, void *exchange);
// Helper-task entry of CloseConnection, for the exchange whose ticket is the second word.
void _close_connection(void *connection, void *exchange);
// Asks the open dialog process, if any, to redraw the downloads list.
void RefreshDownloadsList();

} // namespace pelkan
