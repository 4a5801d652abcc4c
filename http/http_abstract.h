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

    // The owner keeps the state that the screens show (the download's); the exchange asks it and
    // tells it, and tells no one else: the owner passes on what the screens and the queue file
    // must hear. 1 while the owner is stopped or failed: the exchange's events then change nothing.
    virtual int IsStoppedOrFailed() = 0;
    // The exchange is resolving or making its socket.
    virtual void onHTTPConnecting() = 0;
    // A block of the response head has arrived.
    virtual void onHTTPGettingInfo() = 0;
    // The exchange failed; 1 when the owner is failed now (it was not stopped), so that the
    // failure is notified.
    virtual int onHTTPFailed() = 0;

    HTTP_Request *request;
    HTTP_Response *response;
    HTTP_STATE http_state;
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

} // namespace pelkan
